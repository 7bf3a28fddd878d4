#pragma once
// What the fuzz programs share: a private HOME and system root for the whole run (so that
// the user's preferences, maps and ini files are never read or written), and a way to hand
// an input to code that only reads files.
#include <cstddef>
#include <cstdint>
#include <string>

namespace Fuzz {

// Points HOME and QUORVEL_ROOT at fresh folders for the rest of the process; the folders
// go at exit. Safe to call more than once.
void UsePrivateHomeAndRoot();

// Writes the input to a file under the private home (relative path, folders made) and
// returns the file's path.
std::string WriteInput(const std::string& relative, const std::uint8_t* data, std::size_t size);
// The same under the private system root (where the server's resources lie).
std::string WriteSystemInput(const std::string& relative, const std::uint8_t* data, std::size_t size);
// Writes the input to that file (folders made), as a user or another program would.
void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size);

} // namespace Fuzz
