// Opening a name in a directory other users may write, where the name may
// be a symbolic link one of them planted.
#pragma once

#include <sys/types.h>

// open(2) of `nombre`, whose last part is followed when it is a symbolic
// link only if the link belongs to this user, to root or to the owner of the
// directory that holds it (the kernel's rule for sticky directories, here in
// every directory): a link that another user planted in a shared directory
// neither redirects a write nor makes a file where that user chose. The
// directory owner's link (when that is neither this user nor root) leads
// only to a file of that owner, or creates one only in a directory of that
// owner (and then again to the one file made there): it never aims this
// user's writes at this user's own files elsewhere. A link
// refused gives -1 with errno ELOOP; a loop of links, EINVAL (nothing plain
// behind the name).
int abrirSinEnlaceAjeno(const char* nombre, int banderas, mode_t modo = 0);
