/*
 * Runs the file choosers and the message box without a display: a test scripts the user's reply,
 * calls the function, then takes the recorded requests to see what would have been shown. Replies
 * and records live in the Platform layer and outlast a single call, so tests clear them before
 * counting. The chooser tests use real files in a temporary folder, because the overwrite question
 * and the file list depend on what is there.
 */
#include "common/FileDialogs.h"
#include "common/MessageBox.h"
#include "midi/FileSystem.h"
#include "platform/ui/Alert.h"
#include "platform/ui/FileDialog.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

using Platform::FileDialogKind;
using Platform::FileDialogReply;

namespace {

class FileDialogsTest : public testing::Test {
protected:
    // Drops dialogs recorded by earlier tests, which would otherwise be counted by OnlyDialog.
    void SetUp() override { Platform::TakeRunFileDialogs(); }
    void TearDown() override
    {
        // Leave no scripted answer for the next test.
        while (Platform::RunFileDialog({}).accepted) {
        }
    }

    // Taking the record also empties it, so each call covers the dialogs since the last one. A
    // wrong count is reported with EXPECT because ASSERT cannot be used in a function that returns
    // a value; the empty case then avoids reading run[0].
    static Platform::FileDialogRequest OnlyDialog()
    {
        auto run = Platform::TakeRunFileDialogs();
        EXPECT_EQ(run.size(), 1u);
        return run.empty() ? Platform::FileDialogRequest{} : run[0];
    }

    // googletest builds a new fixture for each test, so each has a folder object of its own.
    Testing::TempFolder m_Dir;
};

} // namespace

TEST_F(FileDialogsTest, SavingForcesTheExtensionOntoTheTypedName)
{
    // A missing extension is added, a different one replaced and the right one not doubled: all
    // three end as "Piano.quorvel".
    for (const char* typed : {"Piano", "Piano.txt", "Piano.quorvel"}) {
        Platform::ScriptFileDialogReply({true, {m_Dir.Path()}, typed});
        std::string path = "/maps/Old.quorvel";
        ASSERT_TRUE(Choose(path, "Save Control Map", "quorvel", kChooseSaveFile)) << typed;
        EXPECT_EQ(path, m_Dir / "Piano.quorvel") << typed;
        const auto dialog = OnlyDialog();
        EXPECT_EQ(dialog.kind, FileDialogKind::SaveFile);
        EXPECT_EQ(dialog.title, "Save Control Map");
        // The dialog starts from the path passed in, which the choice then overwrites.
        EXPECT_EQ(dialog.startText, "/maps/Old.quorvel");
    }
}

TEST_F(FileDialogsTest, SavingOverAnExistingFileAsksFirstAndNoKeepsItsPath)
{
    m_Dir.WriteFile("Piano.quorvel", "mine");
    // Writing a file inside it makes "Drums.quorvel" a folder.
    m_Dir.WriteFile("Drums.quorvel/x", "");
    struct Case {
        const char* typed;
        bool asked;
        Platform::AlertResponse answer;  // No is the button Return chooses
        bool chosen;
    } cases[] = {
        {"Piano", true, Platform::AlertResponse::Default, false},
        {"Piano.txt", true, Platform::AlertResponse::Alternate, true},
        {"Organ", false, {}, true},
        {"Drums", false, {}, true},  // a folder is not replaced: its save fails instead
    };
    for (const Case& c : cases) {
        // Alerts are counted per row, so those left from before must go first.
        Platform::TakeShownAlerts();
        Platform::ScriptFileDialogReply({true, {m_Dir.Path()}, c.typed});
        if (c.asked)
            Platform::ScriptAlertResponse(c.answer);
        // A refused replacement must leave this text alone, which shows that path is written only
        // once the choice is final.
        std::string path = "unchanged";
        EXPECT_EQ(Choose(path, "Save Control Map", "quorvel", kChooseSaveFile), c.chosen) << c.typed;
        const std::vector<Platform::AlertRequest> alerts = Platform::TakeShownAlerts();
        ASSERT_EQ(alerts.size(), c.asked ? 1u : 0u) << c.typed;
        if (c.asked) {
            EXPECT_EQ(alerts[0].title, "Quorvel");
            EXPECT_EQ(alerts[0].message, "A file named \"Piano.quorvel\" already exists in \"" + m_Dir.Path() +
                                             "\".  Do you want to replace it?");
            EXPECT_EQ(alerts[0].defaultButton, "No");
            EXPECT_EQ(alerts[0].alternateButton, "Yes");
            EXPECT_EQ(alerts[0].unattended, Platform::AlertResponse::Default) << "nobody to ask: nothing replaced";
        }
        // Rebuilds the expected name: "Piano.txt" is cut to "Piano", while "Organ" has no dot, so
        // find gives npos and substr keeps it whole.
        const std::string name = std::string(c.typed).substr(0, std::string(c.typed).find('.'));
        EXPECT_EQ(path, c.chosen ? m_Dir / (name + ".quorvel") : "unchanged") << c.typed;
        // Besides checking that one dialog ran, this empties the record for the next row.
        OnlyDialog();
    }
    EXPECT_EQ(File::Read(m_Dir / "Piano.quorvel", false).text, "mine") << "asking writes nothing";
}

TEST_F(FileDialogsTest, OpeningListsFoldersAndMatchingExtensionsOnly)
{
    // The entries cover both sides of the rule: upper case still matches, ".bak" is the extension
    // that counts in "c.quorvel.bak", a bare "quorvel" has none, and "sub.d" is listed because it
    // is a folder.
    m_Dir.WriteFile("a.quorvel", "");
    m_Dir.WriteFile("B.QUORVEL", "");
    m_Dir.WriteFile("c.quorvel.bak", "");
    m_Dir.WriteFile("d.txt", "");
    m_Dir.WriteFile("quorvel", "");
    m_Dir.WriteFile("sub.d/x", "");
    Platform::ScriptFileDialogReply({true, {m_Dir / "B.QUORVEL"}, ""});
    std::string path;
    ASSERT_TRUE(ChooseFile(nullptr, path, "Select a Control Map file for Synth...", "quorvel", "Control Map", true, false));
    EXPECT_EQ(path, m_Dir / "B.QUORVEL");
    const auto dialog = OnlyDialog();
    EXPECT_EQ(dialog.kind, FileDialogKind::ChooseFile);
    EXPECT_EQ(dialog.title, "Select a Control Map file for Synth...");
    // The expected order is by byte value, so "B.QUORVEL" comes before "a.quorvel".
    EXPECT_EQ(Platform::ListedEntries(dialog, m_Dir.Path()),
              (std::vector<std::string>{m_Dir / "B.QUORVEL", m_Dir / "a.quorvel", m_Dir / "sub.d"}));
}

TEST_F(FileDialogsTest, ChoosingAFolder)
{
    Platform::ScriptFileDialogReply({true, {m_Dir.Path()}, ""});
    std::string path;
    ASSERT_TRUE(Choose(path, "Choose a folder", "", kChooseFolder));
    EXPECT_EQ(path, m_Dir.Path());
    const auto dialog = OnlyDialog();
    EXPECT_EQ(dialog.kind, FileDialogKind::ChooseFolder);
    EXPECT_FALSE(dialog.filter);
}

TEST_F(FileDialogsTest, NothingChosenLeavesThePath)
{
    // Accepted replies can still fail: one with no item, one whose path is 1025 bytes long, and a
    // save without a typed name. The unscripted row stands for a dialog that nobody answers.
    struct Case {
        const char* what;
        int mode;
        bool scripted;
        FileDialogReply reply;
    } cases[] = {
        {"cancelled", kChooseOpenFile, true, {false, {}, ""}},
        {"nobody answers", kChooseSaveFile, false, {}},
        {"no item", kChooseOpenFile, true, {true, {}, ""}},
        {"a path too long", kChooseOpenFile, true, {true, {"/" + std::string(1024, 'x')}, ""}},
        {"no typed name", kChooseSaveFile, true, {true, {"/maps"}, ""}},
    };
    for (const auto& c : cases) {
        if (c.scripted)
            Platform::ScriptFileDialogReply(c.reply);
        std::string path = "unchanged";
        EXPECT_FALSE(Choose(path, "t", "quorvel", c.mode)) << c.what;
        EXPECT_EQ(path, "unchanged") << c.what;
    }
    std::string path;
    // Mode 3 is none of the known modes. The five dialogs counted next are one for each row above,
    // so this call added none.
    EXPECT_FALSE(Choose(path, "t", "quorvel", 3));
    EXPECT_EQ(Platform::TakeRunFileDialogs().size(), 5u) << "an unknown mode shows nothing";
}

TEST(FileExtensionFilter, ComparesTheLowerCasedExtensionExactly)
{
    EXPECT_TRUE(FileExtensionFilter("/m/a.quorvel", false, "quorvel"));
    EXPECT_TRUE(FileExtensionFilter("/m/a.QuorVel", false, "quorvel"));
    EXPECT_FALSE(FileExtensionFilter("/m/a.quorvel.bak", false, "quorvel"));
    EXPECT_FALSE(FileExtensionFilter("/m/quorvel", false, "quorvel"));
    // An empty path is refused even though its missing extension equals the empty one asked for.
    EXPECT_FALSE(FileExtensionFilter("", false, ""));
    EXPECT_TRUE(FileExtensionFilter("/m/folder", true, "quorvel"));
}

TEST(MessageBox, ButtonSetsAndAnswers)
{
    using Platform::AlertResponse;
    // The result follows the button's meaning, not its position: OK and Yes give 1, No gives 0,
    // and Cancel gives 0 beside OK but 2 beside Yes and No. Adding 0x100 to 0x20 puts No first, so
    // the Alternate answer to 0x120 is Yes and gives 1. Adding 0x200 turns the unanswered result
    // from 0 into 1, with either button order.
    struct Case {
        unsigned flags;
        bool scripted;
        AlertResponse answer;
        const char* buttons[3];
        int result;
    } cases[] = {
        {0, false, {}, {"OK", "", ""}, 1},
        {0x24, true, AlertResponse::Alternate, {"Yes", "No", ""}, 0},
        {0x10, true, AlertResponse::Alternate, {"OK", "Cancel", ""}, 0},
        {0x40, true, AlertResponse::Other, {"Yes", "No", "Cancel"}, 2},
        {0x40, true, AlertResponse::Default, {"Yes", "No", "Cancel"}, 1},
        {0x80, true, AlertResponse::Other, {"OK", "", ""}, 1},  // no such button: the default
        {0x120, false, {}, {"No", "Yes", ""}, 0},               // unanswered: "No"
        {0x120, true, AlertResponse::Alternate, {"No", "Yes", ""}, 1},
        // Unanswered (no display), a question changes nothing.
        {0x20, false, {}, {"Yes", "No", ""}, 0},
        {0x10, false, {}, {"OK", "Cancel", ""}, 0},
        {0x40, false, {}, {"Yes", "No", "Cancel"}, 2},
        // Unless it lets a phone on this machine in.
        {0x220, false, {}, {"Yes", "No", ""}, 1},
        {0x320, false, {}, {"No", "Yes", ""}, 1},
    };
    Platform::TakeShownAlerts();
    for (const auto& c : cases) {
        if (c.scripted)
            Platform::ScriptAlertResponse(c.answer);
        EXPECT_EQ(ShowMessageBox(nullptr, "Really?", "Quorvel", c.flags), c.result) << std::hex << c.flags;
        const auto shown = Platform::TakeShownAlerts();
        // Exactly one alert per call, also where no answer was scripted.
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].title, "Quorvel");
        EXPECT_EQ(shown[0].message, "Really?");
        EXPECT_EQ(shown[0].defaultButton, c.buttons[0]) << std::hex << c.flags;
        EXPECT_EQ(shown[0].alternateButton, c.buttons[1]) << std::hex << c.flags;
        EXPECT_EQ(shown[0].otherButton, c.buttons[2]) << std::hex << c.flags;
    }
}

TEST(MessageBox, WritesOneLineToStandardError)
{
    testing::internal::CaptureStderr();
    ShowMessageBox(nullptr, "Quorvel requires Mac OS X 10.4\nor later.", "Quorvel", 0);
    // The line break inside the message becomes a space, which keeps the output to one line.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Quorvel: Quorvel requires Mac OS X 10.4 or later.\n");
    // Removes the alert this test caused, so that it is not counted later.
    Platform::TakeShownAlerts();
}

TEST(MessageBox, TheRecordOfAnsweredBoxesKeepsTheLatestOnly)
{
    Platform::TakeShownAlerts();
    // Keeps a thousand lines out of the test output; the capture lasts until GetCapturedStderr is
    // called.
    testing::internal::CaptureStderr();
    for (int i = 0; i < 1000; ++i)
        ShowMessageBox(nullptr, "Box " + std::to_string(i), "Quorvel", 0);
    testing::internal::GetCapturedStderr();
    const auto shown = Platform::TakeShownAlerts();
    // Of 1000 boxes the last 64 remain, oldest first: 1000 - 64 = 936, so "Box 936" to "Box 999".
    ASSERT_EQ(shown.size(), 64u);
    EXPECT_EQ(shown.back().message, "Box 999");
    EXPECT_EQ(shown.front().message, "Box 936");
}
