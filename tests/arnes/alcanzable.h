// Programs that a test runs as another user must be reachable by that user,
// even when the build tree sits in a directory only its owner can enter (a
// clone in root's home directory).
#pragma once

#include <string>

namespace arnes {

// Path of a copy of `programa` in a directory every user can enter and run
// from. Made once per program and test process, removed when the process ends.
const std::string& copiaAlcanzable(const std::string& programa);

}  // namespace arnes
