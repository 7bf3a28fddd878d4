#pragma once
// The arguments the process was started with, argv[0] first.
#include <string>
#include <vector>

namespace Platform {

// Read from the system once; any thread.
std::vector<std::string> ProcessArguments();
// Tests: the list that ProcessArguments reports from now on.
void SetProcessArgumentsForTesting(std::vector<std::string> arguments);

} // namespace Platform
