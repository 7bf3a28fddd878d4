// The server's command line as a user meets it: -h, --help and --version print and end
// the program at once, before anything of the server starts; every other argument is
// left to the server.
#include "server/app/ServerCommandLine.h"
#include "testing/TempFolder.h"
#include "testing/TiedSpawn.h"
#include "testing/WaitUntil.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

const std::string kServer = std::string(QUORVEL_TEST_STAGE_ROOT) +
                            "/Applications/QuorvelServer.app/Contents/MacOS/QuorvelServer";

struct Answer {
    std::optional<int> status;
    std::string printed;
};

Answer AnswerTo(std::vector<const char*> args)
{
    std::ostringstream out;
    args.push_back(nullptr);
    const std::optional<int> status = AnswerInformationRequest(int(args.size()) - 1, args.data(), out);
    return {status, out.str()};
}

// This process's environment (the test's namespace, the sanitizers' settings) with a home
// and root of the folder's own and no desktop, so that a server that started after all
// stays out of the user's way.
std::vector<std::string> ServerEnvironment(const Testing::TempFolder& folder)
{
    std::vector<std::string> env{"HOME=" + folder / "home", "QUORVEL_ROOT=" + folder / "root"};
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('='));
        if (name != "HOME" && name != "QUORVEL_ROOT" && name != "DISPLAY" && name != "WAYLAND_DISPLAY")
            env.push_back(entry);
    }
    return env;
}

bool StartsWith(const std::string& text, const std::string& start)
{
    return text.compare(0, start.size(), start) == 0;
}

} // namespace

TEST(ServerCommandLine, OnlyTheRequestsForInformationAreAnswered)
{
    const struct {
        std::vector<const char*> args;
        const char* printedStart;  // null: the server starts, nothing printed
    } cases[] = {
        {{"/usr/bin/quorvel-server", "--help"}, "Usage: quorvel-server [-setup]\n"},
        {{"QuorvelServer", "-h"}, "Usage: QuorvelServer [-setup]\n"},
        {{"QuorvelServer", "-setup", "--help"}, "Usage: QuorvelServer [-setup]\n"},
        {{"QuorvelServer", "--version"}, "Quorvel 4.10.0\n"},
        {{}, nullptr},
        {{"QuorvelServer"}, nullptr},
        {{"QuorvelServer", "-setup"}, nullptr},
        {{"QuorvelServer", "Piano.quorvel"}, nullptr},
        {{"QuorvelServer", "--helpful"}, nullptr},
        {{"QuorvelServer", "-help"}, nullptr},
    };
    for (const auto& c : cases) {
        const Answer answer = AnswerTo(c.args);
        const std::string shown = c.args.size() > 1 ? c.args.back() : "(no argument)";
        if (c.printedStart == nullptr) {
            EXPECT_FALSE(answer.status.has_value()) << shown;
            EXPECT_EQ(answer.printed, "") << shown;
        } else {
            EXPECT_EQ(answer.status, 0) << shown;
            EXPECT_TRUE(StartsWith(answer.printed, c.printedStart)) << shown << ":\n" << answer.printed;
        }
    }
}

TEST(ServerCommandLine, AnAnswerThatCannotBeWrittenEndsWithAFailure)
{
    std::ostream closed(nullptr);
    const char* args[] = {"QuorvelServer", "--help", nullptr};
    EXPECT_EQ(AnswerInformationRequest(2, args, closed), 1);
}

// The real program: it prints its answer on standard output, nothing on standard error,
// makes nothing in the home and ends with 0 at once. A server that started instead is
// ended by the watchdog.
TEST(ServerCommandLine, TheServerPrintsItsUsageAndVersionAndEnds)
{
    const struct {
        const char* argument;
        const char* printedStart;
    } cases[] = {{"--help", "Usage: QuorvelServer [-setup]\n"}, {"-h", "Usage: QuorvelServer [-setup]\n"},
                 {"--version", "Quorvel 4.10.0\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        Testing::TempFolder folder;
        std::filesystem::create_directories(folder / "home");
        std::vector<std::string> env = ServerEnvironment(folder);
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string program = kServer, argument = c.argument;
        char* argv[] = {program.data(), argument.data(), nullptr};
        Testing::TiedSpawn spawn;
        spawn.Open(1, folder / "out", O_WRONLY | O_CREAT | O_TRUNC);
        spawn.Open(2, folder / "err", O_WRONLY | O_CREAT | O_TRUNC);
        const pid_t pid = spawn.Start(argv, envp.data());
        ASSERT_GT(pid, 0);
        int status = 0;
        const bool ended = Testing::WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; },
                                              std::chrono::seconds(10));
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        ASSERT_TRUE(ended) << "the server started instead of answering";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        const std::string printed = Testing::ReadFile(folder / "out");
        EXPECT_TRUE(StartsWith(printed, c.printedStart)) << printed;
        EXPECT_EQ(Testing::ReadFile(folder / "err"), "");
        EXPECT_TRUE(std::filesystem::is_empty(folder / "home")) << "nothing of the server ran";
    }
}
