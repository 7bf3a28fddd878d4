#pragma once
// The server's answers to the command line's requests for information (the Linux
// convention: -h and --help print the usage, --version the version), given before
// anything of the server starts. Every other argument is the server's own ("-setup", a
// control map file), left to its start-up.
//
// Thread contract: the main thread, before the server starts.
#include <optional>
#include <ostream>

// The exit status when an argument asked only for information (printed to out); nothing
// when the server is to start.
std::optional<int> AnswerInformationRequest(int argc, const char* const* argv, std::ostream& out);
