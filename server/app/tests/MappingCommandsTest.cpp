// The mapping commands of the application menu: each reaches the map that the view
// shows when the server thread's next tick carries it out; the file commands ask for the
// file first, and a map made for another client is loaded only when the user agrees.
#include "server/app/tests/ListedUnits.h"

#include "common/Folders.h"
#include "midi/FileSystem.h"
#include "platform/ui/Alert.h"
#include "platform/ui/EventLoop.h"
#include "platform/ui/FileDialog.h"
#include "server/app/QuorvelAppImpl.h"
#include "server/view/ViewWindow.h"
#include "testing/FilePermissions.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

using MapTest::Client;
using MenuTest::ListedUnits;
using MenuTest::UnitSpec;

namespace {

QuorvelAppImpl& App()
{
    return MapTest::App();
}

Client::Setup Named(const std::string& name, Quorvel::GUID type)
{
    Client::Setup setup;
    setup.name = name;
    setup.typeName = "VSTi";
    setup.type = type;
    return setup;
}

// A control counts as mapped when its parameter index is 0 or more; a negative index means that it
// drives nothing.
int MappedControls(const Mapping& map)
{
    int mapped = 0;
    for (int i = 0; i < map.GetNumControls(); ++i)
        if (map.GetControl(i).GetParamIndex() >= 0)
            ++mapped;
    return mapped;
}

// The reply holds the folder and the typed name apart. For the name "Piano" the application itself
// adds the extension and writes "Piano.quorvel" in that folder.
Platform::FileDialogReply Saving(const std::string& folder, const std::string& name)
{
    return {true, {folder}, name};
}

// The main thread's loop once: what the server thread posted for it to show.
void RunMainThreadOnce()
{
    // The quit is requested before the loop is entered, so that the run comes back to the test
    // instead of waiting for more events.
    Platform::QuitApplicationEventLoop();
    Platform::RunApplicationEventLoop();
}

Platform::FileDialogReply Opening(const std::string& path)
{
    return {true, {path}, ""};
}

// The synth's map on the one device, shown in the view as the "Edit Mapping" menu opens it.
class MappingCommands : public ::testing::Test {
protected:
    MappingCommands()
    {
        // Dialogs and alerts are recorded for the whole process. Taking them here drops what an
        // earlier test left, so the counts in a test are its own.
        Platform::TakeRunFileDialogs();
        Platform::TakeShownAlerts();
        // This only posts the request; the tick after it puts the map in the view. Without that
        // tick the commands under test would find no map.
        App().EditMappingForDevice(synth.id, 0, true);
        Tick();
    }
    ~MappingCommands() override
    {
        // Runs before the members are destroyed, so the view lets go of the map's interface while
        // the device and client behind it still exist.
        App().GetViewWindow().SetControlsView(nullptr);
        Platform::TakeRunFileDialogs();
        Platform::TakeShownAlerts();
    }

    // The server thread's next tick.
    static void Tick() { App().GetViewWindow().ServerThreadUpdate(5); }
    // Looked up anew on each call, for the synth on device 0. The other client has a map of its
    // own on the same device.
    Mapping& Map() const { return *units.Device(0).GetMapping(synth.get()); }
    MappingInterface& Shown() const { return *Map().GetInterface(); }

    // The two clients differ in name and in type GUID, so a map saved for one of them is foreign
    // to the other.
    Client synth{Named("Synth", Quorvel::GUID(0x5A5A5A5A, 1, 2, 3))};
    Client other{Named("Other", Quorvel::GUID(0x0B0B0B0B, 4, 5, 6))};
    ListedUnits units{{UnitSpec{"Unit 1"}}};
    Testing::TempFolder files;
};

TEST_F(MappingCommands, PagesAreAddedPagedThroughAndRemoved)
{
    ASSERT_EQ(App().GetViewWindow().GetViewingDevice(), &units.Device(0));
    // The starting count is read and not assumed; the checks are relative to it. Each command gets
    // a tick of its own, so a failure points to one command.
    const int pages = Map().GetNumPages();
    App().OnAddPage();
    Tick();
    EXPECT_EQ(Map().GetNumPages(), pages + 1);
    App().OnPageDown();
    Tick();
    EXPECT_EQ(Shown().GetPage(), 1);
    App().OnPageUp();
    Tick();
    EXPECT_EQ(Shown().GetPage(), 0);
    App().OnRemovePage();
    Tick();
    EXPECT_EQ(Map().GetNumPages(), pages);
}

TEST_F(MappingCommands, ClearAllEmptiesTheMapAndRevertBringsBackTheClientsLayout)
{
    const int laidOut = MappedControls(Map());
    // With nothing laid out at the start, both the clearing and the reverting would pass without
    // doing anything.
    ASSERT_GT(laidOut, 0);
    App().OnClearAll();
    EXPECT_EQ(MappedControls(Map()), laidOut) << "nothing changes before the server thread's tick";
    Tick();
    EXPECT_EQ(MappedControls(Map()), 0);
    App().OnRevertToClient();
    Tick();
    EXPECT_EQ(MappedControls(Map()), laidOut);
}

TEST_F(MappingCommands, SetAsDefaultWritesTheClientsDefaultMap)
{
    // The map is asked for its own path, so the test does not repeat the naming rule. The file
    // must be absent first, or its presence afterwards would prove nothing.
    const std::string path = Map().GetDeviceFilename(GetUserQuorvelDir(), Map().DefaultMappingName(), true, false);
    ASSERT_FALSE(std::filesystem::exists(path));
    App().OnSetAsDefault();
    Tick();
    EXPECT_TRUE(std::filesystem::exists(path)) << path;
}

TEST_F(MappingCommands, SaveAsAsksForTheFileAndSaveThenKeepsToIt)
{
    // The reply has to be scripted before the command, because the dialog runs inside
    // OnSaveMappingAs and not in the tick. Only the writing of the file waits for the tick.
    Platform::ScriptFileDialogReply(Saving(files.Path(), "Piano"));
    App().OnSaveMappingAs();
    const std::vector<Platform::FileDialogRequest> asked = Platform::TakeRunFileDialogs();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, Platform::FileDialogKind::SaveFile);
    EXPECT_EQ(asked[0].title, "Save the Control Map file for Synth.");
    Tick();
    // A failed save would be reported by work posted to the main thread. The loop must run before
    // the empty list of alerts means anything.
    RunMainThreadOnce();
    EXPECT_TRUE(Platform::TakeShownAlerts().empty()) << "a new file: nothing to ask or tell";
    const std::string saved = files / "Piano.quorvel";
    ASSERT_TRUE(std::filesystem::exists(saved));
    EXPECT_EQ(Shown().GetFilename(), saved);

    // With the file gone, finding it again after the tick shows that the plain save wrote to the
    // remembered path.
    std::filesystem::remove(saved);
    App().OnSaveMapping();
    EXPECT_TRUE(Platform::TakeRunFileDialogs().empty()) << "the map has its file";
    Tick();
    EXPECT_TRUE(std::filesystem::exists(saved));
}

TEST_F(MappingCommands, SaveAsOverAnExistingMapReplacesItOnlyAfterTheUserSaysYes)
{
    const std::string existing = files.WriteFile("Piano.quorvel", "the user's own map");
    Platform::ScriptFileDialogReply(Saving(files.Path(), "Piano"));
    // In this question the default button is the refusal. The question about another client's map
    // has it the other way round, with "Yes" as the default.
    Platform::ScriptAlertResponse(Platform::AlertResponse::Default);  // "No"
    App().OnSaveMappingAs();
    // The question is already on record before the tick, so it was asked within the command; a
    // refusal leaves the tick nothing to write.
    ASSERT_EQ(Platform::TakeShownAlerts().size(), 1u);
    Tick();
    EXPECT_EQ(File::Read(existing, false).text, "the user's own map");
    EXPECT_EQ(Shown().GetFilename(), "") << "nothing saved, nothing remembered";

    Platform::ScriptFileDialogReply(Saving(files.Path(), "Piano"));
    Platform::ScriptAlertResponse(Platform::AlertResponse::Alternate);  // "Yes"
    App().OnSaveMappingAs();
    ASSERT_EQ(Platform::TakeShownAlerts().size(), 1u);
    Tick();
    // The test compares against the old text only, since what matters is that the user's content
    // was replaced after the "Yes".
    EXPECT_NE(File::Read(existing, false).text, "the user's own map");
    EXPECT_EQ(Shown().GetFilename(), existing);
}

TEST_F(MappingCommands, ASaveThatWritesNothingTellsTheUserWhy)
{
    const std::string readOnly = files / "read-only";
    std::filesystem::create_directories(readOnly);
    ASSERT_EQ(chmod(readOnly.c_str(), 0555), 0);
    // Both failures come from the file system: a folder without write permission, and a name of
    // 300 characters plus the 8 of ".quorvel", which is beyond the 255 bytes that common file
    // systems allow for one name.
    const struct {
        std::string folder, name, reason;
    } cases[] = {
        {readOnly, "Piano", "Permission denied"},
        {files.Path(), std::string(300, 'P'), "File name too long"},
    };
    for (const auto& c : cases) {
        Platform::ScriptFileDialogReply(Saving(c.folder, c.name));
        App().OnSaveMappingAs();
        {
            // A process running as root would write into a 0555 folder regardless, so the guard is
            // in force for the tick that writes. Its scope ends before the alert is fetched.
            const Testing::HonourFilePermissions asAUser;
            Tick();
        }
        // The write fails during the server thread's tick, and the alert is shown only when the
        // main thread runs what was posted to it.
        RunMainThreadOnce();
        const std::string path = c.folder + "/" + c.name + ".quorvel";
        const std::vector<Platform::AlertRequest> alerts = Platform::TakeShownAlerts();
        ASSERT_EQ(alerts.size(), 1u) << c.reason;
        EXPECT_EQ(alerts[0].title, "Quorvel");
        EXPECT_EQ(alerts[0].message, "Quorvel was unable to carry out your request.\n\nThe error was: unable to write "
                                     "control map file: " + path + " (" + c.reason +
                                         ")\n\nSorry for the inconvenience!");
        // The overload with an error code is needed for the overlong name: looking up such a path
        // is itself an error, and the plain overload would throw.
        std::error_code unused;
        EXPECT_FALSE(std::filesystem::exists(path, unused));
    }
    EXPECT_TRUE(std::filesystem::is_empty(readOnly)) << "no half-written file is left";
}

TEST_F(MappingCommands, SaveWithoutAFileAsksForOneAndACancelSavesNothing)
{
    ASSERT_EQ(Shown().GetFilename(), "");
    // No reply was scripted for this dialog, which counts as the user cancelling it.
    App().OnSaveMapping();
    EXPECT_EQ(Platform::TakeRunFileDialogs().size(), 1u);
    Tick();
    EXPECT_EQ(Shown().GetFilename(), "");
}

TEST_F(MappingCommands, AMapOfThisClientLoadsWithoutAQuestion)
{
    const std::string path = files / "Synth.quorvel";
    ASSERT_TRUE(Map().Save(path, false));
    // Clearing the map after saving it means that controls found mapped at the end can only have
    // come from the file.
    App().OnClearAll();
    Tick();

    Platform::ScriptFileDialogReply(Opening(path));
    App().OnLoadMapping();
    const std::vector<Platform::FileDialogRequest> asked = Platform::TakeRunFileDialogs();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, Platform::FileDialogKind::ChooseFile);
    EXPECT_EQ(asked[0].title, "Select a Control Map file for Synth...");
    // No alert at this point shows that the client check passed, as that question would have been
    // asked within the command.
    EXPECT_TRUE(Platform::TakeShownAlerts().empty());
    Tick();
    EXPECT_GT(MappedControls(Map()), 0);
    EXPECT_EQ(Shown().GetFilename(), path);
}

TEST_F(MappingCommands, AMapOfAnotherClientLoadsOnlyAfterTheUserSaysYes)
{
    const std::string path = files / "Other.quorvel";
    // The file comes from the other client's map on the same device, so it is a valid control map
    // and differs only in whom it was made for.
    ASSERT_TRUE(units.Device(0).GetMapping(other.get())->Save(path, false));
    App().OnClearAll();
    Tick();

    Platform::ScriptFileDialogReply(Opening(path));
    // The alternate button is "No" here, as the checks on the button titles below confirm.
    Platform::ScriptAlertResponse(Platform::AlertResponse::Alternate);
    App().OnLoadMapping();
    std::vector<Platform::AlertRequest> alerts = Platform::TakeShownAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, "Quorvel");
    EXPECT_EQ(alerts[0].message, "This Control Map was not made for this client.  Do you want to load it anyway?");
    EXPECT_EQ(alerts[0].defaultButton, "Yes");
    EXPECT_EQ(alerts[0].alternateButton, "No");
    Tick();
    // The map was cleared before the load, so a count of 0 means that the refused file was not
    // applied.
    EXPECT_EQ(MappedControls(Map()), 0) << "the user said no";

    Platform::ScriptFileDialogReply(Opening(path));
    Platform::ScriptAlertResponse(Platform::AlertResponse::Default);
    App().OnLoadMapping();
    EXPECT_EQ(Platform::TakeShownAlerts().size(), 1u);
    Tick();
    EXPECT_GT(MappedControls(Map()), 0);
}

TEST_F(MappingCommands, AFileThatIsNoControlMapIsRefusedWithItsError)
{
    // The text is well-formed XML with a foreign root element, so the refusal concerns the content
    // and not a missing or unreadable file.
    const std::string path = files.WriteFile("Broken.quorvel", "<NotAMap/>");
    App().OnClearAll();
    Tick();
    Platform::ScriptFileDialogReply(Opening(path));
    App().OnLoadMapping();
    const std::vector<Platform::AlertRequest> alerts = Platform::TakeShownAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    // rfind with position 0 can match only at the very start, so a result of 0 means that the
    // message begins with this text. The wording of the error itself is left open, except that it
    // must contain the path.
    EXPECT_EQ(alerts[0].message.rfind("Quorvel was unable to carry out your request.\n\nThe error was: ", 0), 0u);
    EXPECT_NE(alerts[0].message.find(path), std::string::npos) << alerts[0].message;
    Tick();
    EXPECT_EQ(MappedControls(Map()), 0);
}

TEST_F(MappingCommands, APageWhoseMapWentWithItsClientIsDropped)
{
    {
        // This client lives only to the end of the block. Its map goes with it while the view
        // still shows that map's page.
        Client gone(Named("Gone", Quorvel::GUID(0x0C0C0C0C, 7, 8, 9)));
        // Shown but not the device's current interface, so nothing takes the page down.
        App().GetViewWindow().SetControlsView(units.Device(0).GetMapping(gone.get())->GetInterface());
        ASSERT_EQ(App().GetViewWindow().GetShownMapping()->clientName, "Gone");
    }
    // Given while the view's page belongs to a map that no longer exists. The tick must notice
    // this and drop the page, not follow it to the old map.
    App().OnClearAll();
    Tick();
    EXPECT_EQ(App().GetViewWindow().GetViewingDevice(), nullptr);
    EXPECT_FALSE(App().GetViewWindow().GetShownMapping());
    EXPECT_GT(MappedControls(Map()), 0) << "the command found no page";
}

TEST_F(MappingCommands, WithoutAMapInTheViewNothingIsAskedOrChanged)
{
    App().GetViewWindow().SetControlsView(nullptr);
    const int laidOut = MappedControls(Map());
    App().OnSaveMapping();
    App().OnSaveMappingAs();
    App().OnLoadMapping();
    EXPECT_TRUE(Platform::TakeRunFileDialogs().empty());
    App().OnClearAll();
    App().OnAddPage();
    // Read after the commands but before the tick. Commands take effect only in the tick, so this
    // is still the old count, and a page added by the tick would show up.
    const int pages = Map().GetNumPages();
    Tick();
    EXPECT_EQ(MappedControls(Map()), laidOut);
    EXPECT_EQ(Map().GetNumPages(), pages);
}

} // namespace
