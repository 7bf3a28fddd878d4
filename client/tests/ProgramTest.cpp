#include "Program.h"
#include "testing/TempFolder.h"
#include "testing/WaitUntil.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A program that writes a good deal for every line it is told, while the test waits on
// something else (as it waits for a client's answer to a controller's move) and reads the
// program's output only later, or never: the program goes on past what a pipe holds, and
// every line it wrote is still there afterwards, in order.
TEST(Program, AProgramThatWritesWhileTheTestOnlyTalksToItKeepsGoing)
{
    Testing::TempFolder folder;
    const std::string done = folder / "done";
    const std::string block(4000, 'x');
    ClientTests::Program program(
        "/bin/sh",
        {"-c", "while read line; do printf '%s %s\\n' \"$1\" \"$line\"; echo \"$line\" > \"$0\"; done", done, block},
        folder.Path(), "");
    constexpr int kLines = 64;  // four times what a pipe holds
    for (int i = 0; i < kLines; ++i) {
        program.WriteLine(std::to_string(i));
        ASSERT_TRUE(Testing::WaitUntil([&] { return Testing::ReadFile(done) == std::to_string(i) + "\n"; },
                                       std::chrono::seconds(10)))
            << "the program stopped at line " << i;
    }
    for (int i = 0; i < kLines; ++i)
        ASSERT_EQ(program.ReadUntil(block, 10), block + " " + std::to_string(i));
}

// Telling something to a program that has ended leaves the test running, to fail on what
// the program printed.
TEST(Program, WritingToAProgramThatEndedLeavesTheTestRunning)
{
    Testing::TempFolder folder;
    ClientTests::Program program("/bin/sh", {"-c", "echo bye"}, folder.Path(), "");
    ASSERT_EQ(program.ReadUntil("bye", 10), "bye");
    EXPECT_EQ(program.WaitForExit(10), 0);
    for (int i = 0; i < 3; ++i)
        program.WriteLine("anyone there?");
    EXPECT_EQ(program.Output(), "bye\n");
}

} // namespace
