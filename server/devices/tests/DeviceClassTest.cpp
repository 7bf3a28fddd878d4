// The device classes: the registry's constants and rows, the row arithmetic, the port
// tests of every class, GUID lookup, the identity reply, the detected instance, and
// discovery of units on the in-memory MIDI service.
#include "midi/FileSystem.h"
#include "midi/MIDIInput.h"
#include "midi/MIDIOutput.h"
#include "server/devices/DeviceClassRegistry.h"
#include "server/devices/DeviceInstance.h"
#include "server/devices/MidiDeviceClass.h"
#include "server/devices/TrovexClasses.h"
#include "server/devices/UsbModelClasses.h"
#include "server/devices/VekClasses.h"
#include "server/devices/VekFirmware.h"
#include "server/devices/tests/DiscoveryTestSupport.h"
#include "testing/MidiTestPorts.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>

using namespace DiscoveryTest;

namespace {

using Classes = std::vector<std::unique_ptr<IDeviceClass>>;

// Casting a reference throws std::bad_cast when the class is not a MidiDeviceClass, so a wrong
// index ends the test at once instead of handing back a null pointer. The index is the position in
// the registry's order, which the constants table below pins down.
const MidiDeviceClass& Midi(const Classes& classes, int index)
{
    return dynamic_cast<const MidiDeviceClass&>(*classes[std::size_t(index)]);
}

// A class for the row arithmetic and the instance: constants only.
class PlainClass : public IDeviceClass {
public:
    explicit PlainClass(Constants constants) : IDeviceClass(std::move(constants)) {}
    std::vector<DeviceInstance> CreateInstances(const std::set<IDeviceClass::OutputId>&) const override { return {}; }
    QuorvelDevice* CreateDevice(const DeviceInstance&, QuorvelServer&, ViewWindow&) const override { return nullptr; }
    std::string GetOSUpdateResource(const std::string&) const override { return {}; }
    bool IsFirmwareUpToDate(int) const override { return true; }
};

// A row reads name, count, important, continuous. Constants not set here keep their defaults, so a
// test built on this depends on nothing but its rows, its name and the standalone flag.
PlainClass WithRows(std::vector<IDeviceClass::Row> rows, const char* name = "Plain", bool standalone = false)
{
    IDeviceClass::Constants constants;
    constants.name = name;
    constants.rows = std::move(rows);
    constants.canStandalone = standalone;
    return PlainClass(std::move(constants));
}

// The keyboard's version reply: 18 bytes with five digits at bytes 11 to 15.
Bytes VekReply(int version)
{
    // The first six bytes repeat the query's header. The loop fills the digits from the right,
    // taking the lowest first, so 1234 puts 0, 1, 2, 3, 4 into bytes 11 to 15. They are plain
    // values from 0 to 9, not ASCII characters, unlike the digits of the identity reply.
    Bytes reply{0xF0, 0x00, 0x61, 0x51, 0x00, 0x70, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF7};
    for (int i = 15; i >= 11; --i, version /= 10)
        reply[std::size_t(i)] = std::uint8_t(version % 10);
    return reply;
}

const Bytes kVekQuery{0xF0, 0x00, 0x61, 0x51, 0x00, 0x70, 0xF7};

} // namespace

// The registry ------------------------------------------------------------------------

TEST(DeviceClassRegistry, SeventeenClassesInRegistryOrderWithTheirConstants)
{
    struct Expected {
        const char* name;
        const char* typeName;
        const char* guid;
        const char* image;
        const char* icon;
        const char* background;
        int width, height;
        bool guiEditor, standalone, keyboard, curve, continuousDisplays;
        int pageSize;
    };
    // The order of the rows is part of the contract, because the other tests pick classes by these
    // positions. Two GUIDs occur twice: rows 10 and 12 share one, and so do rows 13 and 15, which
    // matters for the lookup by GUID further down.
    const Expected expected[] = {
        {"Solvane", "Solvane", "{E465537F-924B-434C-CE1F-C690ABAE85B7}", "solvaneoriginal.png", "Solvane.png", "", 640,
         380, false, false, false, true, true, 51},
        {"Trovex QJ", "Trovex QJ", "{8E56EB39-D5B2-4B7D-9B11-C2E2BA6FEE15}", "trovexqj.png", "Trovex_QJ.png", "", 740,
         430, false, true, false, true, true, 60},
        {"Trovex Vuno QJ", "Trovex QJ", "{C73FCEB4-725F-44E0-BF78-6EDCDBF1E791}", "Trovex_Vuno.png",
         "Trovex_Vuno.png", "", 740, 430, false, true, false, true, true, 60},
        {"Trovex QJ Compact", "Trovex QJ Compact", "{CE90ABAE-E113-434C-924B-C61F537F85B7}", "trovex_qj_compact.png",
         "Trovex_QJ_Compact.png", "", 740, 430, false, true, false, true, true, 56},
        {"QJ MkII", "QJ MkII", "{F6E2D418-139F-41AA-ACB5-6FCB9440BCC4}", "qjmkII.png", "25QJ_MkII.png", "", 740, 430,
         false, true, true, true, true, 69},
        {"Vuno MkII", "Vuno MkII", "{AD17CBF0-C71C-4CA7-8B06-F04C531BEBC9}", "vunoqjmkII.png", "VunoQJ_MkII.png", "",
         740, 430, false, true, false, true, true, 68},
        {"Glimtrove", "Glimtrove", "{4F39E3A2-4DCB-44BB-9AE0-398BB1F0D246}", "devices.png", "Glimtrove.png", "", 640,
         380, false, true, false, true, true, 72},
        {"iPhone", "iPhone", "{FD4B4E51-1A08-4314-8335-0BCCEF2118C3}", "devices.png", "iphone.png", "", 640, 380,
         false, false, false, false, false, 10},
        {"Solvane Keyboard", "Solvane Keyboard", "{8DC5E21F-656F-41F2-84D8-FE7CAF4A8CFF}", "solvane.png",
         "Solvane25.png", "", 640, 380, false, true, true, true, true, 33},
        {"Heliotrax", "Heliotrax", "{1F8382DF-8502-4E60-970D-DB1EC4A0BD90}", "heliotrax.png", "Heliotrax.png", "", 640,
         380, false, true, true, false, true, 12},
        {"Kestrum Faders", "Kestrum Faders", "{4D0FF92A-6FFA-460F-B34E-0881FE69D059}", "kestrum_49.png",
         "kestrum_49.png", "kestrum_49_bg.png", 640, 480, true, false, false, true, false, 27},
        {"Kestrum 25 Faders", "Kestrum 25 Faders", "{55209410-8BE8-4282-B47F-2973A2FF563A}", "kestrum_25.png",
         "kestrum_25.png", "kestrum_25_bg.png", 640, 480, true, false, false, true, false, 27},
        {"Kestrum Faders", "Kestrum Faders", "{4D0FF92A-6FFA-460F-B34E-0881FE69D059}", "kestrum_61.png",
         "kestrum_61.png", "kestrum_61_bg.png", 640, 480, true, false, false, true, false, 27},
        {"Kestrum Encoders", "Kestrum Encoders", "{BC6CC0DD-AD3D-4001-A4B0-91EF2E3E634E}", "kestrum_49.png",
         "kestrum_49.png", "kestrum_49_bg.png", 640, 480, true, false, false, true, false, 8},
        {"Kestrum 25 Encoders", "Kestrum 25 Encoders", "{E59EB6F4-D3A0-4C07-A37A-4A8F559955EA}", "kestrum_25.png",
         "kestrum_25.png", "kestrum_25_bg.png", 640, 480, true, false, false, true, false, 8},
        {"Kestrum Encoders", "Kestrum Encoders", "{BC6CC0DD-AD3D-4001-A4B0-91EF2E3E634E}", "kestrum_61.png",
         "kestrum_61.png", "kestrum_61_bg.png", 640, 480, true, false, false, true, false, 8},
        {"Kestrum", "Kestrum", "{90A04F66-9012-465E-A55C-6B221FF6C462}", "kestrum_61.png", "kestrum_61.png",
         "kestrum_61_bg.png", 640, 480, true, false, false, true, false, 9},
    };
    const Classes classes = DeviceClassRegistry::CreateClasses();
    // A fatal check, because the loop runs over the classes and would read past the end of the
    // expected table if the registry had grown.
    ASSERT_EQ(classes.size(), std::size(expected));
    for (std::size_t i = 0; i < classes.size(); ++i) {
        // The position goes into the failure text because names such as "Kestrum Faders" appear
        // twice and would not identify the row.
        SCOPED_TRACE(i);
        const IDeviceClass& c = *classes[i];
        const Expected& e = expected[i];
        EXPECT_EQ(c.GetName(), e.name);
        EXPECT_EQ(c.GetTypeName(), e.typeName);
        EXPECT_EQ(c.GetGUID().ToString(), e.guid);
        EXPECT_EQ(c.GetImageName(), e.image);
        EXPECT_EQ(c.GetIconName(), e.icon);
        EXPECT_EQ(c.BackgroundImage(), e.background);
        int width = 0, height = 0;
        c.ControlsViewSize(width, height);
        EXPECT_EQ(width, e.width);
        EXPECT_EQ(height, e.height);
        EXPECT_EQ(c.HasGUIEditor(), e.guiEditor);
        EXPECT_EQ(c.CanStandalone(), e.standalone);
        EXPECT_EQ(c.HasEditableKeyboard(), e.keyboard);
        EXPECT_EQ(c.HasEditableKeyboardCurve(), e.curve);
        EXPECT_EQ(c.HasContinuousDisplays(), e.continuousDisplays);
        EXPECT_EQ(c.GetPageSize(), e.pageSize);
    }
}

// The condition is an implication, checked once for continuous rows and once for buttons: a class
// with no row of a kind passes, but one that has such rows must mark at least one of them
// important. An important row of the other kind does not count.
TEST(DeviceClassRegistry, EveryKindOfControlAClassHasHasAnImportantRow)
{
    for (const auto& c : DeviceClassRegistry::CreateClasses()) {
        for (bool continuous : {false, true}) {
            bool present = false, important = false;
            for (const IDeviceClass::Row& row : c->GetRows()) {
                present = present || row.continuous == continuous;
                important = important || (row.continuous == continuous && row.important);
            }
            EXPECT_TRUE(!present || important) << c->GetName() << (continuous ? " continuous" : " buttons");
        }
    }
}

TEST(DeviceClassRegistry, ClassesAreFoundByTheLastEightBytesOfTheirGUIDInEitherByteOrder)
{
    const Classes classes = DeviceClassRegistry::CreateClasses();
    // Compares addresses rather than GUIDs, since two classes may carry the same GUID and the
    // point is which object the lookup picks. A result that is not in the list gives -1.
    auto indexOf = [&](const Quorvel::GUID& guid) {
        const IDeviceClass* found = DeviceClassRegistry::ClassForGUID(classes, guid);
        for (std::size_t i = 0; i < classes.size(); ++i)
            if (classes[i].get() == found)
                return int(i);
        return -1;
    };
    // Positions 12 and 15 expect 10 and 13, because the lookup returns the first class with a
    // matching GUID. Moving a 61-key class in front of its 49-key counterpart would change what a
    // stored GUID resolves to.
    const int shared[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 10, 13, 14, 13, 16};
    for (std::size_t i = 0; i < classes.size(); ++i)
        EXPECT_EQ(indexOf(classes[i]->GetGUID()), shared[i]) << "the 61-key classes resolve to the 49-key ones";

    Quorvel::GUID heliotrax(HELIOTRAX_GUID);
    // Changing the first of the four 32-bit words must not affect the result, since the match uses
    // words 2 and 3.
    heliotrax.words[0] = 0x12345678;  // only the last eight bytes count
    EXPECT_EQ(indexOf(heliotrax), 9);
    // The bytes are reversed inside each of the two words, while the words keep their places. That
    // is the form the lookup has to recognise besides the normal one.
    for (int w : {2, 3})
        heliotrax.words[w] = __builtin_bswap32(heliotrax.words[w]);
    EXPECT_EQ(indexOf(heliotrax), 9) << "a map written with the other byte order";

    // An unknown GUID still yields a class, index 1, so a caller cannot use the result to tell
    // whether anything matched.
    EXPECT_EQ(indexOf(Quorvel::GUID()), 1) << "no match falls back to the first-generation QJ";
    EXPECT_EQ(indexOf(Quorvel::GUID("{8E56EB39-D5B2-4b7d-0000-C2E2BA6FEE15}")), 1);
}

// Rows --------------------------------------------------------------------------------

TEST(DeviceClassRows, PositionsLookupsAndRegions)
{
    // Page of 14: encoders 0-7, buttons 8-11, pads 12-13.
    const PlainClass c = WithRows({{"Encoders", 8, true, true}, {"Buttons", 4, true, false}, {"Pads", 2, false, true}});
    // The page size is the sum of the row counts, 8 + 4 + 2.
    EXPECT_EQ(c.GetPageSize(), 14);
    EXPECT_EQ(c.RowForControlIndex(13).name, "Pads");
    EXPECT_EQ(c.RowForControlIndex(14).name, "Encoders") << "the next page";
    // 22 leaves a remainder of 8 on a page of 14, the first button.
    EXPECT_EQ(c.RowForControlIndex(22).name, "Buttons");
    // In C++ -3 % 14 is -3, not 11. A wrapped 11 would be a button, so this expectation fixes the
    // first row as the answer for negative indices.
    EXPECT_EQ(c.RowForControlIndex(-3).name, "Encoders") << "a negative remainder";
    // Positions 12 and 13 belong to the pads, so the search passes over them and wraps to position
    // 0 of the next page, which is 14.
    EXPECT_EQ(c.GetNextImportantControl(11), 14) << "the pads are not important";
    EXPECT_EQ(c.GetFirstPosition(true), 0);
    EXPECT_EQ(c.GetFirstPosition(false), 8) << "after the leading continuous rows";
    int start = -1;
    // The length of the run is returned and its first position is written to start. The buttons
    // fill 8 to 11, hence 4 and 8.
    EXPECT_EQ(c.GetFirstRegion(start, false), 4);
    EXPECT_EQ(start, 8);
    // The pads are continuous too, but the buttons separate them from the encoders, so the run
    // ends after 8 positions and does not add up to 10.
    EXPECT_EQ(c.GetFirstRegion(start, true), 8) << "the first run only";
    EXPECT_EQ(start, 0);

    // The arguments are a position, the kind wanted (true for continuous) and whether to restrict
    // the search to important rows. The result lies strictly after the given position and may be
    // on a later page, so it is an absolute index and not an offset within the page.
    EXPECT_EQ(c.GetNextPosition(3, true, false), 4);
    EXPECT_EQ(c.GetNextPosition(7, true, false), 12) << "the buttons are skipped";
    EXPECT_EQ(c.GetNextPosition(7, true, true), 14) << "the pads are not important: the next page";
    EXPECT_EQ(c.GetNextPosition(13, true, false), 14) << "from the last position into row 0 of the next page";
    // After the last position of page 1 the next button is the first one of page 2: 14 + 8 = 22.
    // The next line starts from 16, which is already on page 2, and reaches the same button.
    EXPECT_EQ(c.GetNextPosition(13, false, false), 22);
    EXPECT_EQ(c.GetNextPosition(16, false, false), 22);
}

TEST(DeviceClassRows, AKindNoRowHasGoesToEveryRow)
{
    // Neither row is continuous, so asking for the next continuous position drops the kind and
    // steps through all rows: 0 leads to 1, and 2 leads to 3 in the bottom row.
    const PlainClass buttons = WithRows({{"Top", 3, true, false}, {"Bottom", 2, false, false}});
    EXPECT_EQ(buttons.GetNextPosition(0, true, false), 1);
    EXPECT_EQ(buttons.GetNextPosition(2, true, false), 3);
    // The importance filter stays in force even when the kind is dropped. Positions 3 and 4 belong
    // to the unimportant bottom row, so the answer is 5, where the top row starts on the next
    // page.
    EXPECT_EQ(buttons.GetNextPosition(2, true, true), 5) << "important rows only";
    int start = -1;
    // GetFirstRegion does not share that fallback: with no continuous row it reports a length of 0
    // and sets start to the page size, 3 + 2 = 5, one past the last position.
    EXPECT_EQ(buttons.GetFirstRegion(start, true), 0);
    EXPECT_EQ(start, 5) << "none: the page size";

    // With no rows the page size is 0, which cannot serve as a divisor, so these calls need
    // answers of their own: the searches return -1, and the row lookup returns a row whose count
    // is 0.
    const PlainClass empty = WithRows({});
    EXPECT_EQ(empty.GetPageSize(), 0);
    EXPECT_EQ(empty.GetNextPosition(0, true, false), -1);
    EXPECT_EQ(empty.GetNextImportantControl(0), -1);
    EXPECT_EQ(empty.RowForControlIndex(5).count, 0);
}

TEST(DeviceClassRows, ControlNames)
{
    const Classes classes = DeviceClassRegistry::CreateClasses();
    const IDeviceClass& solvane = *classes[0];
    const IDeviceClass& qj = *classes[1];
    // The samples repeat 17 positions apart: 0, 17 and 34 are encoders, while 8, 25 and 42 are
    // buttons. Three such stretches make up the page of 51 positions.
    const std::pair<int, const char*> solvaneNames[] = {
        {0, "Encoder"}, {8, "Button"}, {16, "XFader"}, {17, "Encoder"}, {25, "Button"}, {34, "Encoder"}, {42, "Button"}};
    for (const auto& [index, name] : solvaneNames)
        EXPECT_EQ(solvane.ControlName(index), name) << index;
    // These names come from a page of 60 positions, so 59 is the last one and 60 wraps round to
    // the first.
    EXPECT_EQ(qj.ControlName(8), "Pot");
    EXPECT_EQ(qj.ControlName(24), "Encoder Button");
    EXPECT_EQ(qj.ControlName(59), "XYPedal");
    EXPECT_EQ(qj.ControlName(60), "Encoder") << "page 2";
}

// Port tests --------------------------------------------------------------------------

TEST(DeviceClassPorts, TheNamingRulesOfEveryClass)
{
    // The flags answer separate questions about one port name. A port may carry the tempo or the
    // firmware and still not pass IsDevice, as the Kestrum control port does.
    struct Case {
        int index;
        const char* name;
        bool device, quorvel, tempo, os, keyboard;
    };
    // Class 1 ignores letter case but refuses Compact names, class 2 ignores case and accepts
    // them, and class 3 compares case exactly. The first-generation units spread their roles over
    // three ports, while the MkII units use the bare "Port" for both control and firmware. Behind
    // a bridge the number is matched whole: "MIDI 13" must not pass for "MIDI 1" or "MIDI 3", and
    // a second unit named "Solvane Keyboard 2" must not pass for the first.
    const Case cases[] = {
        {0, "Solvane", true, true, false, false, false},
        {0, "Solvane Keyboard", false, false, false, false, false},
        {1, "Trovex QJ: Port 3", true, true, false, false, false},
        {1, "Trovex QJ: Port 2", true, false, true, false, false},
        {1, "Trovex QJ: Port 1", true, false, false, true, true},
        {1, "TROVEX qj: Port 3", true, true, false, false, false},
        {1, "Trovex QJ Compact: Port 3", false, false, false, false, false},
        {2, "Trovex QJ Compact: Port 3", true, true, false, false, false},
        {2, "trovex Qj: Port 1", true, false, false, true, true},
        {3, "Trovex QJ Compact: Port 3", true, true, false, false, false},
        {3, "Trovex QJ Compact: Port 2", true, false, true, false, false},
        {3, "Trovex QJ Compact: Port 1", true, false, false, true, false},
        {3, "trovex qj compact: Port 3", false, false, false, false, false},
        {4, "QJ MkII: Port", true, true, false, true, false},
        {4, "QJ MkII: Port 1", true, false, false, false, false},
        {4, "QJ MkII: Port 2", true, false, true, false, false},
        {4, "Vuno MkII: Port", false, false, false, false, false},
        {5, "Vuno MkII: Port", true, true, false, true, false},
        {5, "Vuno MkII: Port 2", true, false, true, false, false},
        {6, "Glimtrove: Port 1", true, true, false, false, false},
        {6, "Glimtrove Mini: Port 1", false, false, false, false, false},
        {6, "Glimtrove Pro: Port 1", false, false, false, false, false},
        {6, "Glimtrove MK2: Port 1", false, false, false, false, false},
        {8, "Solvane Keyboard", true, true, false, true, false},
        {9, "Heliotrax", true, true, false, false, false},
        {9, "Heliotrax: Port", false, false, false, false, false},
        {10, "Kestrum 49: Kestrum 49 (Faders)", true, true, false, false, false},
        {10, "Kestrum:  Kestrum Control", false, false, true, true, false},
        {10, "Kestrum:  Kestrum MIDI In ", false, false, false, false, false},
        {10, "Kestrum:  Kestrum Port 2", false, false, false, false, false},
        {10, "Kestrum 25: Kestrum 25 (Faders)", false, false, false, false, false},
        {11, "Kestrum 25: Kestrum 25 (Faders)", true, true, false, false, false},
        {12, "Kestrum 61: Kestrum 61 (Faders)", true, true, false, false, false},
        {13, "Kestrum 49: Kestrum 49 (Encoders)", true, true, false, false, false},
        {13, "Kestrum 49: Kestrum 49 (Faders)", false, false, false, false, false},
        {14, "Kestrum 25: Kestrum 25 (Encoders)", true, true, false, false, false},
        {15, "Kestrum 61: Kestrum 61 (Encoders)", true, true, false, false, false},
        {16, "Kestrum: Kestrum Boot", true, true, false, false, false},
        {16, "Kestrum 49: Kestrum 49 (Faders)", false, false, false, false, false},
        // Behind a MIDI bridge: the unit's name, then its own name for the port or the
        // kernel's, "<unit> MIDI <n>".
        {1, "Trovex QJ: Trovex QJ MIDI 3", true, true, false, false, false},
        {1, "Trovex QJ: Trovex QJ MIDI 1", true, false, false, true, true},
        {4, "QJ MkII: QJ MkII MIDI 3", true, true, false, true, false},
        {6, "Glimtrove: Glimtrove MIDI 1", true, true, false, false, false},
        {8, "Solvane Keyboard: Solvane Keyboard MIDI 1", true, true, false, true, false},
        {8, "Solvane Keyboard: Solvane Keyboard", true, true, false, true, false},
        {8, "Solvane Keyboard: Solvane Keyboard MIDI 2", false, false, false, false, false},
        {8, "Solvane Keyboard 2: Solvane Keyboard 2 MIDI 1", false, false, false, false, false},
        {8, "Solvane Keyboard: Trovex QJ MIDI 1", false, false, false, false, false},
        {10, "Kestrum 49: Kestrum 49 MIDI 1", true, true, false, false, false},
        {10, "Kestrum 49: Kestrum 49 MIDI 2", false, false, false, false, false},
        {10, "Kestrum 49: Kestrum 49 MIDI 3", false, false, true, true, false},
        {10, "Kestrum 49: Kestrum 49 Kestrum Control", false, false, true, true, false},
        {10, "Kestrum 25: Kestrum 25 MIDI 1", false, false, false, false, false},
        {10, "Kestrum 25: Kestrum 25 MIDI 3", false, false, false, false, false},
        {10, "Kestrum 49: Kestrum 49 MIDI 13", false, false, false, false, false},
        {11, "Kestrum 25: Kestrum 25 MIDI 1", true, true, false, false, false},
        {12, "Kestrum 61: Kestrum 61 MIDI 1", true, true, false, false, false},
        {13, "Kestrum 49: Kestrum 49 MIDI 2", true, true, false, false, false},
        {13, "Kestrum 49: Kestrum 49 MIDI 1", false, false, false, false, false},
        {14, "Kestrum 25: Kestrum 25 MIDI 2", true, true, false, false, false},
        {15, "Kestrum 61: Kestrum 61 MIDI 2", true, true, false, false, false},
        {16, "Kestrum: Kestrum MIDI 1", true, true, false, false, false},
        {16, "Kestrum 49: Kestrum 49 MIDI 1", false, false, false, false, false},
    };
    const Classes classes = DeviceClassRegistry::CreateClasses();
    for (const Case& c : cases) {
        const MidiDeviceClass& deviceClass = Midi(classes, c.index);
        // The class name and port name together identify the failing row, since many port names
        // are tried against several classes.
        SCOPED_TRACE(deviceClass.GetName() + " with " + c.name);
        EXPECT_EQ(deviceClass.IsDevice(c.name), c.device);
        EXPECT_EQ(deviceClass.IsQuorvelPort(c.name, true), c.quorvel);
        EXPECT_EQ(deviceClass.IsQuorvelPort(c.name, false), c.quorvel) << "the direction does not matter";
        EXPECT_EQ(deviceClass.IsTempoPort(c.name), c.tempo);
        EXPECT_EQ(deviceClass.IsOSPort(c.name), c.os);
        EXPECT_EQ(deviceClass.IsKeyboardPort(c.name), c.keyboard);
    }
}

// The identity reply ------------------------------------------------------------------

TEST(IdentityReply, VersionFromBytes12To15AndVariantFromByte16)
{
    struct Case {
        Bytes reply;
        int version, variant;
    };
    // Sixteen bytes end at index 15, so all four digits are present but the variant byte is gone.
    // The parser then gives version 0 and leaves the variant alone, rather than reporting half an
    // answer.
    Bytes sixteen = IdentityReply("4200", 'Z');
    sixteen.resize(16);
    // The digits are ASCII and read as a leading number: "12ab" stops at 12, a leading space is
    // skipped and a minus sign is accepted. Text with no number gives 0, the same version as a
    // short reply, but there the variant is still filled in.
    const Case cases[] = {
        {IdentityReply("4200", 'Z'), 4200, 'Z'},
        {sixteen, 0, -1},
        {IdentityReply("12ab", 3), 12, 3},
        {IdentityReply("abcd", 3), 0, 3},
        {IdentityReply(" 42", 1), 42, 1},
        {IdentityReply("-012", 1), -12, 1},
    };
    for (const Case& c : cases) {
        // Starting at -1 makes an untouched output visible, since a variant byte read from a
        // message lies between 0 and 255.
        int variant = -1;
        MIDI::Sysex message;
        message.bytes = c.reply;
        EXPECT_EQ(MidiDeviceClass::ParseIdentityReply(message, variant), c.version) << Testing::Hex(c.reply);
        EXPECT_EQ(variant, c.variant) << Testing::Hex(c.reply);
    }
}

// The instance ------------------------------------------------------------------------

TEST(DeviceInstance, PhysicalAndFolderNames)
{
    const PlainClass c = WithRows({});
    auto output = Testing::MidiTestOutput::Create();
    // One "(Faders)" and one "(Encoders)" are cut out, and the spaces around them stay, so the
    // first two names end in a space. Both ports of a keyboard therefore give the same physical
    // name. In the fourth row the second "(Faders)" survives, because a marker is removed once.
    const std::pair<const char*, const char*> physical[] = {
        {"Kestrum 49 (Faders)", "Kestrum 49 "},
        {"Kestrum 49 (Encoders)", "Kestrum 49 "},
        {"Unit (Faders) left", "Unit  left"},
        {"A (Encoders) (Faders) (Faders)", "A   (Faders)"},
        {"Trovex QJ", "Trovex QJ"},
    };
    for (const auto& [alias, name] : physical)
        EXPECT_EQ(DeviceInstance(c, output.get(), alias).GetPhysicalName(), name);

    // A slash, a NUL, a colon and a star each turn into a space, so "../../etc" becomes one folder
    // name without separators. "." and ".." are directory entries with a meaning of their own, and
    // an empty name is no name at all, so these become underscores, while "..." is an ordinary
    // name and stays. The NUL case passes a length of 3, because the literal alone would end at
    // the NUL.
    const std::pair<std::string, std::string> folders[] = {
        {"Trovex QJ", "Trovex QJ"}, {"a/b", "a b"}, {"../../etc", ".. .. etc"}, {".", "_"}, {"..", "__"},
        {"", "_"},                  {"...", "..."}, {std::string("x\0y", 3), "x y"},      {"a:b*c", "a b c"},
    };
    for (const auto& [alias, folder] : folders)
        EXPECT_EQ(DeviceInstance(c, output.get(), alias).GetFolderName(), folder) << alias;
}

TEST(DeviceInstance, OrderAndEquality)
{
    const PlainClass alone = WithRows({}, "Alone", true);
    const PlainClass tethered = WithRows({}, "Tethered", false);
    const PlainClass other = WithRows({}, "Other", false);
    // The three outputs created with 5 are separate objects on one device, so the comparisons
    // below cannot succeed merely because two pointers are the same.
    auto h1 = Testing::MidiTestOutput::Create(1), h5 = Testing::MidiTestOutput::Create(5);
    auto h5b = Testing::MidiTestOutput::Create(5, 2), h5closed = Testing::MidiTestOutput::Create(5, 3);
    h5closed->open = false;

    // The standalone flag is compared before the device: the tethered unit sorts first although
    // its device is 5 and the other's is 1. The reversed comparison after it must be false, or
    // sorting would have no consistent order.
    EXPECT_TRUE(DeviceInstance(tethered, h5.get(), "") < DeviceInstance(alone, h1.get(), ""))
        << "units of models without a standalone mode first";
    EXPECT_FALSE(DeviceInstance(alone, h1.get(), "") < DeviceInstance(tethered, h5.get(), ""));
    EXPECT_TRUE(DeviceInstance(tethered, h1.get(), "") < DeviceInstance(tethered, h5.get(), ""));
    EXPECT_TRUE(DeviceInstance(tethered, h5closed.get(), "") < DeviceInstance(tethered, h5.get(), ""))
        << "a closed output first";
    // Different classes on one device are equivalent in the order, but not equal.
    DeviceInstance a(tethered, h5.get(), ""), b(other, h5b.get(), "");
    // Neither instance sorts before the other, so an ordered set would treat them as duplicates
    // and keep one. Code that needs to tell the two classes apart has to use ==, which compares
    // the class as well.
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(b < a);
    EXPECT_FALSE(a == b);

    DeviceInstance withInput(tethered, h5b.get(), "x");
    auto input = Testing::MidiTestInput::Create();
    withInput.SetQuorvelInput(input.get());
    // The alias and the output object differ here too, and the instances are still equal: same
    // class, same device and both outputs open.
    EXPECT_TRUE(a == withInput) << "the inputs do not count";
    // The class and the device match, so the closed output alone makes these two unequal.
    EXPECT_FALSE(a == DeviceInstance(tethered, h5closed.get(), ""));
}

TEST(DeviceInstance, CopiesHoldEveryPortAndTheLastReleaseClosesIt)
{
    const PlainClass c = WithRows({});
    auto output = Testing::MidiTestOutput::Create();
    auto os = Testing::MidiTestOutput::Create();
    auto in = Testing::MidiTestInput::Create(), tempo = Testing::MidiTestInput::Create(),
         keys = Testing::MidiTestInput::Create();
    {
        DeviceInstance first(c, output.get(), "Unit");
        first.SetOSOutput(os.get());
        first.SetQuorvelInput(in.get());
        first.SetTempoInput(tempo.get());
        first.SetKeyboardInput(keys.get());
        first.SetFirmwareVersion(77);
        DeviceInstance copy = first;
        // One reference is the test's own, one belongs to first and one to copy. A copy that did
        // not take its own reference would close the port under the other instance when it was
        // destroyed.
        EXPECT_EQ(output->RefCount(), 3);
        EXPECT_EQ(keys->RefCount(), 3);
        EXPECT_EQ(copy.GetFirmwareVersion(), 77);
        EXPECT_EQ(copy.GetAlias(), "Unit");
        // This instance starts with os as its main output, so the assignment has to release that
        // reference as well as take the ones held by copy.
        DeviceInstance other(c, os.get(), "Other");
        other = copy;
        // The four holders are the test, first, copy and now other, through its OS output. If the
        // assignment had not released other's earlier reference, the count would be 5.
        EXPECT_EQ(os->RefCount(), 4) << "the copy's OS output, and no longer other's Quorvel-port output";
        first.SetTempoInput(nullptr);
        // Before this call there were four references to the tempo input. Setting a port to null
        // releases the reference of this instance alone and leaves copy and other as they were.
        EXPECT_EQ(tempo->RefCount(), 3);
    }
    // With the three instances gone, the test's own reference must be the last one on each port.
    // The list names its element type because inputs and outputs are different pointer types and
    // no common one could be deduced.
    for (RefCounted* port : std::initializer_list<RefCounted*>{output.get(), os.get(), in.get(), tempo.get(), keys.get()})
        EXPECT_EQ(port->RefCount(), 1);
}

// Firmware files ----------------------------------------------------------------------

TEST(DeviceFirmware, UpdateResourcesAndTheUpToDateRule)
{
    Testing::TempHomeAndRoot scope;
    const Classes classes = DeviceClassRegistry::CreateClasses();
    // The lookups below resolve inside the temporary root, so the result does not depend on what
    // is installed on the machine running the test.
    const std::string resources = scope.Root() + "/Applications/QuorvelServer.app/Contents/Resources";
    MakeDirectory(resources);
    // The path is built from the class's folder and the file name, and it is returned although the
    // file does not exist yet. All the Kestrum classes checked here share one folder, and class 7
    // has no update resource, which it reports as an empty string.
    EXPECT_EQ(classes[1]->GetOSUpdateResource("OS.syx"), resources + "/OS Update/Trovex QJ/OS.syx");
    EXPECT_EQ(classes[10]->GetOSUpdateResource("OS.syx"), resources + "/OS Update/Kestrum/OS.syx");
    EXPECT_EQ(classes[16]->GetOSUpdateResource("OS.syx"), resources + "/OS Update/Kestrum/OS.syx");
    EXPECT_EQ(classes[7]->GetOSUpdateResource("OS.syx"), "");

    auto output = Testing::MidiTestOutput::Create();
    DeviceInstance qj(*classes[1], output.get(), "QJ");
    // This runs before a version is set and before the file is written. Both steps have to come
    // later, because a missing file makes a unit of any version count as current.
    EXPECT_TRUE(qj.IsOSUpToDate()) << "no firmware file: nothing to update";
    scope.Folder().WriteFile("root/Applications/QuorvelServer.app/Contents/Resources/OS Update/Trovex QJ/OS.syx",
                             "F0");
    // The file holds just the two characters F0, so the limit cannot come from its contents. It
    // belongs to the class: 4111 is too old and 4112 is accepted.
    qj.SetFirmwareVersion(4111);
    EXPECT_FALSE(qj.IsOSUpToDate());
    qj.SetFirmwareVersion(4112);
    EXPECT_TRUE(qj.IsOSUpToDate());
}

TEST(DeviceFirmware, TheKeyboardImageVersion)
{
    Testing::TempHomeAndRoot scope;
    const Vek49FaderClass faders;
    // The value -1 means that no version could be read. The class takes that as current, so a
    // keyboard is not offered an update that does not exist.
    EXPECT_EQ(VekFileVersion(), -1);
    EXPECT_TRUE(faders.IsFirmwareUpToDate(0)) << "without an image every keyboard is current";
    const std::string image = "root/Applications/QuorvelServer.app/Contents/Resources/OS Update/Kestrum/OS.syx";
    // The length is given explicitly because the data contains zero bytes, at which a plain
    // literal would end. The version takes six digits from bytes 8 to 13, here 0, 0, 1, 2, 3, 4,
    // which read as 1234. Unlike the QJ limit, this one comes from the file itself.
    scope.Folder().WriteFile(image, std::string("\xF0\x00\x61\x51\x00\x01\x02\x03\x00\x00\x01\x02\x03\x04\xF7", 15));
    EXPECT_EQ(VekFileVersion(), 1234);
    EXPECT_TRUE(faders.IsFirmwareUpToDate(1234));
    EXPECT_FALSE(faders.IsFirmwareUpToDate(1233));
    // The bootloader class follows the same image, so a unit waiting in its bootloader is also
    // reported as out of date.
    EXPECT_FALSE(VekFaderBootloaderClass().IsFirmwareUpToDate(1233));
    // Thirteen bytes end at index 12, one digit short, so the version is again -1 rather than a
    // number made from five digits.
    scope.Folder().WriteFile(image, std::string("\xF0\x00\x61\x51\x00\x01\x02\x03\x00\x00\x01\x02\x03", 13));
    EXPECT_EQ(VekFileVersion(), -1) << "too short for its six digits";
}

// Discovery ---------------------------------------------------------------------------

class Discovery : public ::testing::Test {
protected:
    // A first-generation unit: control messages on port 3, tempo on 2, keyboard and
    // firmware on 1.
    MidiObjectRef AddQJ(const std::string& name, const std::string& model = "Trovex QJ")
    {
        return units.Add(name, model, {"Port 1", "Port 2", "Port 3"});
    }

    // GoogleTest builds a new fixture object for each test, so units added in one test do not
    // carry over to the next.
    Units units;
    const Classes classes = DeviceClassRegistry::CreateClasses();
};

TEST_F(Discovery, AFirstGenerationUnitIsFoundWithItsPortsAndVersion)
{
    const MidiObjectRef unit = AddQJ("My QJ");
    // The reply is set up on port 2 alone, the tempo port, so a version of 4200 shows that the
    // query went there first.
    units.AnswerIdentity(unit, "Port 2", "4200", 0x01);

    const std::vector<DeviceInstance> found = classes[1]->CreateInstances({});
    // Fatal, because the lines below index the first element.
    ASSERT_EQ(found.size(), 1u);
    const DeviceInstance& qj = found[0];
    EXPECT_EQ(&qj.GetClass(), classes[1].get());
    EXPECT_EQ(qj.GetAlias(), "My QJ");
    EXPECT_EQ(qj.GetFirmwareVersion(), 4200);
    EXPECT_EQ(qj.GetQuorvelOutput()->GetPortHandle(), units.DestinationHandle(unit, "Port 3"));
    EXPECT_EQ(qj.GetQuorvelOutput()->GetDeviceHandle(), units.DeviceHandle(unit));
    EXPECT_EQ(qj.GetOSOutput()->GetPortHandle(), units.DestinationHandle(unit, "Port 1"));
    // An input may be null when no matching port was found, so all three are checked before any is
    // dereferenced.
    ASSERT_TRUE(qj.GetQuorvelInput() && qj.GetTempoInput() && qj.GetKeyboardInput());
    EXPECT_EQ(qj.GetQuorvelInput()->GetPortHandle(), units.SourceHandle(unit, "Port 3"));
    EXPECT_EQ(qj.GetTempoInput()->GetPortHandle(), units.SourceHandle(unit, "Port 2"));
    EXPECT_EQ(qj.GetKeyboardInput()->GetPortHandle(), units.SourceHandle(unit, "Port 1"));
    // The counts are read before the other two classes search, because a search by another class
    // may send queries of its own. A query on port 3 would mean that the fallback ran although the
    // tempo port had answered.
    EXPECT_EQ(units.Requests(unit, "Port 2", IdentityRequest()), 1) << "asked once on its tempo port";
    EXPECT_EQ(units.Requests(unit, "Port 3", IdentityRequest()), 0);
    EXPECT_TRUE(classes[2]->CreateInstances({}).empty()) << "not the knob-only variant";
    EXPECT_TRUE(classes[3]->CreateInstances({}).empty());
}

TEST(DiscoveryOfVariants, TheVariantDecidesBetweenTheFirstGenerationAndItsKnobOnlyVariant)
{
    const Classes classes = DeviceClassRegistry::CreateClasses();
    struct Case {
        const char* version;
        std::uint8_t variant;
        bool knobOnly;
    };
    // Version 4300 appears with both letters, so there the variant alone decides. The other two
    // rows pair a low version with a small variant byte. In each row exactly one of the two
    // classes claims the unit, so it is neither lost nor listed twice.
    const Case cases[] = {{"4300", 'Z', true}, {"1014", 0x01, true}, {"4300", 'Y', false}, {"1015", 0x00, false}};
    for (const Case& c : cases) {
        // A new world for each row, since units left over from an earlier row would be found again
        // and spoil the counts.
        Units world;
        const MidiObjectRef unit = world.Add("QJ", "Trovex QJ", {"Port 1", "Port 2", "Port 3"});
        world.AnswerIdentity(unit, "Port 2", c.version, c.variant);
        EXPECT_EQ(classes[1]->CreateInstances({}).size(), c.knobOnly ? 0u : 1u) << c.version << " " << c.variant;
        EXPECT_EQ(classes[2]->CreateInstances({}).size(), c.knobOnly ? 1u : 0u) << c.version << " " << c.variant;
    }
}

TEST_F(Discovery, ACompactUnitReportingTheKnobOnlyVariantIsClaimedByTwoClasses)
{
    const MidiObjectRef unit = AddQJ("Compact", "Trovex QJ Compact");
    units.AnswerIdentity(unit, "Port 2", "4300", 'Z');
    // Class 1 refuses the Compact name, class 2 accepts both the name and the variant, and class 3
    // goes by the name. One physical unit therefore comes back from two classes, and whoever
    // merges the results must expect that.
    EXPECT_TRUE(classes[1]->CreateInstances({}).empty());
    EXPECT_EQ(classes[2]->CreateInstances({}).size(), 1u);
    EXPECT_EQ(classes[3]->CreateInstances({}).size(), 1u) << "the device list keeps one of them";
}

TEST_F(Discovery, TheQueryFallsBackToTheQuorvelPortAndTakesOneMessagePerTry)
{
    const MidiObjectRef unit = AddQJ("QJ");
    Bytes sixteen = IdentityReply("4200", 1);
    // Cutting to 15 bytes and adding 0xF7 makes a properly ended message of 16 bytes. It is one
    // byte short of holding a variant, so the parser gives version 0 and the query has to go on.
    sixteen.resize(15);
    sixteen.push_back(0xF7);
    // The tempo output stays silent; the Quorvel-port output is answered on the tempo
    // input, first with a message too short to carry a version.
    units.Answer(unit, "Port 3", "Port 2", IdentityRequest(), {sixteen, IdentityReply("4201", 2)});
    const std::vector<DeviceInstance> found = classes[1]->CreateInstances({});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].GetFirmwareVersion(), 4201);
    // The silent tempo port uses up all its tries before the other port is asked. There the first
    // request brings the short message and the second brings 4201, hence 2. Had one try read on
    // past the short message, a single request would have been enough.
    EXPECT_EQ(units.Requests(unit, "Port 2", IdentityRequest()), MidiDeviceClass::IDENTITY_TRIES);
    EXPECT_EQ(units.Requests(unit, "Port 3", IdentityRequest()), 2);
}

TEST_F(Discovery, TwoSecondGenerationUnitsKeepTheirOwnPorts)
{
    // Every port of either unit passes the class's own pairing test (the model name).
    const MidiObjectRef first = units.Add("QJ MkII", "QJ MkII", {"Port", "Port 1", "Port 2"});
    const MidiObjectRef second = units.Add("QJ MkII 2", "QJ MkII", {"Port", "Port 1", "Port 2"});
    units.AnswerIdentity(first, "Port", "1312", 0);
    units.AnswerIdentity(second, "Port", "1400", 0);

    const std::vector<DeviceInstance> found = classes[4]->CreateInstances({});
    ASSERT_EQ(found.size(), 2u);
    for (const DeviceInstance& instance : found) {
        // The units are told apart by alias, so the test does not depend on the order in which
        // they are found. If a port were paired by model name alone, one unit could end up with
        // the other's tempo input, and the handle checks below would show it.
        const MidiObjectRef unit = instance.GetAlias() == "QJ MkII" ? first : second;
        SCOPED_TRACE(instance.GetAlias());
        EXPECT_EQ(instance.GetFirmwareVersion(), unit == first ? 1312 : 1400);
        EXPECT_EQ(instance.GetQuorvelOutput()->GetDeviceHandle(), units.DeviceHandle(unit));
        // A second-generation unit has no separate firmware port: its "Port" serves as the Quorvel
        // port and the OS output, and port 2 brings the tempo.
        EXPECT_EQ(instance.GetOSOutput()->GetPortHandle(), units.DestinationHandle(unit, "Port"));
        ASSERT_TRUE(instance.GetTempoInput());
        EXPECT_EQ(instance.GetTempoInput()->GetPortHandle(), units.SourceHandle(unit, "Port 2"));
        EXPECT_EQ(instance.GetQuorvelInput()->GetPortHandle(), units.SourceHandle(unit, "Port"));
    }
}

TEST_F(Discovery, TwoKeyboardsAreAskedOnTheirOwnTempoPorts)
{
    const MidiObjectRef first = units.Add("Kestrum 49", "Kestrum 49", {"Kestrum 49 (Faders)", "Kestrum Control"});
    const MidiObjectRef second = units.Add("Kestrum 49 B", "Kestrum 49", {"Kestrum 49 (Faders)", "Kestrum Control"});
    // Each keyboard answers on its own control port with a different version, so a swapped pairing
    // shows up as swapped numbers.
    units.Answer(first, "Kestrum Control", "Kestrum Control", kVekQuery, {VekReply(1234)});
    units.Answer(second, "Kestrum Control", "Kestrum Control", kVekQuery, {VekReply(2345)});

    const std::vector<DeviceInstance> found = classes[10]->CreateInstances({});
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].GetFirmwareVersion(), 1234);
    EXPECT_EQ(found[1].GetFirmwareVersion(), 2345);
    EXPECT_EQ(found[1].GetOSOutput()->GetPortHandle(), units.DestinationHandle(second, "Kestrum Control"));
    EXPECT_EQ(found[1].GetTempoInput()->GetPortHandle(), units.SourceHandle(second, "Kestrum Control"));
    // One request each: the first keyboard is not asked again while the second is being
    // identified, and the second is asked on its own port straight away.
    EXPECT_EQ(units.Requests(first, "Kestrum Control", kVekQuery), 1);
    EXPECT_EQ(units.Requests(second, "Kestrum Control", kVekQuery), 1);
    EXPECT_TRUE(classes[11]->CreateInstances({}).empty()) << "not the 25-key class";
}

TEST_F(Discovery, AKeyboardIsAskedOnItsOwnControlPortBeforeAnotherKeyboards)
{
    // Behind a bridge each keyboard is one device with its control port; the class's
    // pairing test takes any "Kestrum" port, the other size's first in the list too.
    const MidiObjectRef other = units.Add("Kestrum 25", "Kestrum 25", {"Kestrum 25 (Faders)", "Kestrum Control"});
    const MidiObjectRef own = units.Add("Kestrum 49", "Kestrum 49", {"Kestrum 49 (Faders)", "Kestrum Control"});
    // The 25-key unit would answer too, and with 2500. A query sent to the wrong keyboard would
    // therefore succeed and give a believable but wrong version, which is why the version, the
    // port handles and the request count are all checked.
    units.Answer(other, "Kestrum Control", "Kestrum Control", kVekQuery, {VekReply(2500)});
    units.Answer(own, "Kestrum Control", "Kestrum Control", kVekQuery, {VekReply(4900)});

    const std::vector<DeviceInstance> found = classes[10]->CreateInstances({});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].GetFirmwareVersion(), 4900);
    EXPECT_EQ(found[0].GetOSOutput()->GetPortHandle(), units.DestinationHandle(own, "Kestrum Control"));
    EXPECT_EQ(found[0].GetTempoInput()->GetPortHandle(), units.SourceHandle(own, "Kestrum Control"));
    EXPECT_EQ(units.Requests(other, "Kestrum Control", kVekQuery), 0);
}

TEST_F(Discovery, AFaderPortWithoutAVersionIsKeptAndTheReasonIsTold)
{
    // The temporary root holds no firmware image, which the second half of the test depends on for
    // its "no OS image" reason.
    Testing::TempHomeAndRoot scope;
    const MidiObjectRef noTempo = units.Add("Kestrum 49", "Kestrum 49", {"Kestrum 49 (Faders)"});
    testing::internal::CaptureStdout();
    std::vector<DeviceInstance> found = classes[10]->CreateInstances({});
    // The whole text is compared here, including the line break, while the second case looks for
    // its reason alone. A failed version query does not drop the keyboard: it is kept and counted
    // as current.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Kestrum fader port \"Kestrum 49\" gave no firmware version (no port to ask it on); it is taken as "
              "current\n");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found[0].IsOSUpToDate());
    // The first keyboard has to go before the second is added, or the next search would return two
    // instances.
    units.Remove(noTempo);

    units.Add("Kestrum 49", "Kestrum 49", {"Kestrum 49 (Faders)", "Kestrum Control"});
    testing::internal::CaptureStdout();
    found = classes[10]->CreateInstances({});
    EXPECT_NE(testing::internal::GetCapturedStdout().find("(no reply and no OS image)"), std::string::npos)
        << "a silent keyboard without an image";
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found[0].IsOSUpToDate());
}

TEST_F(Discovery, TheBootloaderIsFoundOnlyWithoutTheNormalFirmwareInput)
{
    const MidiObjectRef loader = units.Add("Kestrum", "Kestrum", {"Kestrum Boot"});
    units.Answer(loader, "Kestrum Boot", "Kestrum Boot", kVekQuery, {VekReply(900)});
    std::vector<DeviceInstance> found = classes[16]->CreateInstances({});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].GetFirmwareVersion(), 900);

    // The keyboard is added without ports and then given a single source, so it has an input and
    // no output. The port name keeps the same outer spaces as in the table of naming rules.
    const MidiObjectRef keyboard = units.Add("Kestrum", "Kestrum", {});
    units.AddSource(keyboard, " Kestrum MIDI In ");
    // The bootloader port is still there and still able to answer. The presence of the normal
    // firmware's input is enough to make the class return nothing.
    EXPECT_TRUE(classes[16]->CreateInstances({}).empty());
}

TEST_F(Discovery, GridUnitsAreKeptWithoutAQueryAndOtherGridProductsAreNot)
{
    const MidiObjectRef grid = units.Add("Glimtrove", "Glimtrove", {"Port 1"});
    units.Add("Glimtrove Mini", "Glimtrove Mini", {"Port 1"});
    const std::vector<DeviceInstance> found = classes[6]->CreateInstances({});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].GetAlias(), "Glimtrove");
    // The class takes the unit on its name alone and sends no identity request, so a unit that
    // would never reply is found all the same.
    EXPECT_EQ(units.Requests(grid, "Port 1", IdentityRequest()), 0);
    // With no port that counts as an OS port, the Quorvel output is used for both roles. The two
    // getters return the same object, not two objects opened on one port.
    EXPECT_EQ(found[0].GetOSOutput(), found[0].GetQuorvelOutput()) << "no OS port of its own";
}

TEST_F(Discovery, AnOutputThatCannotBeOpenedIsSkipped)
{
    units.Add("Glimtrove", "Glimtrove", {"Port 1"});
    // Ports now fail to open while the unit stays listed, so its name still matches and only the
    // opening goes wrong.
    units.world.FailPorts(true);
    EXPECT_TRUE(classes[6]->CreateInstances({}).empty());
    units.world.FailPorts(false);
    // The same unit is found once ports open again. That shows the empty result came from the
    // failure and that a failed search does not exclude the unit from later ones.
    EXPECT_EQ(classes[6]->CreateInstances({}).size(), 1u);
}
