// A test's private JACK server does not outlive the test program, however it ends.
#include "testing/JackServer.h"
#include "testing/WaitUntil.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

namespace {

// A test program that starts its server and is then killed (a crash, ctest's time-out):
// the server ends too. This process adopts the orphaned server so that it can see it end.
TEST(JackServer, EndsWhenTheTestProgramThatStartedItIsKilled)
{
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t program = fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        close(report[0]);
        Testing::JackServer server;
        const pid_t pid = server.Running() ? server.Pid() : -1;
        [[maybe_unused]] ssize_t n = write(report[1], &pid, sizeof pid);
        pause();
        _exit(0);
    }
    close(report[1]);
    pid_t server = -1;
    ASSERT_EQ(read(report[0], &server, sizeof server), ssize_t(sizeof server));
    close(report[0]);
    kill(program, SIGKILL);
    waitpid(program, nullptr, 0);
    ASSERT_GT(server, 0) << "the server did not start";
    int status = 0;
    EXPECT_TRUE(Testing::WaitUntil([&] { return waitpid(server, &status, WNOHANG) == server; },
                                   std::chrono::seconds(10)))
        << Testing::JackServer::Kind() << " still runs after the program that started it was killed";
    if (kill(server, 0) == 0) {
        kill(server, SIGKILL);
        waitpid(server, nullptr, 0);
    }
}

} // namespace
