/*
 * Tests preferences stored as key=number lines in one text file under a temporary home. Reads fall
 * back to the caller's default when the file or the line is missing; a write changes one line,
 * keeps the others, and throws if the file cannot be replaced. Whether the user is new is
 * remembered for the process, so the fixture forgets it before and after a test. A file that
 * cannot be read blocks writing until KeepUnreadableFileAside has moved it away.
 */
#include "common/Preferences.h"
#include "midi/Errors.h"
#include "testing/FilePermissions.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

namespace {

class PreferencesFile : public ::testing::Test {
protected:
    PreferencesFile() { Preferences::ForgetLaunchStateForTesting(); }
    ~PreferencesFile() override { Preferences::ForgetLaunchStateForTesting(); }

    std::string Folder() const { return env.Home() + "/.config/quorvel"; }
    void Store(const std::string& text) const
    {
        // Relative to the temporary folder; it must name the same file as GetPrefsFile, or the
        // tests would store one file and read another.
        env.Folder().WriteFile("home/.config/quorvel/Quorvel Server Preferences", text);
    }
    std::string Stored() const { return Testing::ReadFile(GetPrefsFile()); }
    // Files and folders in the Preferences folder.
    int Entries() const
    {
        // A folder that cannot be opened counts as empty. Names starting with a dot, among them .
        // and .., are left out.
        int entries = 0;
        if (DIR* dir = opendir(Folder().c_str())) {
            while (dirent* e = readdir(dir))
                entries += e->d_name[0] != '.';
            closedir(dir);
        }
        return entries;
    }

    Testing::TempHomeAndRoot env;
};

} // namespace

TEST_F(PreferencesFile, LivesInTheUsersPreferencesFolder)
{
    EXPECT_EQ(GetPrefsFile(), Folder() + "/Quorvel Server Preferences");
}

TEST_F(PreferencesFile, WithoutAFileEveryReadGivesItsDefaultAndTheUserIsNew)
{
    EXPECT_EQ(Preferences::Read(PICKUP_KEY, 1), 1);
    EXPECT_EQ(Preferences::Read(MIDI_OUT_DEVICE_KEY, -1), -1);
    EXPECT_EQ(Preferences::Read(WINDOW_X_KEY, -1), -1);
    EXPECT_TRUE(Preferences::IsNewUser());
}

TEST_F(PreferencesFile, ValuesAreReadAsTheirLineSays)
{
    Store("Pickup=2\nAccel=\nWindowX=  -40\nWindowY=12px\nFocusDevice=+3\nHUI=x\n"
          "ShowNotificationsFor=99999999999\nDisableLearn=7");
    // The reads pass 1 as the default and AutoFocus alone expects 1, so the 0 for Accel or HUI
    // must come from the line itself.
    struct Case {
        const char* key;
        int expected;
    } cases[] = {
        {PICKUP_KEY, 2},                         // the value as stored; only 1 counts as on
        {ACCEL_KEY, 0},                          // nothing after "=" is 0, not the default
        {WINDOW_X_KEY, -40},                     // leading blanks and a sign
        {WINDOW_Y_KEY, 12},                      // the number stops at the first other character
        {FOCUSDEVICE_KEY, 3},
        {HUI_KEY, 0},                            // no digits
        {SHOWNOTIFICATIONS_FOR_KEY, 2147483647}, // clamped, not overflowed
        {DISABLE_LEARN_KEY, 7},                  // a last line without a line feed
        {AUTOFOCUS_KEY, 1},                      // missing: the default
    };
    for (const Case& c : cases)
        EXPECT_EQ(Preferences::Read(c.key, 1), c.expected) << c.key;
    EXPECT_FALSE(Preferences::IsNewUser());
}

TEST_F(PreferencesFile, ChannelKeysDoNotMatchLongerChannelKeys)
{
    // The longer key comes first, so a search for the bare text MIDIChannel1 would stop at the
    // wrong line.
    Store("MIDIChannel11=1\nMIDIChannel1=0\n");
    EXPECT_EQ(Preferences::Read("MIDIChannel1", 5), 0);
    EXPECT_EQ(Preferences::Read("MIDIChannel11", 5), 1);
}

TEST_F(PreferencesFile, WritingReplacesJustThatLineAndAppendsNewKeys)
{
    Store("Pickup=1\nAccel=12\nAutoFocus=0\n");
    Preferences::Write(ACCEL_KEY, 3);
    EXPECT_EQ(Stored(), "Pickup=1\nAccel=3\nAutoFocus=0\n");
    Preferences::Write(HUI_KEY, 1);
    EXPECT_EQ(Stored(), "Pickup=1\nAccel=3\nAutoFocus=0\nHUI=1\n");
    Preferences::Write(PICKUP_KEY, -1);
    EXPECT_EQ(Stored(), "Pickup=-1\nAccel=3\nAutoFocus=0\nHUI=1\n");
}

// Overwriting just the first digit would give Accel=42; the line is replaced to its end and gains
// the line feed it lacked.
TEST_F(PreferencesFile, ALastLineWithoutLineFeedIsReplacedWhole)
{
    Store("Pickup=1\nAccel=12");
    Preferences::Write(ACCEL_KEY, 4);
    EXPECT_EQ(Stored(), "Pickup=1\nAccel=4\n");
}

// The first write has no file to start from and the second replaces one; neither may leave a
// second entry.
TEST_F(PreferencesFile, AWriteLeavesNoTemporaryFileBehind)
{
    Preferences::Write(PICKUP_KEY, 0);
    Preferences::Write(ACCEL_KEY, 2);
    EXPECT_EQ(Entries(), 1);
    EXPECT_EQ(Stored(), "Pickup=0\nAccel=2\n");
}

TEST_F(PreferencesFile, AFileThatCannotBeReplacedThrowsAndLeavesNothingBehind)
{
    // A folder in the file's place cannot be replaced by a rename, even by root.
    mkdir(Folder().c_str(), 0755);
    mkdir(GetPrefsFile().c_str(), 0755);
    try {
        Preferences::Write(PICKUP_KEY, 0);
        ADD_FAILURE() << "no error";
    } catch (const GeneralError& e) {
        EXPECT_EQ(std::string(e.what()), "unable to write file: " + GetPrefsFile() + " (Is a directory)");
    }
    // The one entry is the folder standing in the file's place.
    EXPECT_EQ(Entries(), 1) << "the temporary file is removed";
}

TEST_F(PreferencesFile, AFileBehindALinkIsWrittenWhereTheLinkLeadsAndStaysPrivate)
{
    const std::string kept = env.Folder().WriteFile("dotfiles/quorvel-prefs", "Pickup=1\nAccel=12\n");
    ASSERT_EQ(chmod(kept.c_str(), 0600), 0);
    mkdir((env.Home() + "/.config").c_str(), 0755);
    mkdir(Folder().c_str(), 0755);
    ASSERT_EQ(symlink(kept.c_str(), GetPrefsFile().c_str()), 0);
    EXPECT_EQ(Preferences::Read(ACCEL_KEY, 1), 12);
    // A rename onto the link would put a plain file in its place and leave the linked file stale,
    // so the write has to follow the link first.
    Preferences::Write(ACCEL_KEY, 3);
    struct stat st{};
    ASSERT_EQ(lstat(GetPrefsFile().c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "still the user's link";
    EXPECT_EQ(Testing::ReadFile(kept), "Pickup=1\nAccel=3\n");
    ASSERT_EQ(stat(kept.c_str(), &st), 0);
    // A newly created replacement has a mode of its own, so the 0600 has to be carried over.
    EXPECT_EQ(st.st_mode & 07777, 0600u) << "readable to nobody else";
    EXPECT_EQ(Entries(), 1);
}

// Settings the user has made stay on disk when the file cannot be read: the file is put
// aside under a name that says why, and never written over.
TEST_F(PreferencesFile, AFileThatCannotBeReadIsKeptAsideAndNeverWrittenOver)
{
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> make;
        const char* reason;  // told to the user with the path
    };
    // Opening a pipe for reading normally waits for a writer, so the last case would hang a reader
    // that did not check the kind of file first.
    const Case cases[] = {
        {"no permission", [](const std::string& path) { chmod(path.c_str(), 0); }, "Permission denied"},
        {"a folder", [](const std::string& path) { unlink(path.c_str()); mkdir(path.c_str(), 0755); },
         "Is a directory"},
        {"a pipe", [](const std::string& path) { unlink(path.c_str()); mkfifo(path.c_str(), 0600); },
         "not a regular file"},
    };
    // The superuser reads a file of mode 0 all the same, so the first case depends on permissions
    // being honoured until the test ends.
    const Testing::HonourFilePermissions asAUser;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // From the second round on, this overwrites the readable Accel=2 file left by the round
        // before.
        Store("Pickup=0\nAccel=7\n");
        c.make(GetPrefsFile());
        EXPECT_EQ(Preferences::Read(ACCEL_KEY, 1), 1) << "the default";
        try {
            Preferences::Write(ACCEL_KEY, 2);
            ADD_FAILURE() << "written";
        } catch (const GeneralError& e) {
            EXPECT_EQ(std::string(e.what()), "unable to write file: " + GetPrefsFile() + " (" + c.reason + ")");
        }
        const std::string aside = Preferences::KeepUnreadableFileAside();
        // n is raised before the name is put together, so the three rounds expect (unreadable),
        // (unreadable 2) and (unreadable 3).
        const std::string expected = GetPrefsFile() + (++n == 1 ? " (unreadable)" : " (unreadable " + std::to_string(n) + ")");
        EXPECT_EQ(aside, expected) << "an earlier one is never replaced";
        struct stat st{};
        EXPECT_EQ(lstat(aside.c_str(), &st), 0);
        EXPECT_NE(lstat(GetPrefsFile().c_str(), &st), 0) << "the name is free";
        Preferences::Write(ACCEL_KEY, 2);
        EXPECT_EQ(Stored(), "Accel=2\n");
        EXPECT_EQ(Preferences::KeepUnreadableFileAside(), "") << "the new file reads";
    }
    // Mode 0 went along with the move, so reading must be allowed again. The other two cases
    // deleted the stored text themselves, which leaves this file alone to compare.
    chmod((GetPrefsFile() + " (unreadable)").c_str(), 0600);
    EXPECT_EQ(Testing::ReadFile(GetPrefsFile() + " (unreadable)"), "Pickup=0\nAccel=7\n") << "all it held";
    EXPECT_FALSE(Preferences::IsNewUser()) << "the user had a file";
}

TEST_F(PreferencesFile, AMissingFileOrALinkToNothingIsNoUnreadableFile)
{
    EXPECT_EQ(Preferences::KeepUnreadableFileAside(), "");
    mkdir((env.Home() + "/.config").c_str(), 0755);
    mkdir(Folder().c_str(), 0755);
    // A link whose target is missing reads as no file, yet it must stay where it is: it is the one
    // entry counted below.
    ASSERT_EQ(symlink("elsewhere", GetPrefsFile().c_str()), 0);
    EXPECT_EQ(Preferences::KeepUnreadableFileAside(), "");
    EXPECT_EQ(Entries(), 1);
}

TEST_F(PreferencesFile, ANewUserStaysNewForTheWholeRun)
{
    // Asked before and after the write, to show that the answer holds for the run and does not
    // follow the disk.
    EXPECT_TRUE(Preferences::IsNewUser());
    Preferences::Write(PICKUP_KEY, 1);
    EXPECT_EQ(Preferences::Read(PICKUP_KEY, 0), 1);
    EXPECT_TRUE(Preferences::IsNewUser()) << "the file did not exist when the run began";
}

TEST_F(PreferencesFile, LoginItemsAreNotKept)
{
    // Setting is accepted without an error, yet the value read back stays false.
    Preferences::SetLaunchAtStartup(true, STARTUP_LAUNCH_KEY, "/Applications/QuorvelServer.app");
    EXPECT_FALSE(Preferences::GetLaunchAtStartup(STARTUP_LAUNCH_KEY));
}
