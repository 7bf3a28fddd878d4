// A program a test starts: its descriptors as asked, a clear error when it cannot start,
// and its end with the thread that started it.
#include "testing/TiedSpawn.h"
#include "testing/TempFolder.h"
#include "testing/WaitUntil.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace {

int WaitForExit(pid_t pid)
{
    int status = -1;
    if (!Testing::WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(10)))
        return -1;
    return status;
}

TEST(TiedSpawn, TheChildGetsTheDescriptorsAskedForAndAMissingProgramIsAnError)
{
    Testing::TempFolder folder;
    const std::string out = folder / "out", err = folder / "err";
    int in[2];
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    Testing::TiedSpawn spawn;
    spawn.Dup(in[0], 0);
    spawn.Open(1, out, O_WRONLY | O_CREAT | O_TRUNC);
    spawn.Open(2, err, O_WRONLY | O_CREAT | O_TRUNC);
    char sh[] = "sh", c[] = "-c", script[] = "read line; echo \"$line\"; echo to-err >&2";
    char* argv[] = {sh, c, script, nullptr};
    const pid_t child = spawn.Start(argv);
    close(in[0]);
    ASSERT_GT(child, 0);
    ASSERT_EQ(write(in[1], "hello\n", 6), 6);
    close(in[1]);
    const int status = WaitForExit(child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(Testing::ReadFile(out), "hello\n");
    EXPECT_EQ(Testing::ReadFile(err), "to-err\n");

    char missing[] = "quorvel-no-such-program";
    char* none[] = {missing, nullptr};
    errno = 0;
    EXPECT_EQ(Testing::TiedSpawn().Start(none), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "the failed child is reaped";
}

// The starting thread ends without a word, as a test thread killed mid-test does: what it
// started gets SIGTERM.
TEST(TiedSpawn, AChildEndsWhenTheThreadThatStartedItEnds)
{
    pid_t child = -1;
    std::thread([&] {
        char sleep[] = "sleep", seconds[] = "1000";
        char* argv[] = {sleep, seconds, nullptr};
        child = Testing::TiedSpawn().Start(argv);
    }).join();
    ASSERT_GT(child, 0);
    const int status = WaitForExit(child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
}

} // namespace
