// Login items as the desktop's autostart reads them.
#include "platform/system/DesktopEntry.h"
#include "platform/system/LoginItems.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

using namespace Platform;

// A desktop starts no entry whose TryExec program is missing: once the system is
// removed, its login item no longer names a program that is gone at every login.
TEST(LoginItems, AnEntryIsPassedOverOnceItsProgramIsGone)
{
    for (const char* bundle : {"Quorvel Server.app", "QuorvelServer.app"}) {
        SCOPED_TRACE(bundle);
        Testing::TempHomeAndRoot env;
        const std::string app = env.Folder() / ("lib/" + std::string(bundle));
        const std::string exe = env.Folder().WriteFile(
            "lib/" + std::string(bundle) + "/Contents/MacOS/" + std::filesystem::path(bundle).stem().string(),
            "#!/bin/sh\n");
        ASSERT_EQ(chmod(exe.c_str(), 0755), 0);
        ASSERT_TRUE(AddLoginItem(app));
        ASSERT_EQ(LoginItemPaths(), std::vector<std::string>{app});

        const std::string entry = LoginItemsFolder() + "/" + std::filesystem::path(bundle).stem().string() + ".desktop";
        const std::optional<DesktopEntry> written = DesktopEntry::Read(entry);
        ASSERT_TRUE(written);
        EXPECT_EQ(written->Get("TryExec"), exe);
        EXPECT_EQ(written->Program(), exe);
        EXPECT_TRUE(written->IsLiveApplication());

        std::filesystem::remove_all(app);
        EXPECT_FALSE(DesktopEntry::Read(entry)->IsLiveApplication()) << "the program is gone";
        EXPECT_EQ(LoginItemPaths(), std::vector<std::string>{app}) << "the entry still stands for the bundle";
    }
}
