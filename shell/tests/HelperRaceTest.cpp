// Two users and one shared plug-in folder: another user, who may only make entries in a
// world-writable folder with the sticky bit, swaps links and folders under the names the
// user's helper is asked to change, as fast as it can. Whatever the timing, the helper
// never changes or reads a file outside the plug-in folders, and the user's own entries
// there still work. As root, the test runs itself twice more through setpriv: once as
// the user (who starts the helper and sends the requests), once as the other user.
#include "common/Folders.h"
#include "midi/FileSystem.h"
#include "shell/Auth.h"
#include "shell/tests/HelperSandbox.h"
#include "testing/OtherUser.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uid_t kUser = 64101;
constexpr uid_t kOther = 64102;
constexpr int kRounds = 200;
constexpr const char* kRole = "QUORVEL_RACE_ROLE";
constexpr const char* kShared = "QUORVEL_RACE_SHARED";

const char* const kNames[] = {"Orphan (Quorvel).so", "Bundle (Quorvel).vst3", "Mine"};

std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The other user: each name in the shared folder turns, by atomic exchanges, between a
// folder of its own holding a link, and links into the user's home.
int RunOther(const std::string& shared, const std::string& home)
{
    const int folder = open(shared.c_str(), O_RDONLY | O_DIRECTORY);
    if (folder < 0)
        return 2;
    for (const char* name : kNames) {
        const std::string spare = std::string(name) + ".spare";
        mkdirat(folder, name, 0755);
        symlinkat(home.c_str(), folder, (std::string(name) + "/Contents").c_str());
        symlinkat((home + "/secret").c_str(), folder, spare.c_str());
    }
    const std::string stop = shared + "/../stop";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    long swaps = 0;
    while (access(stop.c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < deadline) {
        for (const char* name : kNames) {
            const std::string spare = std::string(name) + ".spare";
            if (renameat2(folder, spare.c_str(), folder, name, RENAME_EXCHANGE) == 0)
                ++swaps;
        }
    }
    close(folder);
    std::printf("the other user made %ld swaps\n", swaps);
    return swaps >= 300 ? 0 : 3;
}

// The user: the requests the server makes in a shared folder, against the other user's
// names, and on entries of the user's own, which must keep working.
int RunUser(const std::string& shared)
{
    const std::string shipped = AppendPath(GetResourcesDirectory(), "W.so");
    int ownFailures = 0;
    for (int round = 0; round < kRounds; ++round) {
        Auth::Delete(shared + "/Orphan (Quorvel).so");
        Auth::Delete(shared + "/Bundle (Quorvel).vst3/Contents");
        Auth::Delete(shared + "/Bundle (Quorvel).vst3");
        Auth::Copy(shipped, shared + "/Bundle (Quorvel).vst3/Contents/x.so");
        Auth::FixPlist(shipped, shared + "/Bundle (Quorvel).vst3");
        Auth::MakeDirectory(shared + "/Mine/Contents/made");
        Auth::Move(shared + "/Orphan (Quorvel).so", shared + "/moved.so");
        if (!Auth::Copy(shipped, shared + "/Own (Quorvel).so") || !Auth::Delete(shared + "/Own (Quorvel).so"))
            ++ownFailures;
    }
    std::printf("own entries failed %d times\n", ownFailures);
    return ownFailures == 0 ? 0 : 4;
}

} // namespace

TEST(HelperRace, AnotherUserSwappingEntriesNeverReachesAFileOutsideThePluginFolders)
{
    const std::string role = Env(kRole);
    if (role == "other") {
        ASSERT_EQ(RunOther(Env(kShared), Env("HOME")), 0);
        return;
    }
    if (role == "user") {
        ASSERT_EQ(RunUser(Env(kShared)), 0);
        Auth::Uninstall();
        return;
    }
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    if (std::string why; !Testing::MayRunAsOtherUser(kUser, self, why))
        GTEST_SKIP() << why;

    Testing::HelperSandbox box;
    const std::string shared = box.Root() + "/usr/local/lib/vst";
    const std::string home = box.Home();
    MakeDirectory(shared);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(chmod(box.Folder().Path().c_str(), 0755), 0);
    box.Folder().WriteFile("root/Applications/QuorvelServer.app/Contents/Resources/W.so", "wrapper");
    const std::string secret = box.Folder().WriteFile("home/secret/keep.txt", "keep");
    box.Folder().WriteFile("home/secret/Contents/Info.plist", "mine");
    for (const std::string& path : {home, home + "/secret", secret, home + "/secret/Contents",
                                    home + "/secret/Contents/Info.plist"})
        ASSERT_EQ(chown(path.c_str(), kUser, kUser), 0);

    setenv(kShared, shared.c_str(), 1);
    const std::string filter = "--gtest_filter=HelperRace.AnotherUserSwappingEntriesNeverReachesAFileOutsideThePluginFolders";
    setenv(kRole, "other", 1);
    const pid_t other = Testing::StartCommand(Testing::AsUser(kOther, {self, filter}));
    setenv(kRole, "user", 1);
    const pid_t user = Testing::StartCommand(Testing::AsUser(kUser, {self, filter}));
    unsetenv(kRole);
    unsetenv(kShared);
    const int userStatus = Testing::FinishCommand(user, std::chrono::seconds(100));
    box.Folder().WriteFile("root/usr/local/lib/stop", "");
    EXPECT_EQ(Testing::FinishCommand(other, std::chrono::seconds(20)), 0) << "the other user could not race";
    EXPECT_EQ(userStatus, 0) << "the user's own entries must keep working";

    EXPECT_EQ(Testing::ReadFile(secret), "keep");
    EXPECT_EQ(Testing::ReadFile(home + "/secret/Contents/Info.plist"), "mine");
    EXPECT_FALSE(FileOrDirExists(home + "/secret/Contents/made"));
    EXPECT_FALSE(FileOrDirExists(home + "/secret/x.so"));
    for (const char* made : {"/secret/made", "/secret/Contents/x.so", "/x.so", "/Contents", "/made"})
        EXPECT_FALSE(FileOrDirExists(home + made)) << made;
}
