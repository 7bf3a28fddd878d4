// Running a program for its output: through a pipe, without a shell, with its status.
#include "platform/system/ProgramOutput.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

namespace {

std::string Script(const Testing::TempFolder& folder, const std::string& body)
{
    const std::string path = folder.WriteFile("tool", "#!/bin/sh\n" + body + "\n");
    chmod(path.c_str(), 0755);
    return path;
}

TEST(ProgramOutput, ReadsTheOutputAndTheStatus)
{
    Testing::TempFolder folder;
    const auto run = Platform::RunForOutput(Script(folder, "echo \"$1|$2\"; read x; echo \"[$x]\"; exit 3"),
                                            {"a b", "$HOME;rm"});
    ASSERT_TRUE(run);
    EXPECT_EQ(run->exitStatus, 3);
    EXPECT_EQ(run->output, "a b|$HOME;rm\n[]\n") << "arguments reach it as they are; its input is empty";
}

TEST(ProgramOutput, NothingWithoutAProgramOrWhenItDies)
{
    Testing::TempFolder folder;
    EXPECT_FALSE(Platform::RunForOutput(folder / "missing"));
    EXPECT_FALSE(Platform::RunForOutput(Script(folder, "kill -9 $$")));
    const auto big = Platform::RunForOutput(Script(folder, "head -c 17000000 /dev/zero"));
    ASSERT_TRUE(big);
    EXPECT_EQ(big->output.size(), Platform::kMaxProgramOutput) << "drained beyond the limit";
}

} // namespace
