// The Audio Unit plug-in manager on real component bundles in a temporary home and
// system root: the shipped wrapper bundle with its slot table, units registered by the
// project's Component Manager, and the slot table checked byte by byte.
#include "AudioUnits/AUSlotTable.h"
#include "Program.h"
#include "common/Folders.h"
#include "common/NeverWrap.h"
#include "common/PropertyLists.h"
#include "common/Preferences.h"
#include "midi/FileSystem.h"
#include "platform/core/ResourceFile.h"
#include "platform/ui/Alert.h"
#include "shell/AudioUnitPluginManager.h"
#include "shell/tests/HelperSandbox.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

using Testing::IndexOf;
using Testing::ReadFile;
namespace Slots = AUSlotTable;

namespace {

const std::string kShipped =
    std::string(QUORVEL_TEST_STAGE_ROOT) + "/Applications/QuorvelServer.app/Contents/Resources/AUQuorvelClient.bundle";

// One unit as the tests describe it. The three codes need four characters each, because Code reads
// exactly that many; name and info become string resources, and platforms gives one platform entry
// per number.
struct UnitSpec {
    std::string type, subtype, manufacturer, name, info;
    std::vector<std::uint16_t> platforms;
};

// Appends the low bytes of value, highest first, as resource data is big-endian. Put(out, 0x10000,
// 4) shifts by 24, 16, 8 and 0 and appends 00 01 00 00; with bytes = 2 the upper half is dropped,
// so 128 becomes 00 80.
void Put(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes)
{
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        out.push_back(std::uint8_t(value >> shift));
}

// Packs four characters with the first one highest: "aufx" becomes 0x61756678. The casts through
// uint8_t keep a character above 0x7F from being sign-extended over its neighbours. Shorter codes
// must be padded by the caller, hence "STR " with its space.
std::uint32_t Code(const std::string& text)
{
    return std::uint32_t(std::uint8_t(text[0])) << 24 | std::uint32_t(std::uint8_t(text[1])) << 16 |
           std::uint32_t(std::uint8_t(text[2])) << 8 | std::uint8_t(text[3]);
}

// A length byte followed by the text without a terminator, so an empty text gives the single byte
// 0. The length has one byte, which limits the text to 255 characters.
std::vector<std::uint8_t> Pascal(const std::string& text)
{
    std::vector<std::uint8_t> out{std::uint8_t(text.size())};
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

// A unit's component bundle as a vendor ships it: the test unit's code and one extended
// component resource per unit, with its information string and platform entries.
void WriteUnitBundle(const std::string& folder, const std::string& bundle, const std::vector<UnitSpec>& units)
{
    const std::string path = folder + "/" + bundle + ".component";
    MakeDirectory(path + "/Contents/MacOS");
    MakeDirectory(path + "/Contents/Resources");
    ASSERT_TRUE(CopyFileOrDir(AU_TEST_UNIT, path + "/Contents/MacOS/" + bundle));
    std::vector<Platform::ResourceFile::Resource> resources;
    // Each unit takes two ids, one for its name string and the next for its information string:
    // the first unit has 128 and 129, the second 130 and 131. Ids count per resource type, so
    // "thng", "STR " and "dlle" can all use 128.
    std::int16_t id = 128;
    // The name of the entry point in the copied code, NUL included. Every unit of the bundle
    // refers to this one resource, so they all share the same entry.
    resources.push_back({Code("dlle"), 128, {'A', 'u', 'T', 'e', 's', 't', 'U', 'n', 'i', 't', 'E', 'n', 't', 'r', 'y', 0}});
    for (const UnitSpec& unit : units) {
        std::vector<std::uint8_t> thing;
        for (const std::string& code : {unit.type, unit.subtype, unit.manufacturer})
            Put(thing, Code(code), 4);
        Put(thing, 0, 4);  // flags
        Put(thing, 0, 4);  // mask
        // Four references of type and id, in the fixed order code, name, information, icon. The
        // two strings are the ones added below under id and id + 1; no icon resource is written.
        for (auto [type, ref] : {std::pair{"dlle", 128}, {"STR ", id}, {"STR ", id + 1}, {"ICN#", 128}}) {
            Put(thing, Code(type), 4);
            Put(thing, std::uint32_t(ref), 2);
        }
        Put(thing, 0x10000, 4);
        Put(thing, 0, 4);  // registration flags
        Put(thing, 0, 2);  // icon family
        // The count comes before its entries of 4 + 4 + 2 + 2 = 12 bytes. A unit with platforms
        // {8, 6} gets a 2 and 24 bytes; one with an empty list gets a 0 and nothing after it.
        Put(thing, std::uint32_t(unit.platforms.size()), 4);
        for (std::uint16_t platform : unit.platforms) {
            Put(thing, 0, 4);
            Put(thing, Code("dlle"), 4);
            Put(thing, 128, 2);
            Put(thing, platform, 2);
        }
        resources.push_back({Code("thng"), id, thing});
        resources.push_back({Code("STR "), id, Pascal(unit.name)});
        resources.push_back({Code("STR "), std::int16_t(id + 1), Pascal(unit.info)});
        id = std::int16_t(id + 2);
    }
    const auto bytes = Platform::ResourceFile::Build(resources);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a scan can read it.
    std::ofstream(path + "/Contents/Resources/" + bundle + ".rsrc", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Reads the file anew on each call, so a test sees what is on disk at that moment. An offset past
// the end makes substr throw; a range that runs over the end comes back shorter.
std::string Bytes(const std::string& file, std::size_t offset, std::size_t count)
{
    return ReadFile(file).substr(offset, count);
}

// Each test gets a sandbox with a shipped component and two unit bundles, but no installed
// component. A test that reads or patches the installed table must first call Install or Enable.
class AudioUnitManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The shipped slot table, and a small stand-in for its code: only a host needs the real code.
        MakeDirectory(shipped + "/Contents/MacOS");
        MakeDirectory(shipped + "/Contents/Resources");
        ASSERT_TRUE(CopyFileOrDir(kShipped + AudioUnitPluginManager::RESOURCE_FILE,
                                  shipped + AudioUnitPluginManager::RESOURCE_FILE));
        std::ofstream(shipped + "/Contents/MacOS/AUQuorvelClient") << "wrapper code v1";
        // Set explicitly because the preference decides how subtypes are made; most expected bytes
        // below are those of the plain products.
        Preferences::Write(LOGIC_FRIENDLY_AU_WRAPPER, 0);
        WriteUnitBundle(GetUserAUDirectory(), "Delays", {{"aufx", "dely", "appl", "Acme: Delay", "A plain delay", {8, 6}}});
        // A bundle's platforms are those of all its component resources.
        WriteUnitBundle(GetUserAUDirectory(), "Synths",
                        {{"aumu", "synt", "Acme", "Acme: Synth", "", {5}}, {"aumu", "syn2", "Acme", "Acme: Synth 2", "", {}}});
        // Drops whatever was shown during the set-up, so that a test counts its own alerts alone.
        Platform::TakeShownAlerts();
    }

    // Patches the installed table in place. Opening with both in and out keeps the rest of the
    // file, where out alone would empty it; it also creates no file, so without an installed
    // component nothing is written.
    void Write(std::size_t offset, const std::string& bytes) const
    {
        std::fstream file(table, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(std::streamoff(offset));
        file.write(bytes.data(), std::streamsize(bytes.size()));
    }

    // The whole name field of a slot: the name, a NUL, the manufacturer and subtype codes, then
    // blanks up to the field's 64 bytes.
    std::string Field(int slot) const { return Bytes(table, Slots::NameOffset(slot), Slots::kFieldSize); }

    // The component as a unit wrapped before installed it.
    void Install() const { ASSERT_TRUE(CopyFileOrDir(shipped, installed)); }

    // Scans and enables the named unit (installing the component).
    bool Enable(AudioUnitPluginManager& manager, const std::string& name) const
    {
        manager.FindPlugins(true);
        // The index is looked up by name after the scan, so tests do not depend on the order in
        // which units are listed. The check below is an EXPECT because ASSERT macros cannot be
        // used in a function returning a value.
        const int i = IndexOf(manager, name);
        EXPECT_GE(i, 0) << name;
        return manager.EnablePlugin(i);
    }

    // Declared first because members are initialized in order of declaration: the paths below are
    // asked for once the sandbox is set up, and the sandbox is destroyed after them.
    Testing::HelperSandbox box;
    // The user has Audio Units of their own: the folder is there.
    std::string components = MakeUserAUDirectory();
    std::string shipped = AudioUnitPluginManager::ShippedComponent();
    std::string installed = AudioUnitPluginManager::InstalledComponent();
    // The path is fixed here, but the file exists only once the component has been installed.
    std::string table = installed + AudioUnitPluginManager::RESOURCE_FILE;
};

// Checks the generated table at literal positions, so a change of the layout shows up here and not
// just as a wrapper that hosts cannot read.
TEST(AudioUnitSlotTable, ShipsEverySlotFreeAtItsOffsets)
{
    const auto bytes = Slots::BuildShipped();
    const std::string text(bytes.begin(), bytes.end());
    // Must stop the test on failure, since the substr calls below would throw on a shorter text.
    ASSERT_GT(text.size(), Slots::kMapOffset);
    // 0x41 is 65: the length byte and the 64 characters of the name. The string is built with an
    // explicit count because a plain literal would end at its first zero.
    EXPECT_EQ(text.substr(256, 4), std::string("\0\0\0\x41", 4)) << "the first name's data length";
    EXPECT_EQ(text[260], 64) << "its length byte";
    // The first two slots show the distance between slots, and 502 is the last of the 503.
    for (int slot : {0, 1, 502}) {
        EXPECT_EQ(text.substr(Slots::NameOffset(slot), 64), std::string(64, ' '));
        // A free slot carries the type "noAU". The manufacturer stands 8 bytes on, after the four
        // of the type and the four of the subtype, and is the wrapper's own even in a free slot.
        EXPECT_EQ(text.substr(Slots::TypeOffset(slot), 4), "noAU");
        EXPECT_EQ(text.substr(Slots::TypeOffset(slot) + 8, 4), "HLDa");
        EXPECT_EQ(text[Slots::X86_64Offset(slot)], 8);
    }
    EXPECT_EQ(text.substr(Slots::kEntryPointArea - 1, 21), std::string("AUQuorvelClientEntry\0", 21));
    EXPECT_EQ(text.substr(Slots::kMapOffset, 4), text.substr(0, 4)) << "the map starts with the header's copy";
}

// The codes are multiplied byte by byte, keeping the low 8 bits: 'a' * 'd' is 97 * 100 = 9700,
// which leaves 228 or 0xE4, and 'l' * 'y' is 108 * 121 = 13068, which leaves 0x0C. In the
// lower-case form the expected letters are those bytes modulo 25 counted from 'a': 228 gives 3, so
// 'd', and 48 gives 23, so 'x'.
TEST(AudioUnitSlotTable, NewSubtypesMultiplyTheCodes)
{
    const std::array<char, 4> appl{'a', 'p', 'p', 'l'}, dely{'d', 'e', 'l', 'y'};
    EXPECT_EQ(AudioUnitPluginManager::MakeSubtype(appl, dely, false), (std::array<char, 4>{'\xE4', '\x30', '\x40', '\x0C'}));
    EXPECT_EQ(AudioUnitPluginManager::MakeSubtype(appl, dely, true), (std::array<char, 4>{'d', 'x', 'o', 'm'}));
    // A slot name holds at most 55 characters, because a NUL and two four-letter codes must still
    // fit in the 64 bytes. 45 characters plus the 10 of " (Quorvel)" just fit; with 50, five
    // characters of the suffix remain.
    EXPECT_EQ(AudioUnitPluginManager::SlotName(std::string(45, 'n')).size(), 55u);
    EXPECT_EQ(AudioUnitPluginManager::SlotName(std::string(50, 'n')), std::string(50, 'n') + " (Quo");
}

TEST_F(AudioUnitManager, ListsTheUnitsButNotTheWrappersOwnSlots)
{
    AudioUnitPluginManager manager;
    EXPECT_EQ(manager.GetType(), 1);
    manager.FindPlugins(true);
    ASSERT_EQ(manager.GetPlugCount(), 3) << "503 slots of the wrapper are not units";
    const int delay = IndexOf(manager, "Acme: Delay");
    ASSERT_GE(delay, 0);
    // A unit has no path of its own to show, so the manager gives its name here too.
    EXPECT_EQ(manager.GetPlugPath(delay), "Acme: Delay");
    EXPECT_FALSE(manager.Is64Bit(delay));
    EXPECT_FALSE(manager.IsQuorvelled(delay));
    EXPECT_FALSE(manager.IsSDKSupported(delay));
    // An index past the three units yields an empty name and a refusal rather than an access
    // outside the list.
    EXPECT_EQ(manager.GetPlugName(99), "");
    EXPECT_FALSE(manager.EnablePlugin(99));
}

// The bundle is marked through its Info.plist, and both of its states are compared in one scan: a
// unit of the marked bundle reports support, a unit of the other bundle does not.
TEST_F(AudioUnitManager, UnitsOfARefusedBundleSupportTheSystemThemselves)
{
    auto info = Platform::PropertyList::CreateDictionary();
    info->SetString("CFBundleExecutable", "Synths");
    info->SetBool("QuorvelWrap", true);
    ASSERT_TRUE(info->WriteFile(GetUserAUDirectory() + "/Synths.component/Contents/Info.plist"));
    // Forgotten before the scan so that the new Info.plist counts, and again at the end so that
    // the mark does not reach later tests in this process.
    ForgetAudioUnitIgnoreList();
    AudioUnitPluginManager manager;
    manager.FindPlugins(false);
    EXPECT_TRUE(manager.IsSDKSupported(IndexOf(manager, "Acme: Synth")));
    EXPECT_FALSE(manager.IsSDKSupported(IndexOf(manager, "Acme: Delay")));
    ForgetAudioUnitIgnoreList();
}

TEST_F(AudioUnitManager, EnablingWritesTheSlotAsBytes)
{
    AudioUnitPluginManager manager;
    ASSERT_TRUE(Enable(manager, "Acme: Delay"));
    // "Acme: Delay" with its suffix has 21 characters; the NUL and the two codes make 30, and 34
    // blanks fill the field to 64.
    EXPECT_EQ(Field(0), std::string("Acme: Delay (Quorvel)\0appldely", 30) + std::string(34, ' '));
    EXPECT_EQ(Bytes(table, Slots::DescriptionOffset(0), 14), std::string("A plain delay\0", 14));
    EXPECT_EQ(Bytes(table, Slots::TypeOffset(0), 8), "aufx\xE4\x30\x40\x0C");
    // The bundle's platforms {8, 6} land in one byte per architecture, 6 for i386 and 8 for
    // x86_64. PowerPC has no entry and stays 0.
    EXPECT_EQ(Bytes(table, Slots::PowerPCOffset(0), 1), std::string(1, '\0'));
    EXPECT_EQ(Bytes(table, Slots::I386Offset(0), 1), "\x06");
    EXPECT_EQ(Bytes(table, Slots::X86_64Offset(0), 1), "\x08");
    EXPECT_FALSE(manager.IsQuorvelled(IndexOf(manager, "Acme: Delay"))) << "the lists change only with a scan";

    const std::string before = ReadFile(table);
    // The list still says "not wrapped", as no scan has run since. Enabling again must
    // nevertheless find the slot already in the table, or the unit would take a second one.
    EXPECT_TRUE(manager.EnablePlugin(IndexOf(manager, "Acme: Delay"))) << "already wrapped";
    EXPECT_EQ(ReadFile(table), before) << "and nothing written";

    ASSERT_TRUE(manager.EnablePlugin(IndexOf(manager, "Acme: Synth")));
    EXPECT_EQ(Bytes(table, Slots::TypeOffset(1), 4), "aumu");
    // An empty information string is stored as a lone NUL, which replaces what a free slot has
    // there.
    EXPECT_EQ(Bytes(table, Slots::DescriptionOffset(1), 1), std::string(1, '\0'));
    EXPECT_EQ(Bytes(table, Slots::PowerPCOffset(1), 1), "\x05");
    EXPECT_EQ(Bytes(table, Slots::X86_64Offset(1), 1), std::string(1, '\0'));

    manager.FindPlugins(false);
    EXPECT_TRUE(manager.IsQuorvelled(IndexOf(manager, "Acme: Delay")));
    EXPECT_TRUE(manager.IsQuorvelled(IndexOf(manager, "Acme: Synth")));
}

TEST_F(AudioUnitManager, LogicFriendlyNamingGivesLowerCaseSubtypes)
{
    Preferences::Write(LOGIC_FRIENDLY_AU_WRAPPER, 1);
    AudioUnitPluginManager manager;
    ASSERT_TRUE(Enable(manager, "Acme: Delay"));
    EXPECT_EQ(Bytes(table, Slots::TypeOffset(0), 8), "aufxdxom");
}

// The product for this unit is E4 30 40 0C. Slot 7 holds it and slot 9 holds the next value, so
// the last byte goes from 0C over 0D to 0E. Slot 11 has 0E under the type "aumu", and only type
// and subtype together count.
TEST_F(AudioUnitManager, AClashRaisesTheLastByte)
{
    AudioUnitPluginManager manager;
    Install();
    manager.FindPlugins(true);
    // Written after the scan and without touching the names: the check for clashes has to look at
    // the codes in the file, even of slots whose name is still blank.
    Write(Slots::TypeOffset(7), "aufx\xE4\x30\x40\x0C");
    Write(Slots::TypeOffset(9), "aufx\xE4\x30\x40\x0D");
    Write(Slots::TypeOffset(11), "aumu\xE4\x30\x40\x0E");  // another type does not clash
    ASSERT_TRUE(manager.EnablePlugin(IndexOf(manager, "Acme: Delay")));
    EXPECT_EQ(Bytes(table, Slots::TypeOffset(0), 8), "aufx\xE4\x30\x40\x0E");
}

TEST_F(AudioUnitManager, DisablingFreesTheSlotForTheNextUnit)
{
    AudioUnitPluginManager manager;
    ASSERT_TRUE(Enable(manager, "Acme: Delay"));
    ASSERT_TRUE(manager.EnablePlugin(IndexOf(manager, "Acme: Synth")));
    // Disabling goes by the state of the last scan, so a unit wrapped since then is refused until
    // the next one.
    EXPECT_FALSE(manager.DisablePlugin(IndexOf(manager, "Acme: Delay"))) << "not wrapped as of the last scan";
    manager.FindPlugins(false);
    ASSERT_TRUE(manager.DisablePlugin(IndexOf(manager, "Acme: Delay")));
    // A freed slot gets blanks as its name, asterisks as its description and the type "noAU"
    // again. The neighbouring slot keeps its place, so slots are not moved up to close the gap.
    EXPECT_EQ(Field(0), std::string(64, ' '));
    EXPECT_EQ(Bytes(table, Slots::DescriptionOffset(0), 64), std::string(64, '*'));
    EXPECT_EQ(Bytes(table, Slots::TypeOffset(0), 4), "noAU");
    EXPECT_EQ(Field(1).substr(0, 21), "Acme: Synth (Quorvel)");

    manager.FindPlugins(false);
    EXPECT_FALSE(manager.IsQuorvelled(IndexOf(manager, "Acme: Delay")));
    EXPECT_FALSE(manager.DisablePlugin(IndexOf(manager, "Acme: Delay")));
    ASSERT_TRUE(manager.EnablePlugin(IndexOf(manager, "Acme: Delay")));
    EXPECT_EQ(Field(0).substr(0, 21), "Acme: Delay (Quorvel)") << "the disabled slot is the first free one";
}

TEST_F(AudioUnitManager, LongNamesAreCutToTheirSlotAndStillFound)
{
    // The two lengths on either side of the limit: 45 characters keep the whole suffix, 50 do not.
    const std::string name45(45, 'L'), name50 = "Acme: " + std::string(44, 'M');
    WriteUnitBundle(GetUserAUDirectory(), "Long", {{"aufx", "lon1", "Acme", name45, "", {8}},
                                                   {"aufx", "lon2", "Acme", name50, "", {8}}});
    AudioUnitPluginManager manager;
    ASSERT_TRUE(Enable(manager, name45));
    ASSERT_TRUE(manager.EnablePlugin(IndexOf(manager, name50)));
    // 45 + 10 characters, a NUL and eight bytes of codes are exactly 64, so no blank is left. The
    // second name reaches the same length as 50 + 5.
    EXPECT_EQ(Field(0), name45 + " (Quorvel)" + std::string("\0Acmelon1", 9));
    EXPECT_EQ(Field(1), name50 + " (Quo" + std::string("\0Acmelon2", 9));
    manager.FindPlugins(false);
    // The full name is no longer in the table, so the lookup has to compare names cut in the same
    // way.
    EXPECT_TRUE(manager.IsQuorvelled(IndexOf(manager, name50)));
    EXPECT_TRUE(manager.DisablePlugin(IndexOf(manager, name50)));
    EXPECT_EQ(Field(1), std::string(64, ' '));
}

TEST_F(AudioUnitManager, AFullTableTakesNoMore)
{
    AudioUnitPluginManager manager;
    Install();
    manager.FindPlugins(true);
    // Only the names are overwritten, while the types still say "noAU": whether a slot is taken is
    // decided by its name. The NUL is added as a counted string because a literal would lose it.
    for (int slot = 0; slot < Slots::kSlots; ++slot)
        Write(Slots::NameOffset(slot), "Other " + std::to_string(slot) + std::string(1, '\0'));
    EXPECT_FALSE(manager.EnablePlugin(IndexOf(manager, "Acme: Delay")));
    manager.FindPlugins(false);
    EXPECT_FALSE(manager.IsQuorvelled(IndexOf(manager, "Acme: Delay")));
}

TEST_F(AudioUnitManager, OnlyTheFirstWrappedUnitInstallsTheComponent)
{
    AudioUnitPluginManager manager;
    manager.FindPlugins(true);
    EXPECT_FALSE(FileOrDirExists(installed)) << "a scan installs nothing";
    ASSERT_TRUE(manager.EnablePlugin(IndexOf(manager, "Acme: Delay")));
    EXPECT_EQ(ReadFile(installed + "/Contents/MacOS/AUQuorvelClient"), "wrapper code v1");
    EXPECT_EQ(Field(0).substr(0, 21), "Acme: Delay (Quorvel)");
    manager.FindPlugins(false);
    EXPECT_TRUE(manager.IsQuorvelled(IndexOf(manager, "Acme: Delay")));
}

TEST_F(AudioUnitManager, AHomeWithoutAComponentsFolderGetsOneOnlyWhenAUnitIsWrapped)
{
    // With the folder gone GetUserAUDirectory returns an empty string, which the next line makes
    // sure of; otherwise the test would not start from the case it is about.
    ASSERT_TRUE(DeleteFileOrDir(components));
    ASSERT_EQ(GetUserAUDirectory(), "");
    ASSERT_TRUE(MakeDirectory(box.Root() + "/Library/Audio/Plug-Ins/Components"));
    WriteUnitBundle(box.Root() + "/Library/Audio/Plug-Ins/Components", "Shared",
                    {{"aufx", "verb", "Bcme", "Bcme: Verb", "", {8}}});
    AudioUnitPluginManager manager;
    manager.FindPlugins(true);
    // Update has no installed component to refresh here and must not create the folder for one.
    manager.Update();
    EXPECT_FALSE(FileOrDirExists(components)) << "scanning and updating make no folder";
    const int verb = IndexOf(manager, "Bcme: Verb");
    ASSERT_GE(verb, 0) << "the machine's units are listed";
    EXPECT_FALSE(manager.IsQuorvelled(verb));
    ASSERT_TRUE(manager.EnablePlugin(verb));
    EXPECT_TRUE(FileExists(components + "/AUQuorvelClient.component" + AudioUnitPluginManager::RESOURCE_FILE));
}

TEST_F(AudioUnitManager, WithoutAWholeInstalledTableNothingIsWrapped)
{
    AudioUnitPluginManager manager;
    ASSERT_TRUE(Enable(manager, "Acme: Synth"));
    // Cuts the file where the name of slot 3 would start. Slot 0 is in use and others are free,
    // yet the table must be refused as a whole, and the size check shows that nothing was appended
    // to it.
    truncate(table.c_str(), off_t(Slots::NameOffset(3)));
    EXPECT_FALSE(manager.EnablePlugin(IndexOf(manager, "Acme: Delay"))) << "a table cut short";
    EXPECT_EQ(ReadFile(table).size(), Slots::NameOffset(3));
    manager.FindPlugins(false);
    EXPECT_FALSE(manager.IsQuorvelled(IndexOf(manager, "Acme: Delay")));
}

TEST_F(AudioUnitManager, AnUpgradeKeepsTheUsersSlots)
{
    AudioUnitPluginManager manager;
    ASSERT_TRUE(Enable(manager, "Acme: Delay"));
    const std::string executable = "/Contents/MacOS/AUQuorvelClient";
    // Any difference in the code makes the shipped component count as newer; the assertion after
    // it makes sure that there is something to upgrade.
    std::ofstream(shipped + executable, std::ios::app) << "newer";
    ASSERT_NE(ReadFile(shipped + executable), ReadFile(installed + executable));
    // The scan with the check replaces the code but carries the user's table over. The scan
    // without it further down confirms that the slot is in the file and not just in the manager's
    // lists.
    manager.FindPlugins(true);
    EXPECT_EQ(ReadFile(installed + executable), ReadFile(shipped + executable)) << "upgraded";
    EXPECT_TRUE(manager.IsQuorvelled(IndexOf(manager, "Acme: Delay")));
    manager.FindPlugins(false);
    EXPECT_TRUE(manager.IsQuorvelled(IndexOf(manager, "Acme: Delay"))) << "the slot survived";
    // Neither the set-aside component nor the temporary copy may remain after a successful
    // upgrade.
    EXPECT_FALSE(FileOrDirExists(installed + ".old"));
    EXPECT_FALSE(FileOrDirExists(GetTempDirectory() + "/AUQuorvelClienttemp.component"));
}

TEST_F(AudioUnitManager, ADamagedTableIsReplacedByTheShippedOne)
{
    AudioUnitPluginManager manager;
    ASSERT_TRUE(Enable(manager, "Acme: Delay"));
    // One extra byte is enough for the table to count as damaged. It is then replaced by the
    // shipped one, which costs the user's slots but raises no alert.
    std::ofstream(table, std::ios::app) << "x";
    manager.Update();
    EXPECT_EQ(ReadFile(table), ReadFile(shipped + AudioUnitPluginManager::RESOURCE_FILE));
    manager.FindPlugins(false);
    EXPECT_FALSE(manager.IsQuorvelled(IndexOf(manager, "Acme: Delay")));
    EXPECT_TRUE(Platform::TakeShownAlerts().empty());

    // A changed header counts as damage too.
    ASSERT_TRUE(manager.EnablePlugin(IndexOf(manager, "Acme: Delay")));
    // Byte 10 lies in the header, before the first slot's data at 256, and the file keeps its
    // size. This time the scan with the check does the repair instead of Update.
    Write(10, "?");
    manager.FindPlugins(true);
    EXPECT_EQ(ReadFile(table), ReadFile(shipped + AudioUnitPluginManager::RESOURCE_FILE));
}

// Three failures in turn, each of which must leave the installed component as it was: no shipped
// table to repair from, an installed component that cannot be copied, and a shipped component that
// cannot be copied.
TEST_F(AudioUnitManager, AnUnreadableShippedTableOrAFailedCopyChangesNothing)
{
    AudioUnitPluginManager manager;
    ASSERT_TRUE(Enable(manager, "Acme: Delay"));
    std::ofstream(table, std::ios::app) << "x";  // damaged, but still the user's slots
    const std::string damaged = ReadFile(table);
    const std::string shippedTable = shipped + AudioUnitPluginManager::RESOURCE_FILE;
    ASSERT_TRUE(DeleteFileOrDir(shippedTable));
    // A folder under the file's name exists but cannot be read as a file, whatever the rights of
    // the user running the test.
    MakeDirectory(shippedTable);  // cannot be read
    manager.FindPlugins(true);
    manager.Update();
    EXPECT_EQ(ReadFile(table), damaged);
    manager.FindPlugins(false);
    EXPECT_TRUE(manager.IsQuorvelled(IndexOf(manager, "Acme: Delay")));

    // The component cannot be copied (a pipe cannot be): Update keeps it and says so.
    ASSERT_EQ(mkfifo((installed + "/Contents/pipe").c_str(), 0600), 0);
    // Clears what the calls above may have shown, so that the single alert counted below belongs
    // to this Update.
    Platform::TakeShownAlerts();
    manager.Update();
    EXPECT_EQ(ReadFile(table), damaged);
    const auto alerts = Platform::TakeShownAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, "Quorvel");
    EXPECT_NE(alerts[0].message.find("unable to update some AudioUnits"), std::string::npos);

    // The shipped component cannot be copied: the upgrade keeps the installed one.
    DeleteFileOrDir(installed + "/Contents/pipe");
    // The shipped table is made whole again and the installed pipe removed, so the pipe put into
    // the shipped bundle below is the one thing that can stop the upgrade.
    DeleteFileOrDir(shippedTable);
    ASSERT_TRUE(CopyFileOrDir(kShipped + AudioUnitPluginManager::RESOURCE_FILE, shippedTable));
    std::ofstream(shipped + "/Contents/MacOS/AUQuorvelClient", std::ios::app) << "newer";
    ASSERT_EQ(mkfifo((shipped + "/Contents/pipe").c_str(), 0600), 0);
    const std::string executable = ReadFile(installed + "/Contents/MacOS/AUQuorvelClient");
    manager.FindPlugins(true);
    EXPECT_EQ(ReadFile(installed + "/Contents/MacOS/AUQuorvelClient"), executable);
    EXPECT_TRUE(FileExists(table));
    EXPECT_FALSE(FileOrDirExists(GetTempDirectory() + "/AUQuorvelClienttemp.component"));
}

TEST_F(AudioUnitManager, UpdateRefreshesTheComponentAndUninstallRemovesIt)
{
    AudioUnitPluginManager manager;
    ASSERT_TRUE(Enable(manager, "Acme: Delay"));
    // The contents are the same before and after Update, so the inode of the bundle folder is what
    // tells a replaced component from an untouched one.
    struct stat before{};
    ASSERT_EQ(stat(installed.c_str(), &before), 0);
    const std::string slots = ReadFile(table);
    manager.Update();
    struct stat after{};
    ASSERT_EQ(stat(installed.c_str(), &after), 0);
    EXPECT_NE(before.st_ino, after.st_ino) << "a fresh copy in its place";
    EXPECT_EQ(ReadFile(table), slots);
    EXPECT_TRUE(Platform::TakeShownAlerts().empty());
    manager.Uninstall();
    EXPECT_FALSE(FileOrDirExists(installed));
    manager.FindPlugins(false);
    EXPECT_FALSE(manager.IsQuorvelled(IndexOf(manager, "Acme: Delay")));
}

// The lister tool: a script in its place prints the units and exits with their number.
class SixtyFourBitList : public AudioUnitManager {
protected:
    // The quoted 'END' keeps the shell from expanding anything in the output. The stream closes at
    // the end of its statement, before the script is run, and the mode is set afterwards because a
    // new file is not executable.
    void Lister(const std::string& output, int status) const
    {
        const std::string path = box.Resources() + "/Vesker";
        std::ofstream(path) << "#!/bin/sh\ncat <<'END'\n" << output << "\nEND\nexit " << status << "\n";
        chmod(path.c_str(), 0755);
    }
};

TEST_F(SixtyFourBitList, UnitsOfTheListAreAddedAsX86_64Only)
{
    // Four units, of which two count: "No codes" lacks its codes and "Short" has a type of two
    // letters. "Far: Inner" sits inside another unit and is still taken. The status 2 matches the
    // number of complete units.
    Lister("<list><unit name=\"Far: Reverb\" desc=\"Big\" type=\"aufx\" subtype=\"verb\" mfr=\"FarX\">"
           "<unit name=\"Far: Inner\" desc=\"\" type=\"aumu\" subtype=\"innr\" mfr=\"FarX\"/></unit>"
           "<unit name=\"No codes\" desc=\"\"/><unit name=\"Short\" desc=\"\" type=\"au\" subtype=\"abcd\" mfr=\"FarX\"/>"
           "</list>",
           2);
    AudioUnitPluginManager manager;
    manager.FindPlugins(true);
    ASSERT_EQ(manager.GetPlugCount(), 5) << "the two complete elements, nested ones too";
    ASSERT_TRUE(manager.EnablePlugin(IndexOf(manager, "Far: Reverb")));
    ASSERT_TRUE(manager.EnablePlugin(IndexOf(manager, "Far: Inner")));
    EXPECT_EQ(Field(0).substr(0, 30), std::string("Far: Reverb (Quorvel)\0FarXverb", 30));
    EXPECT_EQ(Bytes(table, Slots::DescriptionOffset(0), 4), std::string("Big\0", 4));
    EXPECT_EQ(Bytes(table, Slots::TypeOffset(1), 4), "aumu");
    // Units from the list come without platform entries, so the PowerPC and i386 bytes stay 0 and
    // x86_64 is set to 8.
    EXPECT_EQ(Bytes(table, Slots::PowerPCOffset(0), 1) + Bytes(table, Slots::I386Offset(0), 1) +
                  Bytes(table, Slots::X86_64Offset(0), 1),
              std::string("\0\0\x08", 3));
    // The file used to pass the list must be gone after the scan.
    EXPECT_FALSE(FileOrDirExists("/tmp/QuorvelAU64List"));
}

TEST_F(SixtyFourBitList, AFailedRunOrABrokenListAddsNothing)
{
    // A good list with status 0, an unclosed element with status 1, and text that is not XML with
    // status 3. Status and text must both be good; otherwise just the three units of the bundles
    // remain.
    for (const auto& [output, status] : std::vector<std::pair<std::string, int>>{
             {"<unit name=\"A\" desc=\"\" type=\"aufx\" subtype=\"abcd\" mfr=\"FarX\"/>", 0},
             {"<unit name=\"A\" desc=\"\" type=\"aufx\" subtype=\"abcd\" mfr=\"FarX\">", 1},
             {"not xml at all", 3}}) {
        Lister(output, status);
        AudioUnitPluginManager manager;
        manager.FindPlugins(false);
        EXPECT_EQ(manager.GetPlugCount(), 3) << output;
    }
    DeleteFileOrDir(box.Resources() + "/Vesker");
    AudioUnitPluginManager manager;
    manager.FindPlugins(false);
    EXPECT_EQ(manager.GetPlugCount(), 3) << "no tool";
}

// Runs the real tool from the staged application instead of a script, to show that its answer adds
// no units to the three of the bundles.
TEST_F(AudioUnitManager, TheShippedListerListsNothing)
{
    ASSERT_TRUE(CopyFileOrDir(std::string(QUORVEL_TEST_STAGE_ROOT) +
                                  "/Applications/QuorvelServer.app/Contents/Resources/Vesker",
                              box.Resources() + "/Vesker"));
    AudioUnitPluginManager manager;
    manager.FindPlugins(false);
    EXPECT_EQ(manager.GetPlugCount(), 3);
}

// A host in a process of its own registers the wrapper's slot and reaches the real unit
// through it.
TEST_F(AudioUnitManager, AHostOpensTheWrappedUnitThroughItsSlot)
{
    // Lower-case subtypes make the codes printable, so they can be passed as program arguments and
    // compared in the output.
    Preferences::Write(LOGIC_FRIENDLY_AU_WRAPPER, 1);
    // Has to come before Enable, which installs a copy of the shipped component: the host loads
    // that copy and needs the real wrapper code in it.
    ASSERT_TRUE(CopyFileOrDir(kShipped + "/Contents/MacOS/AUQuorvelClient", shipped + "/Contents/MacOS/AUQuorvelClient"));
    AudioUnitPluginManager manager;
    ASSERT_TRUE(Enable(manager, "Acme: Delay"));
    manager.Update();

    // Without arguments the program prints the registered units and ends. It is given the
    // sandbox's home and root, so it finds the component installed there.
    ClientTests::Program list(AU_HOST_PROGRAM, {}, box.Home(), box.Root());
    EXPECT_EQ(list.ReadUntil("aufx dxom"), "aufx dxom HLDa Acme: Delay (Quorvel)") << list.Output();
    EXPECT_EQ(list.WaitForExit(), 0);

    ClientTests::Program host(AU_HOST_PROGRAM, {"aufx", "dxom", "HLDa"}, box.Home(), box.Root());
    // Stops the test if the unit did not open, as the lines exchanged below make sense only with
    // an open unit.
    ASSERT_EQ(host.ReadUntil("opened"), "opened") << host.Output();
    host.WriteLine("init");
    EXPECT_EQ(host.ReadUntil("initialized"), "initialized 0") << "the real unit answered";
    host.WriteLine("quit");
    EXPECT_EQ(host.ReadUntil("bye"), "bye");
    EXPECT_EQ(host.WaitForExit(), 0);
}

} // namespace
