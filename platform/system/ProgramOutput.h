#pragma once
// Runs a program to read what it prints: no shell, standard output through a pipe of
// its own (so nothing passes through a file another user could plant), standard input
// empty. The caller waits until the program ends.
#include <optional>
#include <string>
#include <vector>

namespace Platform {

struct ProgramOutput {
    int exitStatus;      // of a program that ended normally
    std::string output;  // its standard output, at most kMaxProgramOutput bytes
};

constexpr std::size_t kMaxProgramOutput = 16u << 20;

// Nothing when the program cannot be started or did not end normally (a signal).
// Paths under /Applications and /Library are taken under the system root.
std::optional<ProgramOutput> RunForOutput(const std::string& path, const std::vector<std::string>& args = {});

} // namespace Platform
