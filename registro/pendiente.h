// A change that an order left half done (killed, or the power cut between
// its pending line of history and the line that marks it), settled by the
// next order that takes the register's locks.
#pragma once

#include <string>

// With every lock held and the history open on `historial`: when its last
// line is a pending change, tells for each of its files whether the rename
// landed (its scratch file, recorded by name and inode, is gone from its
// name; nobody else could rewrite the file meanwhile). Every file landed:
// marks it "hecho"; none: removes the scratch files and marks it "no
// hecho"; some: completes the others (the records appended to them since
// kept) and marks it "hecho", said on standard error. False, said, when it
// cannot be settled: then nothing may change.
bool asentarPendiente(int historial);

// For verificar: the orden of a pending change ("?" when it cannot be
// read), or empty when there is none; `sinAsentar` when the next order will
// only mark it not done (a line it cannot read, or one that names files that
// are not the register's). Reads only.
bool cambioPendiente(int historial, std::string& orden, bool& sinAsentar);
