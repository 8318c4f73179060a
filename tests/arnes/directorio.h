// A fresh directory for one test (or one case of a table), removed with its
// contents afterwards whatever modes the test left on it, and the GoogleTest
// fixture that gives each test one. Header only: tests that never open a
// terminal use it without the screen harness.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace arnes {

class DirectorioTemporal {
 public:
  // Under /tmp, which every user can enter: with `modo` 0755 (enter and
  // read), 0777 or 01777 (write too) a program run as another user works in
  // it. mkdtemp's own 0700 keeps it to the test's user.
  explicit DirectorioTemporal(mode_t modo = 0700) {
    char plantilla[] = "/tmp/arnes.XXXXXX";
    if (!mkdtemp(plantilla)) throw std::runtime_error(std::string("arnes: mkdtemp: ") + std::strerror(errno));
    ruta_ = plantilla;
    if (modo != 0700) cambiarModo(modo);
  }
  ~DirectorioTemporal() {
    devolverAcceso(ruta_);
    std::error_code ec;
    std::filesystem::remove_all(ruta_, ec);
  }
  DirectorioTemporal(const DirectorioTemporal&) = delete;
  DirectorioTemporal& operator=(const DirectorioTemporal&) = delete;

  const std::string& ruta() const { return ruta_; }
  std::string archivo(std::string_view nombre) const { return ruta_ + "/" + std::string(nombre); }
  // The directory's mode from now on (0555: nobody but root may create in it).
  void cambiarModo(mode_t modo) const {
    if (chmod(ruta_.c_str(), modo) != 0) throw std::runtime_error("arnes: chmod " + ruta_);
  }

 private:
  // A directory the test made read-only or unreadable is still removed when
  // the test does not run as root.
  static void devolverAcceso(const std::filesystem::path& d) {
    chmod(d.c_str(), 0700);
    std::error_code ec;
    for (std::filesystem::directory_iterator i(d, ec), fin; !ec && i != fin; i.increment(ec))
      if (i->is_directory(ec) && !i->is_symlink(ec)) devolverAcceso(i->path());
  }

  std::string ruta_;
};

// A test with a fresh directory of its own, `dir`.
class EnDirectorio : public testing::Test {
 protected:
  DirectorioTemporal dir;
  std::string archivo(std::string_view nombre) const { return dir.archivo(nombre); }
};

// A test that works in a fresh directory as its current one, as the
// programs work in theirs; the previous current directory comes back after.
class EnDirectorioActual : public EnDirectorio {
 protected:
  void SetUp() override {
    anterior_ = std::filesystem::current_path();
    std::filesystem::current_path(dir.ruta());
  }
  void TearDown() override { std::filesystem::current_path(anterior_); }

 private:
  std::filesystem::path anterior_;
};

}  // namespace arnes
