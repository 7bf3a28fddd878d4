// The VST 2 test host as a program of its own around the test plug-in: what it prints for
// loading, parameters, host calls of the plug-in, chunks and the editor on its headless
// window, and its clean end.
#include "Program.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

TEST(Vst2HostProgram, PlaysTheHostAroundAPluginFromItsInput)
{
    Testing::TempFolder folder;
    ClientTests::Program host(VST2_HOST_PROGRAM, {TEST_PLUGIN}, folder.Path(), folder.Path());
    ASSERT_EQ(host.ReadUntil("loaded"), "loaded 5 3 2 2") << host.Output();
    host.WriteLine("open");
    host.WriteLine("resume");
    host.WriteLine("name 3");
    EXPECT_EQ(host.ReadUntil("name 3"), "name 3 Pitch");
    host.WriteLine("param 0 0.25");
    host.WriteLine("get 0");
    EXPECT_EQ(host.ReadUntil("value 0"), "value 0 0.250000");
    host.WriteLine("display 0");
    EXPECT_EQ(host.ReadUntil("display 0"), "display 0 0.25");

    // The plug-in's calls to the host are printed as they come.
    host.WriteLine("vendor 0 2 0.5");
    EXPECT_EQ(host.ReadUntil("automate"), "automate 2 0.500000");
    EXPECT_EQ(host.ReadUntil("answer"), "answer 0");
    host.WriteLine("vendor 43 1 0");
    EXPECT_EQ(host.ReadUntil("begin"), "begin 1");

    host.WriteLine("save " + folder / "chunk");
    EXPECT_EQ(host.ReadUntil("saved"), "saved 100");
    host.WriteLine("restore " + folder / "chunk");
    EXPECT_EQ(host.ReadUntil("restored"), "restored 1");

    host.WriteLine("editor open");
    host.WriteLine("editor key");
    host.WriteLine("editor title Lead");
    host.WriteLine("editor close");
    host.WriteLine("nonsense");
    EXPECT_EQ(host.ReadUntil("unknown"), "unknown nonsense");
    host.WriteLine("quit");
    EXPECT_EQ(host.ReadUntil("bye"), "bye");
    const int status = host.WaitForExit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(Vst2HostProgram, AFileThatIsNoPluginEndsWithAReason)
{
    Testing::TempFolder folder;
    ClientTests::Program host(VST2_HOST_PROGRAM, {folder.WriteFile("None.so", "not a library")}, folder.Path(),
                              folder.Path());
    EXPECT_NE(host.ReadUntil("failed"), "") << host.Output();
    const int status = host.WaitForExit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
}
