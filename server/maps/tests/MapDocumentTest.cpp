// Control map documents on their own: reading the fixture folders of valid and invalid
// files, GUID words, the compatibility rule, element search and writing.
#include "server/maps/CVSTXMLFile.h"
#include "server/maps/KeyEvent.h"
#include "server/maps/Keyboard.h"
#include "server/maps/Mapping.h"
#include "platform/ui/KeyboardEvents.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// MAP_FIXTURES is a macro that must be defined as the fixture folder when this is compiled.
std::string Fixture(const std::string& name)
{
    return std::string(MAP_FIXTURES) + "/" + name;
}

// A folder that cannot be opened gives an empty list, not an error, so a caller that must not loop
// over nothing has to check the size.
std::vector<std::string> FixturesIn(const std::string& folder)
{
    std::vector<std::string> paths;
    if (DIR* dir = opendir(Fixture(folder).c_str())) {
        while (const dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                paths.push_back(Fixture(folder) + "/" + entry->d_name);
        closedir(dir);
    }
    // readdir returns entries in no fixed order. Sorting makes the order the same in each run.
    std::sort(paths.begin(), paths.end());
    return paths;
}

// A failed read marks the test as failed but does not stop it. The caller still gets the document,
// so the checks that follow run on whatever it holds.
std::unique_ptr<IQuorvelFile> Read(const std::string& path)
{
    std::unique_ptr<IQuorvelFile> file(IQuorvelFile::Create());
    EXPECT_TRUE(file->ReadFromFile(path)) << file->GetError();
    return file;
}

TEST(MapDocument, EveryFileThatIsNoWholeControlMapIsRefusedByName)
{
    const std::vector<std::string> invalid = FixturesIn("invalid");
    // Without this the loop would pass on a missing or empty folder, having checked nothing.
    ASSERT_GE(invalid.size(), 6u);
    // One document is used for the whole loop. It starts with 4 controls and has to keep them
    // through each refusal in turn.
    const std::unique_ptr<IQuorvelFile> file = Read(Fixture("valid/defaults.quorvel"));
    for (const std::string& path : invalid) {
        EXPECT_FALSE(file->ReadFromFile(path)) << path;
        EXPECT_NE(file->GetError().find(path), std::string::npos) << file->GetError();
        EXPECT_EQ(file->GetNumControls(), 4) << "what was read before stays: " << path;
        // The argument is the answer for a document without a type. Asking with MAPPING_USER and
        // getting MAPPING_INST shows that the type from the first read is still there.
        EXPECT_EQ(file->GetType(MAPPING_USER), MAPPING_INST);
    }
    EXPECT_FALSE(file->ReadFromFile(Fixture("missing.quorvel")));
    EXPECT_NE(file->GetError().find("missing.quorvel"), std::string::npos);
}

TEST(MapDocument, AFileFarLargerThanAnyMapIsRefusedSayingSo)
{
    // A whole map followed by nothing (a hole in the file, which costs no disk): up to the
    // bound it reads as the map; one byte more and it is refused unparsed.
    Testing::TempFolder folder;
    const std::string golden = Testing::ReadFile(Fixture("golden.quorvel"));
    struct Case {
        std::size_t size;
        bool read;
    } cases[] = {{CVSTXMLFile::kMaxFileBytes, true}, {CVSTXMLFile::kMaxFileBytes + 1, false}};
    for (const Case& c : cases) {
        // The file is written anew under the same name in each round, which undoes the size the
        // round before gave it.
        const std::string path = folder.WriteFile("large.quorvel", golden);
        // truncate also lengthens a file, and what it adds reads as zero bytes. The XML text thus
        // stays whole at the start of the file.
        ASSERT_EQ(truncate(path.c_str(), off_t(c.size)), 0);
        const std::unique_ptr<IQuorvelFile> file = Read(Fixture("valid/defaults.quorvel"));
        EXPECT_EQ(file->ReadFromFile(path), c.read) << c.size;
        // The golden map has 20 controls and the document read before has 4, so the count tells
        // whether the new file replaced the old content.
        EXPECT_EQ(file->GetNumControls(), c.read ? 20 : 4) << c.size;
        if (!c.read) {
            EXPECT_EQ(file->GetError(),
                      "control map file too large: " + path + ": more than 8 MB, far more than any control map holds");
        }
    }
}

TEST(MapDocument, AFreshDocumentThatFailsToReadHasNothing)
{
    std::unique_ptr<IQuorvelFile> file(IQuorvelFile::Create());
    // Unlike the refusals above, there is no earlier content to keep here, so the getters must
    // fall back to their empty values: no controls, a null GUID, the type passed in and a hint of
    // -1.
    EXPECT_FALSE(file->ReadFromFile(Fixture("invalid/truncated.quorvel")));
    EXPECT_EQ(file->GetNumControls(), 0);
    EXPECT_TRUE(file->GetClientGUID().IsNULL());
    EXPECT_EQ(file->GetType(MAPPING_FX), MAPPING_FX);
    EXPECT_EQ(file->GetBrowserHint(), -1);
}

TEST(MapDocument, EveryValidFixtureReads)
{
    for (const std::string& path : FixturesIn("valid"))
        Read(path);
    const std::unique_ptr<IQuorvelFile> minimal = Read(Fixture("valid/minimal.quorvel"));
    EXPECT_EQ(minimal->GetNumControls(), 0);
    EXPECT_EQ(minimal->GetType(MAPPING_MIXER), MAPPING_MIXER);
    // Five different values, so that a setting overwritten by mistake would show. The minimal file
    // holds no keyboard settings and leaves them untouched.
    Keyboard keyboard{1, 2, 3, 4, 5};
    minimal->ReadKeyboard(keyboard);
    EXPECT_EQ(keyboard, (Keyboard{1, 2, 3, 4, 5}));

    const std::unique_ptr<IQuorvelFile> defaults = Read(Fixture("valid/defaults.quorvel"));
    // Reads over the values left from above: {1, 2, 3, 4, 5} becomes {3, 2, 3, 4, 2}, as the file
    // sets just the first and the last field.
    defaults->ReadKeyboard(keyboard);
    EXPECT_EQ(keyboard, (Keyboard{3, 2, 3, 4, 2})) << "only the settings present";
}

TEST(MapDocument, GUIDWordsKeepTheirBitsWhetherWrittenSignedOrNot)
{
    const std::unique_ptr<IQuorvelFile> file = Read(Fixture("valid/guid-words.quorvel"));
    // A 32-bit word has the same bits whether its text is signed or unsigned: -1 and 4294967295
    // are both 0xFFFFFFFF, and -2147483648 is 0x80000000.
    EXPECT_EQ(file->GetClientGUID(), (Quorvel::GUID{12, 0xFFFFFFFF, 0xFFFFFFFF, 0x80000000}));
    EXPECT_EQ(file->GetDeviceGUID(), (Quorvel::GUID{0, 7, 0, 1})) << "absent words are 0";
    EXPECT_EQ(file->GetBrowserHint(), 4);

    Testing::TempFolder folder;
    const Quorvel::GUID guid{0x80000000, 0xFFFFFFFF, 1, 0xDEADBEEF};
    std::unique_ptr<IQuorvelFile> written(IQuorvelFile::Create());
    written->SetClientGUID(guid);
    ASSERT_TRUE(written->WriteToFile(folder / "words.quorvel"));
    // 0xDEADBEEF is 3735928559 unsigned. Less 4294967296 that is -559038737, the signed number
    // expected in the file for the fourth word.
    EXPECT_NE(Testing::ReadFile(folder / "words.quorvel").find("PlugID=\"-559038737\""), std::string::npos)
        << "written as signed numbers";
    EXPECT_EQ(Read(folder / "words.quorvel")->GetClientGUID(), guid);
}

TEST(MapDocument, AFileThatCannotBeWrittenIsReportedAndNothingThrows)
{
    Testing::TempFolder folder;
    std::unique_ptr<IQuorvelFile> file(IQuorvelFile::Create());
    // The parent folder does not exist, so the file cannot be created, and the error has to
    // contain the full path.
    const std::string path = folder / "no such folder/map.quorvel";
    EXPECT_FALSE(file->WriteToFile(path));
    EXPECT_NE(file->GetError().find(path), std::string::npos);
}

TEST(MapDocument, EveryNamedControlIsVisitedInOrder)
{
    struct Names : IControlCallback {
        void OnControl(const std::string& shortName, bool continuous) override
        {
            seen.push_back(shortName + (continuous ? " continuous" : ""));
        }
        std::vector<std::string> seen;
    } names;
    // The file holds 4 controls but three names are seen: the empty element counts as a control
    // and gets no callback.
    EXPECT_TRUE(Read(Fixture("valid/defaults.quorvel"))->ForEachControl(names));
    EXPECT_EQ(names.seen, (std::vector<std::string>{"Drv", "Mode", "Keys"})) << "no class known: no row is continuous";
}

// Earlier versions cut a name at a byte limit, inside a character: the map reads, and such
// a name reads as far as it is whole. Names that are whole stay as they are.
TEST(MapDocument, ANameCutInsideACharacterReadsAsFarAsItIsWhole)
{
    struct Case {
        std::string stored, read;
    };
    // In UTF-8 the first byte tells the length: C3 starts two bytes, E9 three and F0 four. A
    // sequence that ends early is dropped whole, so "Vol" and a lone C3 read as "Vol", while
    // complete sequences before it stay.
    const std::vector<Case> cases = {
        {"Vol\xC3", "Vol"},                                  // two bytes, cut after the first
        {"\xE9\x9F\xB3\xE9\x87", "\xE9\x9F\xB3"},          // three bytes, cut after the second
        {"\xF0\x9F\x8E", ""},                              // four bytes, cut after the third
        {"Lautst\xC3\xA4rke", "Lautst\xC3\xA4rke"},         // whole
        {"a\xE9\x9F\xB3'", "a\xE9\x9F\xB3'"},                // a quote of the other kind after a whole one
    };
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<QuorvelFile>\n<Group name=\"Controls\">\n";
    // The bytes go into the file as they are, cut sequences included, with a double quote straight
    // after them. The reader must still find that quote as the end of the attribute.
    for (const Case& c : cases)
        text += "<Param name=\"" + c.stored + "\" shortName=\"" + c.stored + "\" id=\"1\" />\n";
    text += "</Group>\n</QuorvelFile>\n";
    Testing::TempFolder folder;
    const std::unique_ptr<IQuorvelFile> file = Read(folder.WriteFile("old.quorvel", text));
    ASSERT_EQ(file->GetNumControls(), int(cases.size()));
    struct Names : IControlCallback {
        void OnControl(const std::string& shortName, bool) override { seen.push_back(shortName); }
        std::vector<std::string> seen;
    } names;
    file->ForEachControl(names);
    // The third name reads as an empty string and must still be called back. If it were skipped,
    // the names after it would move up one place and at() would throw at the end.
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(names.seen.at(i), cases[i].read) << i;
}

// The client's GUID comes first and the file's second. The order matters, because zero words are
// wildcards on the file's side.
struct CompatibleCase {
    Quorvel::GUID client, file;
    bool compatible;
};

class Compatible : public ::testing::TestWithParam<CompatibleCase> {};

TEST_P(Compatible, AMapServesTheClientsItWasMadeFor)
{
    const CompatibleCase& c = GetParam();
    EXPECT_EQ(GUIDsAreCompatible(c.client, c.file), c.compatible);
}

// The cases follow one rule. A file whose fourth word is 0 fits each client tried, whatever its
// other words. Otherwise the fourth words must be equal, and the third words too unless the file's
// is 0. The first two words do not count: {9, 9, 3, 1234} fits {1, 2, 3, 1234}, but {1, 2, 4,
// 1234} does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, Compatible,
    ::testing::Values(CompatibleCase{{1, 2, 3, 4}, {}, true}, CompatibleCase{{1, 2, 3, 4}, {9, 9, 9, 0}, true},
                      CompatibleCase{{1, 2, 3, 4}, {1, 2, 3, 4}, true},
                      CompatibleCase{{5, 6, 7, 1234}, {0, 0, 0, 1234}, true},
                      CompatibleCase{{5, 6, 7, 1235}, {0, 0, 0, 1234}, false},
                      CompatibleCase{{9, 9, 3, 1234}, {1, 2, 3, 1234}, true},
                      CompatibleCase{{1, 2, 4, 1234}, {1, 2, 3, 1234}, false},
                      CompatibleCase{{1, 2, 3, 99}, {1, 2, 3, 1234}, false}));

TEST(MapDocument, ElementsAreFoundDepthFirstInDocumentOrder)
{
    TiXmlDocument document;
    document.Parse("<r><a name=\"x\"><b name=\"y\"/></a><b name=\"z\"/><c><b name=\"y\" id=\"2\"/></c></r>");
    // The search covers the element it is given, its children and its later siblings, so it starts
    // at the first child of the root. An empty string for the name or the tag leaves that
    // condition out.
    const TiXmlElement* first = document.RootElement()->FirstChildElement();
    EXPECT_STREQ(FindNodeRecurse("", first, "b")->Attribute("name"), "y") << "children before later siblings";
    // Two elements are named "y" and only the later one has an id. A null attribute therefore
    // proves that the first was found.
    EXPECT_EQ(FindNodeRecurse("y", first, "")->Attribute("id"), nullptr) << "the first by name attribute";
    EXPECT_STREQ(FindNodeRecurse("", first, "c")->Value(), "c");
    EXPECT_EQ(FindNodeRecurse("w", first, ""), nullptr);
    // A null start element is allowed and finds nothing, as happens when the parent has no
    // children.
    EXPECT_EQ(FindNodeRecurse("", nullptr, "b"), nullptr);
}

// --- Keystrokes ---------------------------------------------------------------------------

struct KeyCase {
    // The fields in braces below are code, character, modifiers and scancode, in that order.
    KeyEvent key;
    const char* text;
};

class KeyText : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyText, NamesTheKeyAfterItsModifiers)
{
    EXPECT_EQ(GetParam().key.GetString(), GetParam().text);
}

// The character decides the text, and the code matters just for function keys, which share
// character 16: code 122 gives "F1", and a code without a known number gives "F key". Of the
// character the low byte counts, so 0x141 becomes 0x41, "A". Modifiers come out in a fixed order,
// Apple, Shift, Ctrl, Alt, whatever the order of the flags.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyText,
    ::testing::Values(KeyCase{{0, 65, 0, 0}, "A"}, KeyCase{{0, 2, 0, 0}, "Unprintable"},
                      KeyCase{{122, 16, 0, 0}, "F1"}, KeyCase{{105, 16, 0, 0}, "F13"},
                      KeyCase{{1, 16, 0, 0}, "F key"}, KeyCase{{0, 8, 0, 0}, "Backsp."},
                      KeyCase{{0, 127, 0, 0}, "Del"}, KeyCase{{0, 32, 0, 0}, "Space"},
                      KeyCase{{0, 0x141, 0, 0}, "A"},
                      KeyCase{{0, 'x', KeyEvent::ALTERNATE | KeyEvent::CONTROL | KeyEvent::SHIFT | KeyEvent::COMMAND, 0},
                              "Apple+Shift+Ctrl+Alt+x"},
                      KeyCase{{0, 200, 0, 0}, "Unprintable"}));

TEST(KeyEvent, SendPostsTheKeyWithItsModifierFlagsOnly)
{
    // Posted events collect in a list shared by the whole process. Taking them first keeps events
    // of earlier tests out of the comparison.
    Platform::TakePostedKeyboardEvents();
    // The code is wider than 16 bits, and the modifiers carry bits that are no modifier flag. The
    // events must hold 0x12345 cut to 0x2345 and the shift flag without the 0x7.
    const KeyEvent key{0x12345, 's', KeyEvent::SHIFT | 0x7, 5};
    key.Send(true);
    // Send posts one event per call, so a full keystroke takes a press and then a release.
    key.Send(false);
    const std::vector<Platform::KeyboardEvent> expected = {{0x2345, true, Platform::kShiftKeyFlag},
                                                           {0x2345, false, Platform::kShiftKeyFlag}};
    EXPECT_EQ(Platform::TakePostedKeyboardEvents(), expected);
}

} // namespace
