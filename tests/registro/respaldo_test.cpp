// respaldo and restaurar as a user runs them: a copy is a tar file that GNU
// tar lists and extracts and sha256sum checks, and restoring it gives the
// three record files back byte for byte as one more change of the history;
// a copy damaged in any way is refused with its reason, nothing changed and
// nothing written; --simular changes nothing.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "arnes.h"
#include "historial_prueba.h"
#include "registro_prueba.h"

using namespace prueba;

namespace {

// With the student that registroEjemplo imports these make three records of 59 bytes, 177 in all,
// the size that the damaged copies further down count on.
const std::string ALUMNOS = alumno("12345678A", "Perez", "Ana", 20) + alumno("87654321B", "Gomez", "Luis", 30);
const std::string CURSOS = curso("AB123C", "Fisica", 4);
const std::string NOTAS = nota("12345678A", "AB123C", {10, 12, 14, 16, 5});
const char* const FILA_NUEVA = "codigo,apellido,nombre,edad\n11111111C,Sol,Luz,9\n";

// Runs in the register's directory, so the orders can name its files without a path. The status is
// the shell's: with steps joined by &&, the first that fails decides it.
Resultado sh(const Directorio& d, const std::string& orden) {
  return arnes::ejecutar({.programa = "/bin/sh", .argumentos = {"-c", orden}, .directorio = d.ruta()});
}

// A register with a history: its records put by hand, one student imported.
void registroEjemplo(const Directorio& d) {
  // Files written by hand leave no trace in the history; it is the import below that creates
  // HISTORIAL.txt and gives the copy a history to hold.
  d.escribir("ALUMNO.txt", ALUMNOS);
  d.escribir("CURSO.txt", CURSOS);
  d.escribir("NOTAALUMNO.txt", NOTAS);
  d.escribir("nueva.csv", FILA_NUEVA);
  // A fatal failure here returns from this helper only, not from the test that called it, which
  // goes on with whatever register there is.
  ASSERT_EQ(ejecutar(d.ruta(), {"importar", "alumnos", "nueva.csv"}).estado, 0);
}

// Lists one level only, a subdirectory counting as a name. Comparing such sets before and after an
// order shows any file left behind or removed, whatever it is called.
std::set<std::string> nombresEn(const std::string& directorio) {
  std::set<std::string> nombres;
  for (const auto& e : std::filesystem::directory_iterator(directorio)) nombres.insert(e.path().filename());
  return nombres;
}

// The order is used: the first three are the files a restore brings back, so loops up to 3 leave
// the history out and loops up to 4 include it. It is also their order inside the copy.
const char* const REGISTRO[] = {"ALUMNO.txt", "CURSO.txt", "NOTAALUMNO.txt", "HISTORIAL.txt"};

TEST(Respaldo, TarLaListaYLaExtraeYRestaurarDevuelveLosArchivosComoEran) {
  Directorio d;
  registroEjemplo(d);
  std::string guardados[4];
  // Taken before the copy is made, so both the extracted files and the restored ones are compared
  // with the register as it was then.
  for (int i = 0; i < 4; ++i) guardados[i] = d.leer(REGISTRO[i]);
  const mode_t mascara = umask(0);  // the copy is 0600 whatever the umask
  const Resultado r = ejecutar(d.ruta(), {"respaldo", "copia.tar"});
  // Put back before the first ASSERT, which could leave the test and let later ones run with the
  // mask at 0.
  umask(mascara);
  ASSERT_EQ(r.estado, 0) << r;
  EXPECT_EQ(r.salida, "");
  struct stat datos;
  ASSERT_EQ(stat(d.en("copia.tar").c_str(), &datos), 0);
  // st_mode also holds the file type; the mask keeps only the permission bits.
  EXPECT_EQ(datos.st_mode & 0777, 0600u);
  EXPECT_FALSE(d.existe("copia.tar.incompleto"));

  const Resultado lista = sh(d, "tar -tf copia.tar");
  EXPECT_EQ(lista.salida, "ALUMNO.txt\nCURSO.txt\nNOTAALUMNO.txt\nHISTORIAL.txt\nMANIFIESTO.txt\n") << lista;
  // sha256sum exits with an error when a digest differs and, with --strict, also when a line of
  // the manifest is badly formed.
  const Resultado extraida = sh(d, "mkdir x && tar -xf copia.tar -C x && cd x && sha256sum --strict -c MANIFIESTO.txt");
  EXPECT_EQ(extraida.estado, 0) << extraida;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(d.leer(std::string("x/") + REGISTRO[i]), guardados[i]) << REGISTRO[i];

  // The register changes, then comes back.
  d.escribir("otra.csv", "codigo,nombre,creditos\nZZ999Z,Latin,2\n");
  // These three orders change each record file, so a restore that skipped one would be noticed:
  // students go from 3 to 2, courses from 1 to 2 and grades from 1 to 0.
  ASSERT_EQ(ejecutar(d.ruta(), {"importar", "cursos", "otra.csv"}).estado, 0);
  ASSERT_EQ(ejecutar(d.ruta(), {"borrar", "alumnos", "87654321B"}).estado, 0);
  ASSERT_EQ(ejecutar(d.ruta(), {"borrar", "notas", "12345678A", "AB123C"}).estado, 0);
  // Read after the changes and before the restore: it is the prefix that the history must still
  // begin with afterwards.
  const std::string historialAntes = d.leer("HISTORIAL.txt");
  const Resultado s = ejecutar(d.ruta(), {"restaurar", "--simular", "copia.tar"});
  EXPECT_EQ(s.estado, 0) << s;
  // Each line goes from what the register holds now to what the copy holds, so students read 2 ->
  // 3 while courses read 2 -> 1.
  EXPECT_EQ(s.salida,
            "ALUMNO.txt: 2 registros -> 3\nCURSO.txt: 2 registros -> 1\nNOTAALUMNO.txt: 0 registros -> 1\n"
            "HISTORIAL.txt no se restaura: el de la copia queda en la copia\nsimulacion: no se guardo nada\n");
  EXPECT_NE(d.leer("CURSO.txt"), guardados[1]) << "--simular changed the register";
  EXPECT_EQ(d.leer("HISTORIAL.txt"), historialAntes);

  const Resultado v = ejecutar(d.ruta(), {"restaurar", "copia.tar"});
  EXPECT_EQ(v.estado, 0) << v;
  // Stops at 3: the history is not brought back from the copy but continued with the restore
  // itself.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(d.leer(REGISTRO[i]), guardados[i]) << REGISTRO[i];
  const std::string historial = d.leer("HISTORIAL.txt");
  EXPECT_EQ(historial.substr(0, historialAntes.size()), historialAntes) << "the history is only appended to";
  const auto cambios = historial::cambios(historial);
  // Fatal, because back() on an empty vector is undefined.
  ASSERT_FALSE(cambios.empty());
  EXPECT_EQ(cambios.back().orden, std::vector<std::string>({"restaurar", "copia.tar"}));
  EXPECT_EQ(cambios.back().estado, "hecho");
  EXPECT_TRUE(cambios.back().crudos.empty()) << "a restore lists no record";
  // The full set of names: besides the register and the copy, nueva.csv comes from
  // registroEjemplo, and otra.csv and x from the steps above. Any other name fails the test.
  EXPECT_EQ(nombresEn(d.ruta()), std::set<std::string>({"ALUMNO.txt", "CURSO.txt", "NOTAALUMNO.txt", "HISTORIAL.txt",
                                                        "copia.tar", "nueva.csv", "otra.csv", "x"}))
      << "a copy of a file left behind";

  // historial shows it in each form, whole files and not records.
  const std::string digesto = sh(d, "sha256sum copia.tar | cut -c1-64").salida.substr(0, 64);
  const Resultado texto = ejecutar(d.ruta(), {"historial"});
  EXPECT_NE(texto.salida.find(": restaurar copia.tar\n  restaurado desde copia.tar\n    (sha256 " + digesto +
                              ")\n  ALUMNO.txt entero: 2 registros -> 3\n  CURSO.txt entero: 2 registros -> 1\n"
                              "  NOTAALUMNO.txt entero: 0 registros -> 1\n"),
            std::string::npos)
      << texto.salida;
  const Resultado csv = ejecutar(d.ruta(), {"historial", "--formato", "csv"});
  // The count agrees in number with its noun, "2 registros" but "1 registro", and the CSV line
  // ends in CR LF.
  EXPECT_NE(csv.salida.find(",restaurar copia.tar,CURSO.txt,entero,2 registros,1 registro: restaurado desde copia.tar "
                            "(sha256 " + digesto + ")\r\n"),
            std::string::npos)
      << csv.salida;
  const Resultado json = ejecutar(d.ruta(), {"historial", "--formato", "json"});
  // The raw strings need the delimiter j: the text after the digest starts with a parenthesis and
  // a quote, which would close a plain raw string at once.
  EXPECT_NE(json.salida.find(R"j("orden":["restaurar","copia.tar"],"nota":"restaurado desde copia.tar (sha256 )j" +
                             digesto + R"j()","cambios":[{"archivo":"ALUMNO.txt","reemplazo":{"registrosAntes":2,)j"),
            std::string::npos)
      << json.salida;
  // A restore may have changed any record: it is shown with any code.
  EXPECT_NE(ejecutar(d.ruta(), {"historial", "99999999Z"}).salida.find("restaurado desde copia.tar"),
            std::string::npos);
}

// Through pipes: the copy on standard output, the restore from standard input.
TEST(Respaldo, PorLaSalidaYLaEntradaEstandar) {
  Directorio d, otro;
  registroEjemplo(d);
  const Resultado copia = ejecutar(d.ruta(), {"respaldo", "-"});
  // Prints only the messages on failure, since standard output holds the bytes of the tar file.
  ASSERT_EQ(copia.estado, 0) << copia.errores;
  otro.escribir("ALUMNO.txt", alumno("22222222D", "Ruiz", "Eva", 40));
  // otro has a different student and neither courses nor grades, so the restore has to replace one
  // file and create two.
  const Resultado r = ejecutar(otro.ruta(), {"restaurar", "-"}, copia.salida);
  EXPECT_EQ(r.estado, 0) << r;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(otro.leer(REGISTRO[i]), d.leer(REGISTRO[i])) << REGISTRO[i];
}

// A copy holds every record's bytes: it is never written to a terminal.
TEST(Respaldo, NoSeEscribeEnUnaTerminal) {
  Directorio d;
  registroEjemplo(d);
  arnes::Sesion s({.programa = RUTA_REGISTRO, .argumentos = {"respaldo", "-"}, .directorio = d.ruta()});
  EXPECT_TRUE(s.esperarTexto("registro: la copia no se escribe en una terminal")) << s.volcado();
  // The exit status is asked for only once the program is known to have ended.
  ASSERT_TRUE(s.esperarFin());
  EXPECT_EQ(s.codigoSalida(), 2);
}

// What the copy is made of: a missing file copied empty, a trailing partial
// record left out and said, a change left half done settled first.
TEST(Respaldo, LoQueLaCopiaGuarda) {
  Directorio d;
  // Two whole records and three loose bytes. CURSO.txt and NOTAALUMNO.txt are not written at all,
  // so this register is also missing files.
  d.escribir("ALUMNO.txt", ALUMNOS + "xyz");
  d.escribir("HISTORIAL.txt", R"({"id":0,"estado":"pendiente","fecha":"x"})" "\n");
  const Resultado r = ejecutar(d.ruta(), {"respaldo", "copia.tar"});
  // Status 1 does not mean that there is no copy: it was written without the loose bytes, and the
  // extraction below has to succeed.
  EXPECT_EQ(r.estado, 1) << r;
  EXPECT_NE(r.errores.find("ALUMNO.txt: 3 bytes al final no forman un registro entero; no se copian"),
            std::string::npos)
      << r.errores;
  ASSERT_EQ(sh(d, "mkdir x && tar -xf copia.tar -C x").estado, 0);
  EXPECT_EQ(d.leer("x/ALUMNO.txt"), ALUMNOS);
  EXPECT_EQ(d.leer("x/CURSO.txt"), "");
  EXPECT_NE(d.leer("x/MANIFIESTO.txt").find("# CURSO.txt: 0 bytes (no estaba en el registro: copiado vacio)\n"),
            std::string::npos);
  // Starts as true so that the last check passes only if marcas sets it to false.
  bool abierto = true;
  EXPECT_EQ(historial::marcas(d.leer("x/HISTORIAL.txt"), &abierto), std::vector<std::string>({"no hecho"}));
  EXPECT_FALSE(abierto) << "the copy holds a change left half done";
}

TEST(Respaldo, NoEscribeSobreElRegistro) {
  // With -C r the register is the one in r, while the path of the copy is still taken from the
  // current directory. So r/NOTAALUMNO.txt is refused as a file of that register, and plain
  // ALUMNO.txt is accepted. TEMPORAL.CURSO.txt is refused as well, though no such file exists
  // here.
  const struct {
    std::vector<std::string> argumentos;
    int estado;
    const char* enErrores;
  } casos[] = {
      {{"respaldo", "ALUMNO.txt"}, 2, "la copia no puede escribirse sobre un archivo del registro: ALUMNO.txt"},
      {{"respaldo", "./HISTORIAL.txt"}, 2, "sobre un archivo del registro"},
      {{"respaldo", "TEMPORAL.CURSO.txt"}, 2, "sobre un archivo del registro"},
      {{"-C", "r", "respaldo", "r/NOTAALUMNO.txt"}, 2, "sobre un archivo del registro"},
      {{"-C", "r", "respaldo", "ALUMNO.txt"}, 0, ""},  // the current directory's, not the register's
      {{"respaldo", "no/hay/tal/c.tar"}, 2, "no se puede escribir"},
      {{"-C", "vacio", "respaldo", "c.tar"}, 2, "aqui no hay registro que copiar"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.argumentos.back());
    Directorio d;
    registroEjemplo(d);
    std::filesystem::create_directory(d.en("r"));
    std::filesystem::create_directory(d.en("vacio"));
    // Gives r a register of its own with the same contents, and leaves vacio without one for the
    // case that has nothing to copy.
    for (const char* nombre : REGISTRO) std::filesystem::copy_file(d.en(nombre), d.en(std::string("r/") + nombre));
    const std::set<std::string> antes = nombresEn(d.ruta());
    const Resultado r = ejecutar(d.ruta(), c.argumentos);
    EXPECT_EQ(r.estado, c.estado) << r;
    EXPECT_NE(r.errores.find(c.enErrores), std::string::npos) << r.errores;
    if (c.estado != 0) {
      // A refused copy must not leave even a partial file behind.
      EXPECT_EQ(nombresEn(d.ruta()), antes);
    }
    EXPECT_EQ(d.leer("NOTAALUMNO.txt"), NOTAS);
    EXPECT_EQ(d.leer("r/NOTAALUMNO.txt"), NOTAS);
    // Asked for, a file of another directory's register is written over: it is no file of this one.
    if (c.estado == 0) {
      // A tar file starts with the name of its first entry, ended by a NUL. The length 11 is given
      // because a string built from the literal alone would stop before that NUL.
      EXPECT_EQ(d.leer("ALUMNO.txt").substr(0, 11), std::string("ALUMNO.txt\0", 11));
    }
  }
}

// ---- A damaged copy ----

// Where each entry of an archive starts (its header), by name.
std::vector<std::pair<std::string, std::size_t>> entradas(const std::string& tar) {
  std::vector<std::pair<std::string, std::size_t>> lista;
  // A header that begins with NUL is taken as the end of the archive; the size check stops the
  // walk when less than a full block is left.
  for (std::size_t p = 0; p + 512 <= tar.size() && tar[p] != '\0';) {
    lista.emplace_back(tar.substr(p, tar.find('\0', p) - p), p);
    // The size field of a tar header: eleven octal digits at offset 124.
    const std::size_t tamano = std::stoull(tar.substr(p + 124, 11), nullptr, 8);
    // Skips the header and the data rounded up to whole blocks: 177 bytes take (177 + 511) / 512 =
    // 1 block, so the next header is 1024 bytes on. An empty file takes no data block.
    p += 512 + (tamano + 511) / 512 * 512;
  }
  return lista;
}

std::size_t entrada(const std::string& tar, const std::string& nombre) {
  for (const auto& [n, p] : entradas(tar))
    if (n == nombre) return p;
  // Not fatal, because a function that returns a value cannot use ASSERT. The test is already
  // marked as failed when the callers go on with offset 0.
  ADD_FAILURE() << "no " << nombre;
  return 0;
}

// A header changed by `cambiar`, its checksum made right again.
std::string conCabecera(std::string tar, const std::string& nombre, void (*cambiar)(char*)) {
  char* h = tar.data() + entrada(tar, nombre);
  cambiar(h);
  // The tar checksum is summed with its own eight bytes read as spaces, so they are blanked first.
  // Without a right checksum the copy would be refused for that and not for the changed name or
  // type.
  std::memset(h + 148, ' ', 8);
  unsigned suma = 0;
  for (int i = 0; i < 512; ++i) suma += static_cast<unsigned char>(h[i]);
  // Writes six octal digits and a NUL, and leaves the last space in place. Six are enough: 512
  // bytes of 255 add up to 130560, which is 377000 in octal.
  std::snprintf(h + 148, 8, "%06o", suma);
  return tar;
}

std::string conByte(std::string tar, const std::string& nombre, std::size_t desde = 0) {
  // The exclusive or changes the byte whatever its value. desde must fall inside the file's data:
  // the padding after it is no part of what the digest covers.
  tar[entrada(tar, nombre) + 512 + desde] ^= 0x20;
  return tar;
}

// The first digit of the manifest's line that ends in `fin`, another hex digit.
std::string conDigito(std::string tar, const std::string& fin) {
  const std::size_t datos = entrada(tar, "MANIFIESTO.txt") + 512;
  // A manifest line is 64 digits, two spaces and the name. fin starts at the two spaces, so 64
  // back is the first digit. The search starts at the manifest's data to pass over the files
  // before it.
  const std::size_t linea = tar.find(fin + "\n", datos) - 64;
  // The result is still a hexadecimal digit, so the line stays well formed and only the comparison
  // of digests can fail.
  tar[linea] = tar[linea] == '0' ? '1' : '0';
  return tar;
}

TEST(Respaldo, UnaCopiaDanadaSeRechazaSinCambiarNiEscribirNada) {
  Directorio origen;
  registroEjemplo(origen);
  ASSERT_EQ(ejecutar(origen.ruta(), {"respaldo", "copia.tar"}).estado, 0);
  const std::string tar = origen.leer("copia.tar");
  // Copies remade by GNU tar from the copy extracted and changed.
  const auto rehecha = [&](const std::string& orden) {
    Directorio t;
    t.escribir("copia.tar", tar);
    // orden runs inside x and must leave its result there as nueva.tar.
    const Resultado r = sh(t, "mkdir x && tar -xf copia.tar -C x && cd x && " + orden);
    EXPECT_EQ(r.estado, 0) << r;
    return t.leer("x/nueva.tar");
  };
  const std::string ORDEN = " ALUMNO.txt CURSO.txt NOTAALUMNO.txt HISTORIAL.txt MANIFIESTO.txt";
  // Each case is meant to fail one check and pass those before it. In "records cut" a byte is
  // added to 177, and the manifest is rewritten with 178 bytes and the new digest, so only the
  // record size of 59 gives it away. The end cut off is 1024 bytes, two blocks. The replaced names
  // are 10 bytes long, as many as CURSO.txt with its NUL.
  const struct {
    const char* caso;
    std::string copia;
    const char* motivo;
  } casos[] = {
      {"a byte of ALUMNO.txt", conByte(tar, "ALUMNO.txt", 3), "ALUMNO.txt: su SHA-256 no es el que dice el manifiesto"},
      {"a byte of CURSO.txt", conByte(tar, "CURSO.txt", 49), "CURSO.txt: su SHA-256 no es"},
      {"a byte of NOTAALUMNO.txt", conByte(tar, "NOTAALUMNO.txt"), "NOTAALUMNO.txt: su SHA-256 no es"},
      {"a byte of HISTORIAL.txt", conByte(tar, "HISTORIAL.txt", 10), "HISTORIAL.txt: su SHA-256 no es"},
      {"a digit of the manifest's digest of CURSO.txt", conDigito(tar, "  CURSO.txt"),
       "CURSO.txt: su SHA-256 no es el que dice el manifiesto"},
      {"a byte of the manifest's text", conByte(tar, "MANIFIESTO.txt", 5), "el manifiesto no es como lo escribe"},
      {"cut short", tar.substr(0, tar.size() / 2), "archivo cortado"},
      {"its end cut off", tar.substr(0, tar.size() - 1024), "falta el final del archivo"},
      {"junk after its end", tar + std::string(512, 'x'), "datos tras el final del archivo"},
      {"junk after tar's padding of its end", tar + std::string(20 * 512, '\0') + "x", "datos tras el final del archivo"},
      {"a header's checksum", [&] { std::string t = tar; t[entrada(t, "CURSO.txt") + 150] ^= 1; return t; }(),
       "cabecera con suma de control erronea"},
      {"a file missing", rehecha("tar --format=ustar -cf nueva.tar ALUMNO.txt CURSO.txt HISTORIAL.txt MANIFIESTO.txt"),
       "le falta NOTAALUMNO.txt"},
      {"the manifest missing", rehecha("tar --format=ustar -cf nueva.tar ALUMNO.txt CURSO.txt NOTAALUMNO.txt HISTORIAL.txt"),
       "le falta MANIFIESTO.txt"},
      {"an extra file", rehecha("echo x > OTRO.txt && tar --format=ustar -cf nueva.tar" + ORDEN + " OTRO.txt"),
       "tiene OTRO.txt, que una copia del registro no tiene"},
      {"records cut, the manifest agreeing",
       rehecha("printf x >> ALUMNO.txt && sed -i 's/^# ALUMNO.txt: .*/# ALUMNO.txt: 178 bytes/' MANIFIESTO.txt && "
               "{ head -6 MANIFIESTO.txt; sha256sum ALUMNO.txt; tail -3 MANIFIESTO.txt; } > m && "
               "mv m MANIFIESTO.txt && tar --format=ustar -cf nueva.tar" + ORDEN),
       "ALUMNO.txt: 178 bytes no son registros enteros de 59 bytes"},
      {"a name ../x", conCabecera(tar, "CURSO.txt", [](char* h) { std::memcpy(h, "../x\0\0\0\0\0\0", 10); }),
       "nombre con '..'"},
      {"a name /etc/x", conCabecera(tar, "CURSO.txt", [](char* h) { std::memcpy(h, "/etc/x\0\0\0\0", 10); }),
       "ruta absoluta"},
      {"a symbolic link", conCabecera(tar, "CURSO.txt", [](char* h) { h[156] = '2'; }),
       "tipo de entrada no admitido"},
      {"not a tar file", std::string(4096, '\x01'), "cabecera con suma de control erronea"},
      {"empty", "", "falta el final del archivo"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    Directorio d;
    // The student differs from those of the copy and there is no CURSO.txt, so even a partial
    // restore would show in the contents or in the names.
    d.escribir("ALUMNO.txt", alumno("22222222D", "Ruiz", "Eva", 40));
    d.escribir("NOTAALUMNO.txt", NOTAS);
    d.escribir("HISTORIAL.txt", "{\"id\":0,\"estado\":\"hecho\"}\n");
    d.escribir("danada.tar", c.copia);
    const std::set<std::string> antes = nombresEn(d.ruta());
    const std::string alumnos = d.leer("ALUMNO.txt");
    const Resultado r = ejecutar(d.ruta(), {"restaurar", "danada.tar"});
    // Guards the table itself: a copy that could not be built reads as empty, and would be refused
    // for a reason that is not the one under test.
    ASSERT_FALSE(c.copia.empty() && std::string(c.caso) != "empty") << "the damaged copy was not made";
    EXPECT_EQ(r.estado, 1) << r;
    EXPECT_NE(r.errores.find("registro: danada.tar no es una copia del registro que se pueda restaurar: "),
              std::string::npos)
        << r.errores;
    // The reason is checked apart from the general refusal above, so a copy refused for some other
    // cause fails its case.
    EXPECT_NE(r.errores.find(c.motivo), std::string::npos) << r.errores;
    EXPECT_EQ(d.leer("ALUMNO.txt"), alumnos);
    EXPECT_EQ(d.leer("NOTAALUMNO.txt"), NOTAS);
    EXPECT_EQ(d.leer("HISTORIAL.txt"), "{\"id\":0,\"estado\":\"hecho\"}\n");
    EXPECT_EQ(nombresEn(d.ruta()), antes) << "something written beside the register";
  }
  // The checks cost nothing to a whole copy: the same copy restores.
  Directorio d;
  // Restored into an empty directory, which also shows that a restore needs no register to be
  // there beforehand.
  d.escribir("copia.tar", tar);
  EXPECT_EQ(ejecutar(d.ruta(), {"restaurar", "copia.tar"}).estado, 0);
  EXPECT_EQ(d.leer("ALUMNO.txt"), origen.leer("ALUMNO.txt"));
}

// Standard input that never ends is read only as far as its headers claim.
TEST(Respaldo, UnaEntradaSinFinNoSeLeeEntera) {
  Directorio d;
  // /dev/zero never reports an end, so a program that gathered all its input before looking at it
  // would not finish. A first block of zeros holds no entry, and the refusal can come at once.
  arnes::Orden orden{.programa = RUTA_REGISTRO, .argumentos = {"restaurar", "-"}, .directorio = d.ruta(),
                     .entradaDesde = "/dev/zero"};
  const Resultado r = arnes::ejecutar(orden);
  EXPECT_EQ(r.estado, 1) << r;
  EXPECT_NE(r.errores.find("la entrada estandar no es una copia del registro que se pueda restaurar"),
            std::string::npos)
      << r.errores;
}

}  // namespace
