// Control maps of the test device: type, pages, swaps, learn and its notifications,
// the device's default layout, the search for default and instance maps, presets and
// the keyboard settings.
#include "common/Folders.h"
#include "midi/FileSystem.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Alert.h"
#include "platform/ui/EventLoop.h"
#include "server/app/QuorvelAppImpl.h"
#include "server/maps/tests/MapTestSupport.h"
#include "server/protocol/Messages.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace MapTest;

namespace {

// What a position drives: "<index>:<parameter> <name>" for every bound or named control.
std::string Layout(const Mapping& map)
{
    std::string text;
    // An entry needs a parameter or a name. A bound control without a name still shows, and so
    // does a named one without a parameter, which would read "6:-1 Mine". A cleared position has
    // neither and drops out.
    for (int i = 0; i < map.GetNumControls(); ++i) {
        const Control& control = map.GetControl(i);
        if (control.GetParamIndex() < 0 && control.GetName()[0] == '\0')
            continue;
        text += (text.empty() ? "" : ", ") + std::to_string(i) + ":" + std::to_string(control.GetParamIndex()) + " " +
                control.GetName();
    }
    return text;
}

// A control map file holding one named control at position 0.
std::string MapFile(const std::string& name)
{
    // The name goes into two attributes without escaping, so callers must pass text free of
    // quotes, ampersands and angle brackets. The id is the parameter the control drives:
    // MapFile("Cutoff") loads as "0:0 Cutoff" in Layout.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<QuorvelFile>\n"
           "    <Group name=\"Controls\">\n        <Group name=\"Page 1 Encoders\">\n"
           "            <Param name=\"" +
           name + "\" shortName=\"" + name +
           "\" id=\"0\" />\n        </Group>\n    </Group>\n</QuorvelFile>\n";
}

void WriteFile(const std::string& path, const std::string& text)
{
    // The maps' folders may not exist yet in the temporary home and system root, so the parent
    // folder is made first.
    MakeDirectory(GetDirectory(path));
    File::Write file(path);
    file.Put(text);
    file.Close();
}

// --- Type ---------------------------------------------------------------------------------

struct TypeCase {
    const char* typeName;
    eMappingType type;
};

class DefaultType : public ::testing::TestWithParam<TypeCase> {};

// The cases show that case is ignored ("vst effect" is an effect like "VST") and that the
// instrument reading wins over the shorter word: "VSTi" contains "VST" yet gives MAPPING_INST. A
// name without a known word, or an empty one, falls back to MAPPING_USER.
TEST_P(DefaultType, FollowsTheWordsOfTheClientsTypeName)
{
    Client::Setup setup;
    setup.typeName = GetParam().typeName;
    // The client is declared before the rig here and in the tests below. Locals are destroyed in
    // reverse order, so the rig closes its device, and with it the maps that refer to the client,
    // before the client leaves the server.
    Client client(setup);
    Rig rig;
    EXPECT_EQ(rig.MapOf(client).GetDefaultType(), GetParam().type) << GetParam().typeName;
}

INSTANTIATE_TEST_SUITE_P(Cases, DefaultType,
                         ::testing::Values(TypeCase{"VSTi", MAPPING_INST}, TypeCase{"vst effect", MAPPING_FX},
                                           TypeCase{"VST", MAPPING_FX}, TypeCase{"Mixer", MAPPING_MIXER},
                                           TypeCase{"Audio Unit Instrument", MAPPING_INST},
                                           TypeCase{"Bass", MAPPING_FX}, TypeCase{"Omnio", MAPPING_FX},
                                           TypeCase{"Plain", MAPPING_USER}, TypeCase{"", MAPPING_USER}));

TEST(Mapping, AnInstrumentMapTellsTheKeyboardItsDefaultsAtOnce)
{
    Client::Setup setup;
    setup.typeName = "VSTi";
    Client client(setup);
    Rig rig;
    TestDevice& device = rig.Open();
    // This is the order of the calls to the device, while Keyboard lists channel, octave,
    // transpose, aftertouch, curve. Transpose is stored with an offset of 11, so the device is
    // told 0 where the map holds 11.
    const std::vector<std::string> expected = {"channel 0", "transpose 0", "aftertouch 1", "curve 3", "octave 4"};
    // The next check reads five entries from the start of the trace, so a shorter trace must end
    // the test here. Entries after the fifth are left unchecked.
    ASSERT_GE(device.trace.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(device.trace.begin(), device.trace.begin() + 5), expected);
    const Keyboard stored = device.GetMapping(client.get())->GetKeyboard();
    EXPECT_EQ(stored, (Keyboard{0, 4, 11, 1, 3}));
}

// --- Pages, swaps and clearing ---------------------------------------------------------------

TEST(Mapping, PagesAreWholeAndTheLastOneStays)
{
    Client client;
    Rig rig;
    Mapping& map = rig.MapOf(client);
    EXPECT_EQ(map.GetPageSize(), 10);
    EXPECT_EQ(map.GetNumPages(), 1);
    map.RemovePage();
    EXPECT_EQ(map.GetNumPages(), 1) << "a map keeps one page";

    // Three pages of ten positions now exist. Position 15 lies on the second page and 25 on the
    // third, so parameters 1 and 2 each drive a second control besides their encoder.
    map.AddPage();
    map.AddPage();
    map.QuorvelControl(Control(map), 15, 1, false, false);
    map.QuorvelControl(Control(map), 25, 2, false, false);
    // Pages count from zero, so 2 is the third page. RemovePage takes out the page shown: position
    // 25 goes with it, 15 stays where it was, and the view falls back to page 1.
    rig.InterfaceOf(client).SetPage(2);
    map.RemovePage();
    EXPECT_EQ(map.GetNumPages(), 2);
    EXPECT_EQ(rig.InterfaceOf(client).GetPage(), 1) << "the previous page is shown";
    EXPECT_EQ(Layout(map), "0:0 Param 0, 1:1 Param 1, 2:2 Param 2, 3:3 Param 3, 15:1 Param 1");
    EXPECT_TRUE(map.GetMappedIDs(2).size() == 1 && map.GetMappedIDs(2)[0] == 2) << "mapped ids rebuilt";

    // Position 35 falls on page index 3 (35 / 10), so four pages are needed and the map grows from
    // 20 controls to 40.
    map.EnsurePagesForIndex(35);
    EXPECT_EQ(map.GetNumControls(), 40);
}

TEST(Mapping, SwapsExchangeTwoValidPositionsAndTellTheUser)
{
    Client client;
    Rig rig;
    Mapping& map = rig.MapOf(client);
    ASSERT_EQ(Layout(map), "0:0 Param 0, 1:1 Param 1, 2:2 Param 2, 3:3 Param 3");
    // Making the map may have raised notifications of its own. They are dropped, so that the empty
    // result below speaks for the three refused swaps.
    TakeNotifications();
    // These swaps are refused: a position with itself, position 10 when the single page ends at 9,
    // and a negative position.
    map.SwapControls(3, 3);
    map.SwapControls(1, 10);
    map.SwapControls(-1, 1);
    EXPECT_TRUE(TakeNotifications().empty());

    // A custom range marks the control, so the checks after the swap show that range, step and the
    // overridden flag travel to position 5 along with the parameter.
    map.GetControl(1).SetLimits(80, 20, 5);
    map.SwapControls(1, 5);
    EXPECT_EQ(Layout(map), "0:0 Param 0, 2:2 Param 2, 3:3 Param 3, 5:1 Param 1");
    EXPECT_FLOAT_EQ(map.GetControl(5).GetHigh(), 80.0f);
    EXPECT_FLOAT_EQ(map.GetControl(5).GetStep(), 5.0f);
    EXPECT_TRUE(map.GetControl(5).RangeOverridden());
    EXPECT_EQ(map.GetMappedIDs(1), std::vector<int>{5});
    // A swap raises one notification per position, the first position first. Position 1 received
    // the unbound control from 5, so its name is empty and two spaces follow the bar. Positions 4
    // to 7 are the buttons, which makes 5 "Button 2".
    const std::vector<std::string> expected = {
        "Unit 1 |  assigned to Encoder 2, Page 1 | Learn Mode now OFF | 327,-1,Open the mapping editor," +
            std::to_string(client.id),
        "Unit 1 | Param 1 assigned to Button 2, Page 1 | Learn Mode now OFF | 327,-1,Open the mapping editor," +
            std::to_string(client.id)};
    EXPECT_EQ(TakeNotifications(), expected);
}

TEST(Mapping, ClearingRemovesTheInstancesSavedMapSoItDoesNotComeBack)
{
    const Quorvel::GUID instance("{ABCDEF01-2345-6789-ABCD-EF0123456789}");
    Client client;
    client.SetInstance(instance);
    Rig rig;
    rig.Open();
    rig.CloseDevice();
    const std::string saved = GetUserQuorvelInstanceDir() + "/Unit 1/{ABCDEF01-2345-6789-ABCD-EF0123456789}.quorvel";
    ASSERT_TRUE(FileExists(saved)) << "a named map is saved for its instance";

    Mapping& map = rig.MapOf(client);
    EXPECT_EQ(Layout(map), "0:0 Param 0, 1:1 Param 1, 2:2 Param 2, 3:3 Param 3") << "loaded back";
    map.ClearAll();
    EXPECT_EQ(Layout(map), "");
    EXPECT_FALSE(FileExists(saved));
    // If closing wrote the cleared map, the next map of this instance would load it and come up
    // empty. The last check therefore expects the device's layout instead.
    rig.CloseDevice();
    EXPECT_FALSE(FileExists(saved)) << "an empty map writes no file";
    EXPECT_EQ(Layout(rig.MapOf(client)), "0:0 Param 0, 1:1 Param 1, 2:2 Param 2, 3:3 Param 3")
        << "the device's layout again";
}

TEST(Mapping, NamesOfEveryKindAreSavedForTheInstanceAndLoadBackAsText)
{
    const Quorvel::GUID instance("{ABCDEF01-2345-6789-ABCD-EF0123456789}");
    Client client;
    client.SetInstance(instance);
    const std::string japanese = "\xE9\x9F\xB3\xE9\x87\x8F\xE9\x9F\xB3\xE8\x89\xB2\xE5\x91\xA8\xE6\xB3\xA2"
                                 "\xE6\x95\xB0\xE5\xB8\xAF\xE5\x9F\x9F\xE5\xB9\x85\xE6\x8E\xA8\xE7\xA7\xBB";  // 12 characters
    // The names are set before the rig opens, so the map finds them when it is made. 31 letters
    // and a two-byte é make 33 bytes; the cut must not leave half of the é, so the 31 letters
    // remain.
    client.Describe(0, (std::string(31, 'a') + "\xC3\xA9").c_str());
    // Twelve characters of three bytes each make 36 bytes. What is kept is 30 bytes, because an
    // eleventh character would end at byte 33, beyond the room for a name.
    client.Describe(1, japanese.c_str());
    // The bytes E9, FC and DF are not valid UTF-8 here, so each is taken as a Latin-1 character
    // and becomes two bytes. The control character 01 is dropped, since it must not reach the
    // file.
    client.Describe(2, "Caf\xE9 Gr\xFC\xDF\x01");  // Latin-1 and a control character
    Rig rig;
    rig.Open();
    rig.CloseDevice();
    const std::string saved = GetUserQuorvelInstanceDir() + "/Unit 1/{ABCDEF01-2345-6789-ABCD-EF0123456789}.quorvel";
    ASSERT_TRUE(FileExists(saved));

    // The file is read back by a map made anew, as after a restart of the server.
    const Mapping& map = rig.MapOf(client);
    EXPECT_EQ(std::string(map.GetControl(0).GetName()), std::string(31, 'a')) << "the cut took the whole é";
    EXPECT_EQ(std::string(map.GetControl(1).GetName()), japanese.substr(0, 30)) << "ten whole characters";
    EXPECT_EQ(std::string(map.GetControl(2).GetName()), "Caf\xC3\xA9 Gr\xC3\xBC\xC3\x9F")
        << "Latin-1 bytes kept as their characters";
}

TEST(Mapping, AnInstanceMapThatCannotBeReadIsKeptAndTheMapGoesBesideItAsTheUserIsTold)
{
    const Quorvel::GUID instance("{ABCDEF01-2345-6789-ABCD-EF0123456789}");
    Client client;
    client.SetInstance(instance);
    Rig rig;
    const std::string folder = GetUserQuorvelInstanceDir() + "/Unit 1/";
    const std::string saved = folder + "{ABCDEF01-2345-6789-ABCD-EF0123456789}.quorvel";
    const std::string beside = folder + "{ABCDEF01-2345-6789-ABCD-EF0123456789} (2).quorvel";
    // The first 120 bytes end with the opening tag of the page group, before the Param, so no
    // element is closed and the text cannot be parsed as XML.
    const std::string damaged = MapFile("Cutoff").substr(0, 120);
    WriteFile(saved, damaged);
    // Alerts left from earlier are taken away, so the count of one below belongs to this map.
    Platform::TakeShownAlerts();
    rig.Open();
    EXPECT_EQ(Layout(rig.MapOf(client)), "0:0 Param 0, 1:1 Param 1, 2:2 Param 2, 3:3 Param 3")
        << "the device's layout in its place";
    // Pending work of the main run loop is done first, so an alert that was queued there has been
    // shown before the list is taken.
    Platform::MainRunLoop().RunUntilIdle();
    const std::vector<Platform::AlertRequest> told = Platform::TakeShownAlerts();
    ASSERT_EQ(told.size(), 1u) << "the user is told on screen";
    EXPECT_EQ(told[0].title, "Quorvel");
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // the beginning of the message.
    EXPECT_EQ(told[0].message.rfind("Quorvel could not read the Control Map of ", 0), 0u) << told[0].message;
    EXPECT_NE(told[0].message.find("The error was: not a readable control map file: " + saved), std::string::npos)
        << told[0].message;
    EXPECT_NE(told[0].message.find("this map is saved as \"" + beside + "\""), std::string::npos) << told[0].message;

    // The client announces the same instance again. That must not lead the map back to the
    // unreadable file's path: the close that follows still writes to the "(2)" file.
    rig.MapOf(client).ClientHandleInstanceGUID(instance, false);
    rig.CloseDevice();
    EXPECT_EQ(Testing::ReadFile(saved), damaged) << "the user's file is left byte for byte";
    ASSERT_TRUE(FileExists(beside)) << "the instance's map is saved";

    // After a restart the map comes from beside it, without a word; a clear empties that one.
    WriteFile(beside, MapFile("Cutoff"));
    EXPECT_EQ(Layout(rig.MapOf(client)), "0:0 Cutoff");
    Platform::MainRunLoop().RunUntilIdle();
    EXPECT_TRUE(Platform::TakeShownAlerts().empty());
    rig.MapOf(client).ClearAll();
    EXPECT_FALSE(FileExists(beside));
    EXPECT_EQ(Testing::ReadFile(saved), damaged);
}

// --- Learn ------------------------------------------------------------------------------------

class Learn : public ::testing::Test {
protected:
    // The map starts with the device's layout. It is cleared so that Layout shows what a test has
    // learned and nothing else, and the notifications raised so far are dropped.
    Learn() : map(rig.MapOf(client))
    {
        map.ClearAll();
        map.InitLearn();
        TakeNotifications();
    }
    // The client reports parameter index as it would when the user moves it.
    void Move(int index, float value = 0.3f)
    {
        // The client's side is updated first, so the value and the learn parameter are in place
        // when the map is told of the change.
        client.ReportAndLearn(index, value);
        ParamEvent event;
        event.index = index;
        event.value = value;
        map.ClientChangedParam(event);
    }
    std::string Title() const { return "Unit 1 | Synth - Maker"; }
    // The last field of a notification is the client id where it opens the mapping editor, and -1
    // where it turns learn off.
    std::string Link() const { return "269,-1,Turn Learn OFF,-1"; }
    std::string Editor() const { return "327,-1,Open the mapping editor," + std::to_string(client.id); }

    // The order of these members matters: the map is bound in the constructor's initialiser list
    // from the rig and the client, which must exist by then, and the client must outlive the rig.
    Client client;
    Rig rig;
    Mapping& map;
};

TEST_F(Learn, AControlWaitsForTheParameterTheUserMovesNext)
{
    // The second argument asks for a single assignment, which is why the message after the move
    // says that learn is now off.
    rig.InterfaceOf(client).SetLearn(true, true);
    map.LearnControl(2);
    // Position 2 is the third encoder. The waiting message uses the row's name as it is, "Encoders
    // 3", while the assignment message uses the singular "Encoder 3".
    EXPECT_EQ(TakeNotifications(), std::vector<std::string>{Title() + " | Ready to Learn Control: Encoders 3, Page 1 | "
                                                                      "Click a parameter on your DAW to assign it | " +
                                                            Link()});
    Move(1);
    EXPECT_EQ(Layout(map), "2:1 Param 1");
    EXPECT_EQ(TakeNotifications(), std::vector<std::string>{"Unit 1 | Param 1 assigned to Encoder 3, Page 1 | "
                                                            "Learn Mode now OFF | " +
                                                            Editor()});
    EXPECT_EQ(map.GetLastLearnedControl(), 2);
    EXPECT_EQ(map.GetLastLearnedParameter(), 1);
    // The assignment has used up the waiting control, and -1 means that none waits.
    EXPECT_EQ(map.GetLearnControl(), -1);
}

TEST_F(Learn, AParameterWaitsForTheControlTheUserMovesNext)
{
    rig.InterfaceOf(client).SetLearn(true, false);
    // No control waits, so the parameter is kept as the selected one and the map stays unchanged
    // until a control is touched.
    Move(3);
    EXPECT_EQ(TakeNotifications(), std::vector<std::string>{Title() + " | Param 3 selected | "
                                                                      "Move or click on a control to assign it | " +
                                                            Link()});
    map.LearnControl(5);
    EXPECT_EQ(Layout(map), "5:3 Param 3");
    EXPECT_EQ(TakeNotifications(), std::vector<std::string>{"Unit 1 | Param 3 assigned to Button 2, Page 1 | "
                                                            "Learn Mode remains ON | " +
                                                            Editor()});
    map.LearnControl(5);
    EXPECT_TRUE(TakeNotifications().empty()) << "a wiggle of the control just learned does nothing";
    // Parameter 3 has already been assigned, so control 6 does not receive it. The control starts
    // its own wait for a parameter, which accounts for the one notification.
    map.LearnControl(6);
    EXPECT_EQ(Layout(map), "5:3 Param 3") << "the parameter just learned is not learned again";
    EXPECT_EQ(TakeNotifications().size(), 1u) << "the next control waits instead";
}

TEST_F(Learn, WithoutLearnParameterChangesOnlyReachTheRows)
{
    map.QuorvelControl(Control(map), 4, 1, false, false);
    // Placing the control may have told the interface something already; the trace is emptied so
    // that it holds just the effect of the move.
    rig.device->trace.clear();
    Move(1);
    EXPECT_TRUE(TakeNotifications().empty());
    // The entry reads position 4, not from the server, no reshow.
    EXPECT_EQ(rig.device->trace, std::vector<std::string>{"changed 4 0 0"});
}

// --- Default layout ------------------------------------------------------------------------------

struct LayoutCase {
    const char* behaviour;
    std::vector<IDeviceClass::Row> rows;
    std::vector<int> hints;  // one parameter "P<index>" per hint
    const char* layout;
    std::size_t announced;  // buttons laid out raise an assignment notification
};

class DefaultLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(DefaultLayout, PutsEachHintOnItsKindOfRow)
{
    const LayoutCase& c = GetParam();
    Client::Setup setup;
    setup.parameters = int(c.hints.size());
    Client client(setup);
    IDeviceClass::Constants constants = TestConstants();
    // A case with no rows of its own runs on the ten positions of TestConstants. The rows must be
    // set before the rig is built, as it takes the constants at construction.
    if (!c.rows.empty())
        constants.rows = c.rows;
    Rig rig(constants);
    Mapping& map = rig.MapOf(client);
    for (int p = 0; p < setup.parameters; ++p)
        client.Describe(p, ("P" + std::to_string(p)).c_str(), 0, 100, 1, c.hints[std::size_t(p)]);
    TakeNotifications();
    // The map was made before the parameters were described, so it is laid out again here from the
    // new names and hints.
    map.RevertToClient();
    EXPECT_EQ(Layout(map), c.layout) << c.behaviour;
    EXPECT_EQ(TakeNotifications().size(), c.announced) << c.behaviour;
}

// In the first case P1 has hint 2 and goes to the first button, position 4, with one notification;
// P3 has hint 8 and is left out; the others fill encoders 0 to 3 in order. In the second, both
// rows are continuous, so hint 2 has no button row to go to and takes the next position. In the
// third, nine parameters fill encoders 0 to 3 and buttons 4 to 7, pass over pads 8 and 9, and P8
// lands on position 10 of a second page. Buttons reached in sequence raise no notification.
INSTANTIATE_TEST_SUITE_P(
    Cases, DefaultLayout,
    ::testing::Values(LayoutCase{"hint 8 takes no position", {}, {1, 2, 0, 8, 1, 0},
                                 "0:0 P0, 1:2 P2, 2:4 P4, 3:5 P5, 4:1 P1", 1},
                      LayoutCase{"without buttons, button hints follow in sequence",
                                 {{"Knobs", 4, true, true}, {"Faders", 2, false, true}},
                                 {2, 1, 3, 0},
                                 "0:0 P0, 1:1 P1, 2:2 P2, 3:3 P3",
                                 0},
                      LayoutCase{"unimportant rows are passed over in sequence", {}, {0, 0, 0, 0, 0, 0, 0, 0, 0},
                                 "0:0 P0, 1:1 P1, 2:2 P2, 3:3 P3, 4:4 P4, 5:5 P5, 6:6 P6, 7:7 P7, 10:8 P8", 0}));

TEST(Mapping, AClientWithoutParametersStillGetsOnePage)
{
    Client::Setup setup;
    setup.parameters = 0;
    Client client(setup);
    Rig rig;
    Mapping& map = rig.MapOf(client);
    // No parameter asks for a position here, so the page must come from the rule that a map keeps
    // at least one.
    map.RevertToClient();
    EXPECT_EQ(map.GetNumPages(), 1);
}

// --- Default and instance maps --------------------------------------------------------------------

TEST(Mapping, DefaultMapsAreSearchedInTheirOrder)
{
    Client::Setup setup;
    setup.fileName = "Reverb.vst";
    Client client(setup);
    Rig rig;
    Mapping& map = rig.MapOf(client);
    const std::string user = GetUserQuorvelDir(), factory = GetSystemQuorvelDir();
    // This is the setup's type in text form: the second and third 32-bit words are split over the
    // middle groups, and half of the third shares the last group with the fourth.
    const std::string guid = "{11111111-2222-2222-3333-333344444444}";
    const std::string byGUID = "Reverb.vst - " + guid + ".quorvel", byFile = "Reverb.quorvel";
    // The device's own folder comes first, the user's before the factory's. In the "Solvane"
    // folder the order turns round, factory before user. Within a folder the name with the GUID
    // wins over the plain file name, which loses its ".vst".
    const std::vector<std::string> order = {
        user + "/Test Type/" + byGUID,   user + "/Test Type/" + byFile,   factory + "/Test Type/" + byGUID,
        factory + "/Test Type/" + byFile, factory + "/Solvane/" + byGUID, factory + "/Solvane/" + byFile,
        user + "/Solvane/" + byGUID,     user + "/Solvane/" + byFile,
    };
    EXPECT_EQ(map.GetDeviceFilename(user, map.DefaultMappingName(), true, false), order[0]);
    EXPECT_EQ(map.GetDeviceFilename(user, "Reverb.vst", true, false), order[1]);

    for (std::size_t i = 0; i < order.size(); ++i)
        WriteFile(order[i], MapFile("Candidate " + std::to_string(i + 1)));
    // The eight files start out together and the one just loaded is deleted after each pass, so
    // each pass must find the next in order. Candidate 1 is loaded first, and after Candidate 8
    // nothing is left.
    for (std::size_t i = 0; i < order.size(); ++i) {
        ASSERT_TRUE(map.LoadDefaultMapping()) << i;
        EXPECT_STREQ(map.GetControl(0).GetName(), ("Candidate " + std::to_string(i + 1)).c_str());
        EXPECT_EQ(map.GetFileName(), "") << "a default map is not remembered as the map's file";
        DeleteFileOrDir(order[i]);
    }
    EXPECT_FALSE(map.LoadDefaultMapping());
}

TEST(Mapping, AMixerMapOfAnotherModelLooksInNoModelFolderForItsAlternate)
{
    Client::Setup setup;
    setup.typeName = "Mixer";
    setup.fileName = "Console";
    Client client(setup);
    Rig rig;
    Mapping& map = rig.MapOf(client);
    // The file comes directly under the given folder, where the search above puts "/Test Type/" in
    // between.
    EXPECT_EQ(map.GetDeviceFilename("/m", "Console", false, true), "/m/Console.quorvel");
}

struct InstanceCase {
    const char* behaviour;
    const char* className;
    std::vector<const char*> present;  // folders under Instances that hold the file
    const char* expected;              // the folder read
};

class InstanceFolder : public ::testing::TestWithParam<InstanceCase> {};

TEST_P(InstanceFolder, AnInstanceMapIsReadFromItsUnitElseFromItsSibling)
{
    const InstanceCase& c = GetParam();
    Client client;
    IDeviceClass::Constants constants = TestConstants();
    // The sibling follows from the class name, not from the unit's alias, which is the same in
    // each case.
    constants.name = c.className;
    Rig rig(constants);
    rig.Open("Kestrum 49 (Encoders)");
    // The map is made before the files are written, so the paths below depend on what is on disk
    // at the time of the call.
    Mapping& map = *rig.device->GetMapping(client.get());
    const Quorvel::GUID instance("{ABCDEF01-2345-6789-ABCD-EF0123456789}");
    const std::string name = "{ABCDEF01-2345-6789-ABCD-EF0123456789}.quorvel";
    for (const char* folder : c.present)
        WriteFile(GetUserQuorvelInstanceDir() + "/" + folder + "/" + name, MapFile(folder));
    // Reading tries the unit's own folder, then the sibling model's, and ends at "Solvane", which
    // is returned even when no file is there. "Test Unit" has no sibling, so the Kestrum 25 file
    // is passed over.
    EXPECT_EQ(map.GetInstanceFilename(instance, false), GetUserQuorvelInstanceDir() + "/" + c.expected + "/" + name)
        << c.behaviour;
    EXPECT_EQ(map.GetInstanceFilename(instance, true),
              GetUserQuorvelInstanceDir() + "/Kestrum 49 (Encoders)/" + name)
        << "written to its own unit's folder";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InstanceFolder,
    ::testing::Values(
        InstanceCase{"its own unit", "Kestrum Encoders", {"Kestrum 49 (Encoders)", "Kestrum 25 Encoders"},
                     "Kestrum 49 (Encoders)"},
        InstanceCase{"the sibling model", "Kestrum Encoders", {"Kestrum 25 Encoders"}, "Kestrum 25 Encoders"},
        InstanceCase{"the sibling's sibling", "Kestrum 25 Encoders", {"Kestrum Encoders"}, "Kestrum Encoders"},
        InstanceCase{"nothing else", "Kestrum Encoders", {}, "Solvane"},
        InstanceCase{"another model", "Test Unit", {"Kestrum 25 Encoders"}, "Solvane"}));

TEST(Mapping, AUnitNamedLikeAFolderStepStaysInsideTheInstanceFolder)
{
    Client client;
    Rig rig;
    for (const char* alias : {"..", ".", "a/../../b"}) {
        rig.CloseDevice();
        rig.Open(alias);
        const std::string path = rig.device->GetMapping(client.get())
                                     ->GetInstanceFilename(Quorvel::GUID("{ABCDEF01-2345-6789-ABCD-EF0123456789}"),
                                                           false);
        const std::string folder = GetDirectory(path);
        // The parent must be exactly the instance folder, so an alias with slashes such as
        // "a/../../b" has to become a single folder name.
        EXPECT_EQ(GetDirectory(folder), GetUserQuorvelInstanceDir()) << alias;
        // The parent check compares text and would accept an alias "..", since cutting off the
        // last step of "<instances>/.." gives the instance folder again. The last step is
        // therefore checked by itself.
        const std::string last = folder.substr(folder.find_last_of('/') + 1);
        EXPECT_TRUE(last != "." && last != ".." && !last.empty()) << alias << " -> " << last;
    }
}

// --- Presets, texts and keyboard ---------------------------------------------------------------

struct PresetCase {
    const char* behaviour;
    int presets, current, delta;
    int sent;  // -1: nothing
};

class Presets : public ::testing::TestWithParam<PresetCase> {};

TEST_P(Presets, MoveWithinTheClientsPresets)
{
    const PresetCase& c = GetParam();
    Client::Setup setup;
    setup.presets = c.presets;
    Client client(setup);
    Rig rig;
    Mapping& map = rig.MapOf(client);
    client->PresetChanged(c.current, "Init");
    // Events raised by the setup and the preset report are taken away, so the next call returns
    // what UpdatePreset sent.
    client.UIEvents();
    map.UpdatePreset(c.delta);
    const std::vector<UIEvent> sent = client.UIEvents();
    if (c.sent < 0) {
        EXPECT_TRUE(sent.empty()) << c.behaviour;
    } else {
        ASSERT_EQ(sent.size(), 1u) << c.behaviour;
        EXPECT_EQ(sent[0].type, 2);
        EXPECT_EQ(sent[0].value, c.sent) << c.behaviour;
    }
}

// The target is held within 0 and the last preset, and nothing is sent when that is the current
// one: 9 + 1 is held at 9 and 0 - 3 at 0, while 2 - 5 moves to 0 and is sent. A negative count,
// -67, does not block the step; a count of zero does.
INSTANTIATE_TEST_SUITE_P(Cases, Presets,
                         ::testing::Values(PresetCase{"next", 10, 3, 1, 4}, PresetCase{"past the last", 10, 9, 1, -1},
                                           PresetCase{"before the first", 10, 0, -3, -1},
                                           PresetCase{"clamped", 10, 2, -5, 0},
                                           PresetCase{"a relative mixer", -67, 0, 1, 1},
                                           PresetCase{"no presets", 0, -1, 1, -1},
                                           PresetCase{"no presets backwards", 0, -1, -1, -1}));

TEST(Mapping, DisplayTextsNameTheClientItsMakerAndItsPreset)
{
    Client::Setup setup;
    // The spaces around the type must not reach the display, which shows "(VST)".
    setup.typeName = " VST ";
    setup.presets = 5;
    Client client(setup);
    Rig rig;
    Mapping& map = rig.MapOf(client);
    EXPECT_EQ(map.GetNameDisplayString(), "Synth - Maker (VST)") << "no separator before a missing instance name";
    client.SetInstanceName("Lead");
    EXPECT_EQ(map.GetShortNameDisplayString(), "Synth - Maker");
    EXPECT_EQ(map.GetNameDisplayString(), "Lead: Synth - Maker (VST)");
    // The client has five presets but has not reported a current one, so there is nothing to show.
    // Presets count from zero and are shown from one: 2 becomes "Preset 3".
    EXPECT_EQ(map.GetPresetDisplayString(), "");
    client->PresetChanged(2, "Warm Pad");
    EXPECT_EQ(map.GetPresetDisplayString(), "Preset 3 - Warm Pad");
}

TEST(Mapping, KeyboardReportsAreKeptAndStoredOnlyWhereTheMapHasASetting)
{
    Client client;
    Rig rig;
    Mapping& map = rig.MapOf(client);
    // The client is an effect, so its keyboard settings start at -1, meaning not set. With the
    // channel set to 2, it is the one field a report may overwrite.
    map.GetKeyboard().channel = 2;
    map.NotifyChannel(5);
    map.NotifyOctave(3);
    map.NotifyTranspose(-2);
    map.NotifyAftertouchEnable(true);
    EXPECT_EQ(map.GetKeyboard(), (Keyboard{5, -1, -1, -1, -1}));
    // Reports are kept whether or not the map has the setting. The transpose of -2 is kept as 9,
    // by the offset of 11, and the curve stays -1 because none was reported.
    EXPECT_EQ(map.GetReportedKeyboard(), (Keyboard{5, 3, 9, 1, -1}));
}

TEST(Mapping, ARenamedParameterRenamesItsControlsUnlessTheUserNamedThem)
{
    Client client;
    Rig rig;
    Mapping& map = rig.MapOf(client);
    // Position 6 becomes a second control of parameter 0, so one change of the parameter's
    // description reaches both a control with the client's name and one with the user's.
    map.QuorvelControl(map.GetControl(0), 6, 0, true, false);
    map.GetControl(6).SetName("Mine");
    Quorvel::ParamInfo info;
    info.SetName("Cutoff");
    info.min = 0;
    info.max = 20;
    info.step = 1;
    map.ClientChangedParamInfo(info, 0);
    EXPECT_STREQ(map.GetControl(0).GetName(), "Cutoff");
    EXPECT_FLOAT_EQ(map.GetControl(0).GetMax(), 20.0f);
    EXPECT_STREQ(map.GetControl(6).GetName(), "Mine");
    // The user's name stays on display while the original name follows the client, so the two must
    // be held apart.
    EXPECT_EQ(map.GetControl(6).GetOriginalName(), "Cutoff");
}

} // namespace
