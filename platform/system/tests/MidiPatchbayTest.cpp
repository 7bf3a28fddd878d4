#include "platform/system/MidiPatchbay.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <thread>

using namespace Platform;

// The patchbay the desktop has really starts: a stand-in on PATH leaves its trace, and a
// PATH without one starts nothing.
TEST(MidiPatchbay, TheFirstPatchbayOnThePathRunsAndWithoutOneNothingDoes)
{
    Testing::TempFolder bin;
    const std::string marker = bin / "ran";
    const char* oldPath = std::getenv("PATH");
    const std::string savedPath = oldPath ? oldPath : "";
    setenv("PATH", (bin / "none").c_str(), 1);
    EXPECT_EQ(OpenMidiPatchbay(), "");

    for (const char* program : {"qjackctl", "carla"})
        chmod(bin.WriteFile(program, std::string("#!/bin/sh\necho ") + program + " \"$#\" > \"" + marker + "\"\n").c_str(),
              0755);
    setenv("PATH", bin.Path().c_str(), 1);
    EXPECT_EQ(OpenMidiPatchbay(), bin / "qjackctl");
    setenv("PATH", savedPath.c_str(), 1);
    // The program runs on its own; wait for its trace, with a generous bound.
    for (int i = 0; i < 500 && Testing::ReadFile(marker).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(Testing::ReadFile(marker), "qjackctl 0\n") << "the preferred one, without arguments";
}
