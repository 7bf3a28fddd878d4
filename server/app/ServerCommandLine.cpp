#include "server/app/ServerCommandLine.h"

#include <string_view>

#ifndef QUORVEL_VERSION
#error "QUORVEL_VERSION names the system's version"
#endif

namespace {

// The name the program was started by, as a user typed it.
std::string_view ProgramName(int argc, const char* const* argv)
{
    if (argc < 1 || argv[0] == nullptr || argv[0][0] == '\0')
        return "quorvel-server";
    const std::string_view path(argv[0]);
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

void PrintUsage(std::string_view program, std::ostream& out)
{
    out << "Usage: " << program << " [-setup]\n"
        << "Maps the knobs, faders, buttons, displays and LEDs of hardware controllers onto the\n"
        << "parameters of the plug-in the user works in. Runs until \"Quit\" in its menu.\n"
        << "\n"
        << "  -setup      open the preferences at the setup page\n"
        << "  -h, --help  print this usage and exit\n"
        << "  --version   print the version and exit\n"
        << "\n"
        << "A control map file (*.quorvel) given as the first argument is not loaded: the\n"
        << "on-screen view's \"Load...\" loads it.\n";
}

// 0 once the text is out; 1 when it could not be written (a closed or full output).
int Written(std::ostream& out)
{
    out.flush();
    return out ? 0 : 1;
}

} // namespace

std::optional<int> AnswerInformationRequest(int argc, const char* const* argv, std::ostream& out)
{
    for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
        const std::string_view argument(argv[i]);
        if (argument == "-h" || argument == "--help") {
            PrintUsage(ProgramName(argc, argv), out);
            return Written(out);
        }
        if (argument == "--version") {
            out << "Quorvel " << QUORVEL_VERSION << "\n";
            return Written(out);
        }
    }
    return std::nullopt;
}
