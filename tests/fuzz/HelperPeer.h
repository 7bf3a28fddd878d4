#pragma once
// What the fuzz programs of the helper protocol share: a listening socket where the shell's
// client looks for the helper tool of a label (in this program's own namespace), and a
// count of the descriptors the process holds, to tell one that was kept open.
#include <string>

namespace Fuzz {

// Listens at the helper's socket of the label for the rest of the run (the socket goes at
// exit); the listening descriptor.
int ListenAsHelper(const std::string& label);

// The descriptors this process holds now.
int OpenDescriptors();

} // namespace Fuzz
