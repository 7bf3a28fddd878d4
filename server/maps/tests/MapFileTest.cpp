// Control maps through their files: a saved map loads back equal, the golden file of the
// format loads and is written back byte for byte, and a file that is refused leaves the
// map as it was.
#include "common/Folders.h"
#include "midi/FileSystem.h"
#include "server/app/QuorvelAppImpl.h"
#include "server/devices/DeviceList.h"
#include "server/maps/IQuorvelFile.h"
#include "server/maps/tests/MapTestSupport.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace MapTest;

namespace {

std::string Fixture(const std::string& name)
{
    return std::string(MAP_FIXTURES) + "/" + name;
}

// Every field a file keeps of a control.
std::string Describe(const Control& control)
{
    std::ostringstream text;
    // Gives for example "0 'Cutoff' 'Filter Cutoff' 0..127/1 0->127 by 1": parameter index, name,
    // original name, the parameter's range and step, then the control's own low, high and step.
    // Floats are printed with the stream's default of six significant digits.
    text << control.GetParamIndex() << " '" << control.GetName() << "' '" << control.GetOriginalName() << "' "
         << control.GetInfo().min << ".." << control.GetInfo().max << "/" << control.GetInfo().step << " "
         << control.GetLow() << "->" << control.GetHigh() << " by " << control.GetStep();
    // A control without keystrokes adds nothing here, so its text ends after the step.
    for (const KeyEvent& key : control.GetKeystrokes())
        text << " key " << key.code << "," << key.character << "," << key.modifiers << "," << key.scancode;
    return text.str();
}

// Entry i describes the control at position i. Comparing two such lists thus also compares the
// number of controls and their order.
std::vector<std::string> Describe(const Mapping& map)
{
    std::vector<std::string> all;
    for (int i = 0; i < map.GetNumControls(); ++i)
        all.push_back(Describe(map.GetControl(i)));
    return all;
}

IDeviceClass::Constants KeyboardConstants()
{
    IDeviceClass::Constants constants = TestConstants();
    constants.editableKeyboard = true;
    return constants;
}

class MapFile : public ::testing::Test {
protected:
    // Members are built in the order they are declared, not in the order written here. The map
    // must stay last, since the rig and the client have to exist before MapOf can use them.
    MapFile() : map(rig.MapOf(client)) {}

    Client client;
    Client other;
    // Declared after both clients, so it is destroyed before them and closes the device, with its
    // mappings, while the clients still exist.
    Rig rig{KeyboardConstants()};
    Mapping& map;
};

TEST_F(MapFile, ASavedMapLoadsBackEqual)
{
    // The second argument is the position of the control and the third the parameter: parameter 1
    // goes to position 2.
    map.QuorvelControl(Control(map), 2, 1, false, false);
    // Both the range and the limits run downwards and go below zero, so a file that sorted the two
    // ends or lost a sign would load back different.
    map.GetControl(2).SetRange(200, -100, true);
    map.GetControl(2).SetLimits(150, -50, 2.5f);
    map.GetControl(2).SetName("Renamed");
    Control keys(map);
    // Two keystrokes on one control, the second without a scancode, check that the file keeps the
    // whole list and that special value.
    keys.SetKeystroke({KeyEvent{1, 83, KeyEvent::COMMAND, 1}, KeyEvent{36, 13, 0, KeyEvent::NO_SCANCODE}});
    map.QuorvelControl(keys, 5, -1, false, false);
    map.QuorvelControl(Control(map), 13, 3, false, false);
    // A step with six digits, about 100/127, which would not survive if the file kept fewer
    // digits.
    map.GetControl(13).SetLimits(0, 100, 0.787402f);
    map.SetType(MAPPING_MIXER);
    map.SetBrowserHint(6);
    map.GetKeyboard() = Keyboard{4, 5, 13, 0, 2};
    const std::string path = rig.home.Folder() / "saved";
    ASSERT_TRUE(map.Save(path, true));
    EXPECT_EQ(map.GetFileName(), path + ".quorvel") << "the extension is forced";

    // A second mapping on the same open device, for the other client. Opening another device here
    // would destroy the first map, which is still compared below.
    Mapping& loaded = rig.MapOf(other);
    // Not forced, so this also checks that the GUID written by Save fits a client of the same
    // type.
    ASSERT_TRUE(loaded.Load(path + ".quorvel", false));
    EXPECT_EQ(Describe(loaded), Describe(map));
    EXPECT_EQ(loaded.GetType(), MAPPING_MIXER);
    EXPECT_EQ(loaded.GetBrowserHint(), 6);
    EXPECT_EQ(loaded.GetKeyboard(), (Keyboard{4, 5, 13, 0, 2}));
    EXPECT_EQ(loaded.GetFileName(), path + ".quorvel");
    // Parameter 3 sits on its starting position 3 and on position 13, where it was put above. One
    // parameter may have several controls.
    EXPECT_EQ(loaded.GetMappedIDs(3), (std::vector<int>{3, 13}));
}

TEST_F(MapFile, SwappedControlsAreSavedEachWithItsOwnOriginalName)
{
    ASSERT_TRUE(map.Load(Fixture("golden.quorvel"), true));
    map.SwapControls(0, 1);   // two parameters, each renamed
    // Position 4 holds a keystroke and no parameter, position 12 a parameter. The swap has to move
    // the index -1 together with the names.
    map.SwapControls(4, 12);  // a keystroke and a parameter
    const std::string path = rig.home.Folder() / "swapped.quorvel";
    ASSERT_TRUE(map.Save(path, false));
    Mapping& loaded = rig.MapOf(other);
    ASSERT_TRUE(loaded.Load(path, false));
    const auto names = [](const Control& control) {
        return std::to_string(control.GetParamIndex()) + " '" + control.GetName() + "' '" +
               control.GetOriginalName() + "'";
    };
    // The expected names are the golden ones with the positions exchanged. The original name has
    // to travel with its control: were it taken from the position, control 0 would say 'Filter
    // Cutoff' next to 'Res'.
    const std::pair<int, std::string> cases[] = {
        {0, "2 'Res' 'Resonance'"},
        {1, "0 'Cutoff' 'Filter Cutoff'"},
        {4, "7 'Fine' 'Fine Tune'"},
        {12, "-1 'Save' 'Apple+s '"},
    };
    // Checked in memory and after loading, so a failure tells whether the swap or the file lost
    // the name.
    for (const auto& [index, expected] : cases) {
        EXPECT_EQ(names(map.GetControl(index)), expected) << "swapped, control " << index;
        EXPECT_EQ(names(loaded.GetControl(index)), expected) << "saved, control " << index;
    }
}

TEST_F(MapFile, TheGoldenFileLoadsAndIsWrittenBackTheSame)
{
    ASSERT_TRUE(map.Load(Fixture("golden.quorvel"), true));
    ASSERT_EQ(map.GetNumControls(), 20);
    EXPECT_EQ(Describe(map.GetControl(0)), "0 'Cutoff' 'Filter Cutoff' 0..127/1 0->127 by 1");
    // A high below the low is a valid, inverted control, here 100 down to 0, and must not be put
    // in ascending order on loading.
    EXPECT_EQ(Describe(map.GetControl(1)), "2 'Res' 'Resonance' 0..100/0 100->0 by 0.5");
    EXPECT_EQ(Describe(map.GetControl(4)), "-1 'Save' 'Apple+s ' 0..100/1 0->100 by 1 key 1,115,1048576,1");
    EXPECT_EQ(Describe(map.GetControl(12)), "7 'Fine' 'Fine Tune' -50..50/1 -50->50 by 1");
    EXPECT_EQ(map.GetType(), MAPPING_INST);
    EXPECT_EQ(map.GetBrowserHint(), 3);
    EXPECT_EQ(map.GetKeyboard(), (Keyboard{0, 4, 11, 1, 3}));

    const std::string path = rig.home.Folder() / "golden.quorvel";
    ASSERT_TRUE(map.Save(path, false));
    // Compares bytes and not just values, so a change in the order of attributes, in spacing or in
    // the way numbers are written fails here too.
    EXPECT_EQ(Testing::ReadFile(path), Testing::ReadFile(Fixture("golden.quorvel")));
}

TEST_F(MapFile, ARefusedFileLeavesTheMapAsItWas)
{
    ASSERT_TRUE(map.Load(Fixture("golden.quorvel"), true));
    const std::vector<std::string> before = Describe(map);
    std::vector<std::string> invalid;
    if (DIR* dir = opendir(Fixture("invalid").c_str())) {
        while (const dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                invalid.push_back(Fixture("invalid/") + entry->d_name);
        closedir(dir);
    }
    // Stops the test if no fixture was found, since the loop below would then check nothing.
    ASSERT_FALSE(invalid.empty());
    for (const std::string& path : invalid) {
        ::testing::internal::CaptureStderr();
        // Loaded with force, so the refusal cannot come from a GUID that does not fit the client.
        EXPECT_FALSE(map.Load(path, true)) << path;
        const std::string error = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(error.find(path), std::string::npos) << "the error names the file: " << error;
        EXPECT_EQ(Describe(map), before) << path;
        EXPECT_EQ(map.GetFileName(), Fixture("golden.quorvel"));
    }
    EXPECT_FALSE(map.Load(Fixture("missing.quorvel"), true));
    EXPECT_EQ(Describe(map), before);
}

TEST_F(MapFile, AMapForAnotherClientIsRefusedUnlessForced)
{
    Client::Setup setup;
    setup.type = Quorvel::GUID{7, 6, 5, 1234};
    Client stranger(setup);
    // Hides the fixture's map of the same name. From here on the test works on the stranger's map.
    Mapping& map = rig.MapOf(stranger);
    const std::vector<std::string> before = Describe(map);
    EXPECT_FALSE(map.Load(Fixture("golden.quorvel"), false));
    EXPECT_EQ(Describe(map), before);
    EXPECT_TRUE(map.Load(Fixture("golden.quorvel"), true));
    // The stranger is a local and is destroyed before the fixture's rig. The device must be closed
    // here, while the client its mapping belongs to still exists.
    rig.CloseDevice();
}

TEST_F(MapFile, DefaultsFillWhatAFileLeavesOut)
{
    ASSERT_TRUE(map.Load(Fixture("valid/defaults.quorvel"), true));
    EXPECT_EQ(Describe(map.GetControl(0)), "-1 '' '' 0..100/1 0->100 by 1") << "an empty element keeps its position";
    EXPECT_EQ(Describe(map.GetControl(1)), "3 'Drv' 'Drive' 0..10/1 0->10 by 1") << "high is its own maximum";
    // A number that cannot be read counts as absent and leaves the default in place. It does not
    // make the file invalid.
    EXPECT_EQ(Describe(map.GetControl(2)), "4 'Mode' 'Mode' -5..5/1 -5->5 by 1") << "unreadable numbers keep defaults";
    EXPECT_EQ(Describe(map.GetControl(3)), "-1 'Apple+S ' 'Apple+S ' 0..100/1 0->100 by 1 key 1,83,1048576,-67")
        << "the keys rename a control whose name was its original name";
    EXPECT_EQ(map.GetType(), MAPPING_INST);
    EXPECT_EQ(map.GetKeyboard().channel, 3);
}

TEST_F(MapFile, AFileWithoutControlsStillLeavesAPage)
{
    ASSERT_TRUE(map.Load(Fixture("valid/minimal.quorvel"), true));
    EXPECT_EQ(map.GetNumPages(), 1);
    // The file has no controls, and the map is filled up to one page of the test class: 4
    // encoders, 4 buttons and 2 pads make 10.
    EXPECT_EQ(map.GetNumControls(), 10);
}

TEST_F(MapFile, TheDefaultMapIsSavedUnderTheClassTypeFolder)
{
    ASSERT_TRUE(map.SaveAsDefault());
    // The folder "Test Type" is the typeName in TestConstants, so a change there moves the
    // expected file.
    EXPECT_TRUE(FileExists(GetUserQuorvelDir() + "/Test Type/Synth.vst - {11111111-2222-2222-3333-333344444444}.quorvel"));
    EXPECT_EQ(map.GetFileName(), "") << "a default map is not the map's own file";
}

// Where a control saved on a Trovex QJ at position from lands on another model.
struct ModelCase {
    const char* behaviour;
    const char* target;  // the class GUID of the model loading the map
    int from, expected;
};

class AcrossModels : public ::testing::TestWithParam<ModelCase> {};

TEST_P(AcrossModels, TheTwoTrovexModelsShareTheirLayoutOthersTakeImportantRowsFirst)
{
    const ModelCase& c = GetParam();
    Client client;
    Rig rig;
    // Opens the list with the real device classes. The lookups below need it, as the rig itself
    // brings just the test class.
    DeviceList::Open(App().GetViewWindow());
    const IDeviceClass* trovex = DeviceList::ClassForGUID(Quorvel::GUID("{8E56EB39-D5B2-4b7d-9B11-C2E2BA6FEE15}"));
    const IDeviceClass* target = DeviceList::ClassForGUID(Quorvel::GUID(c.target));
    ASSERT_TRUE(trovex && target);

    Mapping& saved = *rig.Open("QJ", trovex).GetMapping(client.get());
    // Removes the starting layout, so that parameter 1 is found later just where the saved control
    // lands.
    saved.ClearAll();
    saved.QuorvelControl(Control(saved), c.from, 1, false, false);
    const std::string path = rig.home.Folder() / "qj.quorvel";
    ASSERT_TRUE(saved.Save(path, false));

    // Opening the second device closes the first, and the reference to the saved map must not be
    // used after this line. The file alone carries the control across.
    Mapping& loaded = *rig.Open("Other", target).GetMapping(client.get());
    ASSERT_TRUE(loaded.Load(path, true));
    EXPECT_EQ(loaded.GetMappedIDs(1), std::vector<int>{c.expected}) << c.behaviour;
    // The device was made from a class that belongs to the list, so it is closed before the list.
    rig.CloseDevice();
    DeviceList::Close();
}

// Position 50 stays 50 between the two models that share a layout. On the third model the pad
// moves to 56, behind the rows that are placed first, while encoder 3 keeps its position.
INSTANTIATE_TEST_SUITE_P(
    Cases, AcrossModels,
    ::testing::Values(
        ModelCase{"a drum pad on the Vuno QJ", "{C73FCEB4-725F-44E0-BF78-6EDCDBF1E791}", 50, 50},
        ModelCase{"a drum pad back on the QJ", "{8E56EB39-D5B2-4b7d-9B11-C2E2BA6FEE15}", 50, 50},
        ModelCase{"a drum pad on the Compact goes after its important rows", "{CE90ABAE-E113-434c-924B-C61F537F85B7}",
                  50, 56},
        ModelCase{"an encoder on the Compact", "{CE90ABAE-E113-434c-924B-C61F537F85B7}", 3, 3}));

} // namespace
