// Advisory locks over whole record files, so that several programs working
// on one register at once (two terminals, or a share of a school office)
// take turns at every change of a file: a write lock for each change, and a
// shared lock for a whole read, so a reader sees the file between changes.
//
// The locks are open-file-description locks (F_OFD_SETLK): they belong to
// the open file, not to the process, so closing another descriptor of the
// same file never drops them, and two opens conflict just as two programs
// do. The kernel releases them when the holder dies, and an NFS client
// passes them to the server as it does classic fcntl locks (a kernel without
// them gets classic fcntl locks instead).
//
// While any write lock is held the stop signals (Ctrl+Z and the background
// terminal stops) are blocked, so a stop that comes then lands after the
// unlock: a stopped program never holds the register for writing. A read
// lock holds back no stop: a reader stopped with Ctrl+Z (or blocked on a
// pipe that a stopped pager no longer reads) keeps writers waiting, told
// so, until it goes on, and `registro exportar | less` still stops. A stop during a wait
// for a lock, with none held, takes effect at once; the wait goes on once
// the program continues. No lock is ever held while the program waits for a
// key or a line.
//
// A program that holds the locks of several files at once takes them in
// one fixed order, ALUMNO.txt, CURSO.txt, NOTAALUMNO.txt, so that no two
// programs ever wait for each other in a ring.
//
// This layer never draws: a wait longer than a moment is told to whatever
// the program installed with alEsperarCerrojo, which decides what the user
// sees.
#pragma once

// Called when a lock request has to wait longer than a moment (again after
// each stop the wait was broken by), and when that wait is over (the lock
// taken or refused for good).
using AvisoCerrojo = void (*)();

// Installs the program's pair of hooks; nullptr for either tells nothing.
// Set once at the start, before any lock is asked for.
void alEsperarCerrojo(AvisoCerrojo esperando, AvisoCerrojo terminada);

// Locks the whole file open on `descriptor` (open for writing) for writing,
// waiting as long as another holds it. A wait longer than a moment is told
// to the hooks of alEsperarCerrojo, before and after. False only when the
// lock cannot be had at all (errno set).
bool bloquearArchivo(int descriptor);

// Locks the whole file open on `descriptor` for reading, shared with other
// readers, waiting as bloquearArchivo does while a writer holds it. Stops
// are not held back while it is held.
bool bloquearCompartido(int descriptor);

// Takes a lock of `descriptor`'s file without waiting: a read lock for a
// descriptor open for reading only, else a write lock. False with errno
// EAGAIN when another holds a conflicting lock.
bool intentarBloquear(int descriptor, bool escritura);

// Releases the lock of `descriptor` taken by one of the above; harmless
// when none is held.
void desbloquearArchivo(int descriptor);

// True when `nombre` still names the file open on `descriptor`, and that
// file has not been removed. After a rename over the name (the rewrite of a
// deletion) the lock just taken guards a file nobody else will use again.
bool nombraAlArchivo(const char* nombre, int descriptor);

// Whether the lock held on `descriptor` keeps out another open of the same
// file (`nombre`, opened anew for reading, asked for a read lock without
// waiting). False only when that other open is granted it: the file system
// does not honour locks. True when it cannot be told: the name no longer
// reaches the file, the user may not read it, or the kernel has only the
// classic locks, which never conflict within one process.
bool cerrojoExcluye(int descriptor, const char* nombre);
