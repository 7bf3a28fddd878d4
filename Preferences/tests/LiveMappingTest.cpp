// The Live mappings install on the shell's application: the factory maps reach the
// matching instance folders and the MIDI clients' default map.
#include "Preferences/tests/ShellTestSupport.h"
#include "common/Folders.h"
#include "midi/FileSystem.h"
#include "server/app/QuorvelAppImpl.h"
#include "server/devices/DeviceList.h"
#include "shell/LiveMappingInstall.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

using namespace ShellTest;

namespace {

TEST(LiveMappings, FactoryMapsReachTheInstanceFoldersOfTheirController)
{
    // The real device classes, no devices: the live maps have nothing to load into.
    DeviceList::Open(App().GetViewWindow());
    const std::string channel = "{86268409-86A5-4324-8923-0AF7231D365E}.quorvel";
    const std::string instances = GetUserQuorvelInstanceDir();
    for (const char* folder : {"Solvane 1", "Solvane Keyboard 1", "Solvane 1/nested", "Other 1"})
        MakeDirectory(AppendPath(instances, "") + folder);
    for (const char* name : {"Solvane", "Solvane Keyboard", "Heliotrax"}) {
        const std::string folder = AppendPath(GetSystemQuorvelDir(), name);
        MakeDirectory(folder);
        File::Write(folder + "/AbletonLive.quorvel").Put(std::string("map of ") + name);
    }
    for (int run = 0; run < 2; ++run) {
        InstallLiveMidiClientMappings();
        EXPECT_EQ(Testing::ReadFile(instances + "/Solvane 1/" + channel), "map of Solvane");
        EXPECT_EQ(Testing::ReadFile(instances + "/Solvane Keyboard 1/" + channel), "map of Solvane Keyboard")
            << "the keyboard's pass comes after the Solvane's";
        EXPECT_FALSE(FileOrDirExists(instances + "/Solvane 1/nested/" + channel));
        EXPECT_FALSE(FileOrDirExists(instances + "/Other 1/" + channel));
        EXPECT_EQ(Testing::ReadFile(GetUserQuorvelDir() + "/Heliotrax/MIDIOut - {5E177359-5E86-4407-97F3-1A56E7DA132B}.quorvel"),
                  "map of Heliotrax");
    }
    DeviceList::Close();
}

} // namespace
