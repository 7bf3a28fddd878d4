#include "midi/Process.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <regex>

TEST(Process, LivenessOfIdsAndProcesses)
{
    EXPECT_FALSE(Process::IsProcessAlive(0));
    EXPECT_FALSE(Process::IsProcessAlive(-1)) << "kill(-1, 0) would say yes";
    EXPECT_TRUE(Process::IsProcessAlive(getpid()));
    EXPECT_EQ(Process::GetClientProcessID(), getpid());
    EXPECT_TRUE(Process::IsProcessAlive(1));

    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    waitpid(child, nullptr, 0);
    EXPECT_FALSE(Process::IsProcessAlive(child));
}

TEST(Process, GeneratedGuidsAreBracedUpperCaseAndFresh)
{
    const std::string a = Process::GenerateGUID();
    EXPECT_EQ(a.size(), 38u);
    EXPECT_TRUE(std::regex_match(a, std::regex(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\})"))) << a;
    EXPECT_NE(a, Process::GenerateGUID());
}

TEST(Process, FileChecksumSumsUnsignedBytes)
{
    Testing::TempFolder dir;
    EXPECT_EQ(Process::GetFileChecksum(dir.WriteFile("two", "\xFF\x01")), 256);
    EXPECT_EQ(Process::GetFileChecksum(dir / "missing"), 0);
    EXPECT_FALSE(Process::IsDLL64Bit(dir / "two"));
}
