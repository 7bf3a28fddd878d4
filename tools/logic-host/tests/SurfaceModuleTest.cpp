// The control-surface module in the test host: its table, discovery, the hello and
// goodbye messages, the feedback it sends for values and texts, the control
// descriptions and the fader law, with the faults of long texts, 8-bit bytes, empty and
// negative ranges, values past the fader law and short identity replies.
#include "Program.h"
#include "SurfaceHost.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace ControlSurface;
using LogicHost::Bytes;
using LogicHost::Hex;
using LogicHost::SurfaceHost;

const std::string kModule =
    std::string(QUORVEL_TEST_STAGE_ROOT) + "/Applications/QuorvelServer.app/Contents/Resources/Quorvel Mixer.bundle";
// The two replies differ only at byte 13, 01 against 03, so a match has to look that far. Both are
// 15 bytes long, the number the module asks of receive.
const Bytes kLogicReply{0xF0, 0x66, 0x66, 0x06, 0x02, 0x41, 0x62, 0x01, 0x00, 0x00, 0x03, 0x00, 0x00, 0x01, 0xF7};
const Bytes kReasonMixerReply{0xF0, 0x66, 0x66, 0x06, 0x02, 0x41, 0x62, 0x01, 0x00, 0x00, 0x03, 0x00, 0x00, 0x03, 0xF7};

// "F0 00 61 51 cmd a b" and the text's bytes, 00 F7.
std::string TextMessage(int command, int a, int b, const std::string& text)
{
    // Seven bytes stand before the text and two after it, so a message is the text's length plus
    // 9.
    Bytes bytes{0xF0, 0x00, 0x61, 0x51, std::uint8_t(command), std::uint8_t(a), std::uint8_t(b)};
    for (const char c : text)
        bytes.push_back(std::uint8_t(c));
    bytes.push_back(0x00);
    bytes.push_back(0xF7);
    return Hex(bytes);
}

// Comparing hex strings instead of byte vectors makes a failed expectation readable in the form
// the tests write.
std::vector<std::string> Lines(const std::vector<Bytes>& messages)
{
    std::vector<std::string> out;
    for (const Bytes& message : messages)
        out.push_back(Hex(message));
    return out;
}

// Gives each test a new host with the module loaded and init_mod already run, so the bodies can
// call entries at once. What a test queues, sends or records lives in its own host and does not
// reach the next.
class SurfaceModule : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here ends SetUp before InitMod would go through a null table, and the
        // test body is then skipped.
        ASSERT_TRUE(host.Load(kModule)) << host.Error();
        // The test program is not the expected host, so 49 is the normal answer here; the entries
        // are still expected to work after it.
        EXPECT_EQ(host.InitMod(), 49) << "not inside the host it was made for";
    }
    // Takes the messages and clears the record, so each expectation covers only what was sent
    // since the previous call. Tests that need the raw bytes use host.Sent() instead, which clears
    // nothing.
    std::vector<std::string> Sent()
    {
        auto out = Lines(host.Sent());
        host.ClearSent();
        return out;
    }

    SurfaceHost host;
};

} // namespace

TEST_F(SurfaceModule, TheTableNamesTheEntriesAndDescribesTheDevice)
{
    const ModuleInfo& info = host.Module();
    // The major number sits in the high byte and the minor in the low one: 1.5 gives 0x0105.
    EXPECT_EQ(info.version, 0x0105) << "from the bundle's version 1.5";
    EXPECT_EQ(Bytes(info.signature, info.signature + 4), (Bytes{0x23, 0x03, 0x72, 0x09}));
    EXPECT_EQ(info.one, 1);
    // Packed fields are copied before they are compared.
    const char* const information = info.information;
    EXPECT_NE(information, nullptr);
    for (auto entry : {(void*)info.init_dd, (void*)info.init_dev, (void*)info.item2raw, (void*)info.raw2item,
                       (void*)info.get_midi, (void*)info.transfer, (void*)info.scan, (void*)info.init_mod,
                       (void*)info.deinit_dev, (void*)info.SendFeedback})
        EXPECT_NE(entry, nullptr);
    const auto* raw = reinterpret_cast<const std::uint8_t*>(&info);
    // Half-open ranges of table bytes that have to stay zero: {16, 38} checks bytes 16 to 37.
    // Moving a field of the table into one of them fails here.
    for (const auto& [from, to] : {std::pair{16, 38}, {54, 70}, {86, 102}, {142, 198}, {206, 262}, {270, 304}})
        for (int i = from; i < to; ++i)
            EXPECT_EQ(raw[i], 0) << "byte " << i;

    const DeviceDescription* const described = info.description;
    const DeviceDescription device = *described;
    const char *maker = device.maker, *name = device.name;
    const Picture* const picture = device.picture;
    EXPECT_EQ(device.reserved0, 0u);
    EXPECT_EQ(device.kind, 0x10A9);
    EXPECT_STREQ(maker, "Haldmere");
    EXPECT_STREQ(name, "Quorvel Mixer");
    EXPECT_EQ(device.flags30, 0);
    EXPECT_EQ(device.flags31, 0x81);
    EXPECT_EQ(device.count, 1);
    ASSERT_NE(picture, nullptr);
    const Picture shown = *picture;
    // Tied to the picture built into the module, so a new picture needs a new length here. The
    // eight bytes compared next are the PNG signature.
    EXPECT_EQ(shown.length, 15786u);
    EXPECT_EQ(std::memcmp(shown.png, "\x89PNG\r\n\x1a\n", 8), 0);

    DDESCR description{};
    // Both bytes start with a value so that the change shows: byte 55 has to be cleared, while
    // byte 66 gains 0x50 and keeps the 0x03 it had, giving 0x53.
    description.bytes[55] = 9;
    description.bytes[66] = 0x03;
    EXPECT_EQ(info.init_dd(&description), 1);
    EXPECT_EQ(description.bytes[55], 0);
    EXPECT_EQ(description.bytes[66], 0x53);
    EXPECT_EQ(info.item2raw(nullptr, 0), 1);
    EXPECT_EQ(info.get_midi(), 0);
    EXPECT_EQ(info.transfer(), 1);
}

TEST_F(SurfaceModule, ScanAsksForTheIdentityAndKnowsTheLogicMixerByItsReply)
{
    // Any channel but the first is refused in these modes, and the check after the loop shows that
    // the refusal comes before a request is sent.
    for (ScanMode mode : {SCAN_REQUEST, SCAN_REPLY, SCAN_IDLE})
        EXPECT_EQ(host.Scan(1, mode), -1);
    EXPECT_EQ(Sent(), std::vector<std::string>{});
    // The request mode only sends and does not read an answer; the reply is fetched by a separate
    // call with SCAN_REPLY.
    EXPECT_EQ(host.Scan(0, SCAN_REQUEST), 100);
    EXPECT_EQ(Sent(), std::vector<std::string>{"F0 7E 7F 06 01 F7"});
    EXPECT_EQ(host.Scan(0, SCAN_RESERVED_2), -2);
    EXPECT_EQ(host.Scan(0, SCAN_RESERVED_3), -2);
    EXPECT_EQ(host.Scan(0, SCAN_IDLE), 0);
    EXPECT_EQ(host.Scan(char(-1), SCAN_IDLE), 0) << "a negative channel is no channel";

    // A marker value in the whole record, so that both a stray write and a missing one show up
    // below.
    std::memset(host.State().bytes, 0xAA, sizeof host.State().bytes);
    // With nothing queued the receive service answers -1, which has to count as no device rather
    // than as an error.
    EXPECT_EQ(host.Scan(0, SCAN_REPLY), 0) << "nothing read";
    host.QueueInput(kReasonMixerReply);
    EXPECT_EQ(host.Scan(0, SCAN_REPLY), 0) << "another mixer client";
    for (std::uint8_t byte : host.State().bytes)
        ASSERT_EQ(byte, 0xAA) << "the device state is not touched";
    // A short read never matches, whatever the buffer held before.
    host.QueueInput(Bytes(kLogicReply.begin(), kLogicReply.begin() + 14));
    // These 14 bytes agree with the right reply as far as they go, so only the length read can
    // rule them out. The call also empties the queue, so the full reply below starts at its first
    // byte.
    EXPECT_EQ(host.Scan(0, SCAN_REPLY), 0);

    host.QueueInput(kLogicReply);
    EXPECT_EQ(host.Scan(0, SCAN_REPLY), 1);
    const std::uint8_t* state = host.State().bytes;
    // A match writes bytes 50 and 72 to 75 of the device's record. Their neighbours 51 and 76
    // still hold the marker, which shows that the writes stop there.
    EXPECT_EQ(state[50], 0);
    EXPECT_EQ(state[72], 0);
    EXPECT_EQ(state[73], 0);
    EXPECT_EQ(state[74], 1);
    EXPECT_EQ(state[75], 0);
    EXPECT_EQ(state[51], 0xAA);
    EXPECT_EQ(state[76], 0xAA);
    EXPECT_EQ(host.Calls().back(), "receive 15 -> 15");
}

TEST_F(SurfaceModule, HelloAndGoodbyePutThePeerOnlineAndOffline)
{
    host.Module().init_dev();
    host.Module().deinit_dev();
    // Reads the list without clearing it, since both messages are looked at: the hello first, then
    // the goodbye, in the order of the calls.
    const auto sent = host.Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].size(), 32u);
    // The sum is 7 bytes of header, three texts of 6, 6 and 12 bytes with their zeros, and the
    // final F7: 32.
    EXPECT_EQ(Hex(sent[0]), "F0 00 61 51 04 01 01 41 70 70 6C 65 00 4D 69 78 65 72 00 4C 6F 67 69 63 20 4D 69 78 "
                            "65 72 00 F7");
    EXPECT_EQ(Hex(sent[1]), "F0 00 61 51 04 00 F7");
}

TEST_F(SurfaceModule, RawEntriesAreItemsOnlyWhenTaggedAndOfTheItem)
{
    RAWENTRY entry{};
    // Byte 0 is the tag that must equal byte 3 of the host's item. Byte 8 is still zero here, so
    // the entry is turned down before any service call.
    entry.bytes[0] = 7;
    EXPECT_STREQ(host.Module().raw2item(&entry, 2), "");
    EXPECT_TRUE(host.Calls().empty()) << "the host is not asked";
    entry.bytes[8] = 'r';
    // Creates item 2 with the matching tag. The module first fetches the item to compare tags and
    // only then asks for the conversion, hence the order of the two recorded calls.
    host.SetItem(2, 7);
    EXPECT_STREQ(host.Module().raw2item(&entry, 2), "item");
    EXPECT_EQ(host.Calls(), (std::vector<std::string>{"item 2", "rawToItem 2"}));
    // The item now carries 8 against the entry's 7, so the answer is empty although byte 8 of the
    // entry is right.
    host.SetItem(2, 8);
    EXPECT_STREQ(host.Module().raw2item(&entry, 2), "");
}

// Checks which message each control's value turns into. In the strip cases the second byte is the
// index less 10, so index 17 gives 07 and 26 gives 10 hex; for the cases from 67 on it is the
// index less 8, so 75 gives 43 hex.
TEST_F(SurfaceModule, ValuesBecomeTheMessagesOfThePeersParameters)
{
    struct Case {
        int index;
        std::int64_t value, minimum, maximum;
        // Empty when the control sends nothing for the value.
        std::vector<std::string> sent;
    };
    // Strip values are scaled from their range to 0..127: pan 0 in -64..63 is 64 steps above the
    // minimum, so 64 * 127 / 127 = 64, or 40 hex. Play and Rewind pass the value on unscaled, so 1
    // stays 01 and 300 is held at 7F.
    const Case cases[] = {
        {10, 64, 0, 127, {"B0 00 40"}},   // volume of strip 0
        {17, 127, 0, 127, {"B0 07 7F"}},
        {18, 1, 0, 1, {"B0 08 7F"}},      // mute, strip 0
        {19, 1, 0, 1, {"B0 09 7F"}},      // mute, strip 1
        {19, 0, 0, 1, {"B0 09 00"}},
        {26, 0, -64, 63, {"B0 10 40"}},   // pan at the middle, from the minimum
        {26, -64, -64, 63, {"B0 10 00"}},
        {7, 1, 0, 1, {"80 00 01"}},       // Play
        {4, 0, 0, 1, {"83 00 00"}},       // Rewind
        {7, 300, 0, 1, {"80 00 7F"}},     // a data byte stays below 128
        {68, 1, 0, 1, {"80 3C 7F"}},      // Select, strip 0
        {75, 1, 0, 1, {"80 43 7F"}},
        {67, 100, 0, 100, {"80 3B 7F"}},  // Master
        {0, 1, 0, 1, {}},                 // Bank -
        {58, 5, 0, 10, {}},               // a text-only control
        {10, 5, 5, 5, {}},                // an empty range
        {19, 5, 5, 5, {}},
        {10, 200, 0, 127, {"B0 00 7F"}},  // past the range
    };
    for (const Case& c : cases) {
        // The answer is 31 even where nothing is sent, so it tells that the index is known, not
        // that a message went out.
        EXPECT_EQ(host.Value(c.index, c.value, c.minimum, c.maximum), 31) << c.index;
        EXPECT_EQ(Sent(), c.sent) << c.index << " " << c.value << " in " << c.minimum << ".." << c.maximum;
    }
    // The host records this line when asked to divide by zero. Its absence shows that the empty
    // ranges above were caught before the scaling.
    EXPECT_EQ(std::find(host.Calls().begin(), host.Calls().end(), "multiplyDivide by 0"), host.Calls().end());
    // A refresh is accepted with 31 but sends nothing, while an unknown request is answered with
    // 0.
    EXPECT_EQ(host.Feedback(FEEDBACK_REFRESH, 10), 31);
    EXPECT_EQ(host.Feedback(FeedbackRequest(99), 10), 0);
    EXPECT_EQ(Sent(), std::vector<std::string>{});
}

TEST_F(SurfaceModule, TextsBecomeNamesAndValueTextsOfThePeer)
{
    struct Case {
        FeedbackRequest request;
        int index;
        const char* text;
        std::vector<std::string> sent;
    };
    // One text may give two messages, a name followed by a value text, and the order counts. For
    // index 0 the text "--" is replaced in the first message only, and for the strips a lone "-"
    // is sent as an empty text. A null text sends nothing. Bytes of 128 and up become "?", since
    // data inside a MIDI system exclusive message must stay below 128.
    const Case cases[] = {
        {FEEDBACK_TEXT, 0, "--", {TextMessage(7, 0, 0, "No effect on this insert"), TextMessage(8, 0, 0, "--")}},
        {FEEDBACK_TEXT, 0, "Song", {TextMessage(7, 0, 0, "Song"), TextMessage(8, 0, 0, "Song")}},
        {FEEDBACK_TEXT, 1, "Bank", {TextMessage(8, 0, 0, "Bank")}},
        {FEEDBACK_VALUE_TEXT, 58, "-3.0", {TextMessage(0, 0, 0, "-3.0")}},
        {FEEDBACK_TEXT, 26, "-", {TextMessage(1, 0, 16, ""), TextMessage(0, 0, 16, "")}},
        {FEEDBACK_TEXT, 10, "L12", {TextMessage(1, 0, 0, "L12"), TextMessage(0, 0, 0, "L12")}},
        {FEEDBACK_LABEL_TEXT, 67, "Out 1", {TextMessage(2, 0, 4, "Out 1")}},
        {FEEDBACK_VALUE_TEXT, 66, "0.0", {TextMessage(2, 0, 4, "0.0")}},
        {FEEDBACK_VALUE_TEXT, 68, "On", {TextMessage(8, 0, 0, "On")}},
        {FEEDBACK_TEXT, 7, "Play", {}},
        {FEEDBACK_TEXT, 0, nullptr, {}},
        {FEEDBACK_VALUE_TEXT, 10, "Vol\xB0", {TextMessage(0, 0, 0, "Vol?")}},  // an 8-bit byte
    };
    for (const Case& c : cases) {
        // The result is 0 whether or not messages went out, so only the sent list tells the cases
        // apart.
        EXPECT_EQ(host.Text(c.request, c.index, c.text), 0);
        EXPECT_EQ(Sent(), c.sent) << c.request << " " << c.index << " " << (c.text ? c.text : "(null)");
    }
    // "-" is cleared in what is sent, not in the host's own text.
    char text[] = "-";
    // Passes a writable array, so a module that cleared the character in place would be caught by
    // the next check.
    host.Text(FEEDBACK_TEXT, 26, text);
    EXPECT_STREQ(text, "-");
}

TEST_F(SurfaceModule, ALongTextIsCutToTheMessageBuffer)
{
    // Longer than the buffer: of the 5000 characters 4087 fit, as 7 bytes of header and 2 of
    // ending make up the 4096. The ending has to survive the cut, or the message would never be
    // closed.
    const std::string text(5000, 'x');
    host.Text(FEEDBACK_VALUE_TEXT, 58, text.c_str());
    const auto sent = host.Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].size(), 4096u);
    EXPECT_EQ(sent[0][4094], 0x00);
    EXPECT_EQ(sent[0][4095], 0xF7);
}

TEST_F(SurfaceModule, DescriptionsGiveTheControlsNameMessageAndText)
{
    const std::uint8_t* record = host.Describe(0);
    ASSERT_NE(record, nullptr);
    // The fields lie at odd places such as 58 and 82, so they are copied out instead of being read
    // through a wider pointer.
    const auto u32 = [&](int at) {
        std::uint32_t v;
        std::memcpy(&v, record + at, 4);
        return v;
    };
    // Read as signed, because the field holds -100 for this control and 100 for the one at index
    // 58.
    std::int16_t s76;
    std::memcpy(&s76, record + 76, 2);
    EXPECT_EQ(u32(58), 10u);
    EXPECT_EQ(record[62], 21);
    EXPECT_EQ(u32(64), 1u);
    EXPECT_EQ(record[74], 1);
    EXPECT_EQ(record[75], 3);
    EXPECT_EQ(s76, -100);
    EXPECT_EQ(u32(82), 0u);
    // From byte 102 on the record is a list of items, each a kind, a length and that many bytes,
    // closed by 00. Here 01 03 brings three message bytes and 02 06 the six letters of the name: 5
    // + 8 + 1 = 14 bytes.
    EXPECT_EQ(Hex(record + 102, 14), "01 03 90 00 01 02 06 42 61 6E 6B 20 2D 00") << "message, \"Bank -\", end";

    // The lambda reads through the variable record, captured by reference, so u32 follows each new
    // assignment.
    record = host.Describe(58);  // control id 60
    std::memcpy(&s76, record + 76, 2);
    EXPECT_EQ(s76, 100);
    EXPECT_EQ(record[74], 127);
    EXPECT_EQ(record[70], 8);
    EXPECT_EQ(u32(82), 58u);
    EXPECT_EQ(Hex(record + 102, 15), "02 0C 50 61 72 61 6D 65 74 65 72 20 35 31 00") << "only the name";

    record = host.Describe(10);  // volume of strip 0
    const std::string name = "Parameter 1", text = "@tn Volume";
    // Built from the strings so that the lengths can be checked: 0B is the 11 letters of the name
    // and 0A the 10 of the text, which comes as an item of kind 04.
    std::string items = "01 03 B0 00 F5 02 0B " + Hex(Bytes(name.begin(), name.end())) + " 04 0A " +
                        Hex(Bytes(text.begin(), text.end())) + " 00";
    EXPECT_EQ(Hex(record + 102, 2 + 3 + 2 + 11 + 2 + 10 + 1), items);

    // Only the message item is compared, as the name after it is not what this case is about.
    record = host.Describe(5);  // Forward: id 6
    EXPECT_EQ(Hex(record + 102, 5), "01 03 82 00 F5");
    record = host.Describe(67);  // Master
    EXPECT_EQ(Hex(record + 102, 13), "01 03 80 3B F5 02 06 4D 61 73 74 65 72");
    EXPECT_EQ(Sent(), std::vector<std::string>{});
}

// Checks the conversion in both directions. The fader runs from 0 to 127 with level 0 at 109, and
// input beyond either end gives the result of that end, so -5 answers like 0 and 200 like 127.
TEST_F(SurfaceModule, TheFaderLawHoldsItsPointsAndItsEnds)
{
    struct Case {
        std::int64_t fader, level;
    };
    for (const Case& c : {Case{109, 0}, Case{0, -9437184}, Case{3, -3932160}, Case{127, 406323}, Case{-5, -9437184},
                          Case{200, 406323}})
        EXPECT_EQ(host.FaderToLevel(10, c.fader), c.level) << c.fader;
    // Starts at 0 so that the 127 found afterwards must have been written by the module.
    std::int64_t top = 0;
    EXPECT_EQ(host.LevelToFader(10, 0, &top), 109);
    EXPECT_EQ(top, 127);
    // Reads the pairs the other way round: level is the input and fader the expected answer.
    for (const Case& c : {Case{0, -9437184}, Case{0, -99999999}, Case{127, 406323}, Case{127, 9999999},
                          Case{3, -3932160}, Case{100, -327680}})
        EXPECT_EQ(host.LevelToFader(10, c.level, &top), c.fader) << c.level;
}

TEST_F(SurfaceModule, AnIndexPastTheListIsAnsweredWithNothing)
{
    // The list holds 76 records after init_mod, so 75 is the last valid index and 76 the first one
    // past it. A known index would answer Value with 31, so the 0 below means the index was turned
    // down.
    for (int index : {76, 77, -1, 1000}) {
        EXPECT_EQ(host.Value(index, 1, 0, 1), 0);
        EXPECT_EQ(host.Text(FEEDBACK_TEXT, index, "x"), 0);
        EXPECT_EQ(host.Describe(index), nullptr);
        EXPECT_EQ(host.FaderToLevel(index, 109), 0);
    }
    EXPECT_EQ(Sent(), std::vector<std::string>{});
}

TEST_F(SurfaceModule, TheListHoldsSeventyEightRecordsAtMost)
{
    using CreateProc = void (*)();
    using AddProc = void (*)(kControlID, AssignClass, long, long, AssignFeedbackType, const char*, short, kCtrlFlags);
    // Loads the same path as the fixture's host and relies on both sharing one list: records added
    // through these functions are expected to show up in calls through host.
    const auto bundle = Platform::Bundle::Load(kModule);
    const auto create = reinterpret_cast<CreateProc>(bundle->GetFunction("CreateDefaultAssignList"));
    const auto add = reinterpret_cast<AddProc>(bundle->GetFunction("AddDefaultAssign"));
    ASSERT_TRUE(create && add);
    ::testing::internal::CaptureStderr();
    // The list already holds 76 of its 78 places. A second default list of 76 fills the last two
    // and has 74 turned down, and the single record added next makes 75 error lines.
    create();
    add(99, 5, 0, 7, 2, nullptr, 0, 0);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    std::size_t count = 0;
    // Moving one character on after each hit keeps find from returning the same line again.
    for (std::size_t at = 0; (at = errors.find("Ran out of space for default assigns!!!\n", at)) != std::string::npos; ++at)
        ++count;
    EXPECT_EQ(count, 75u) << "74 of the second list, and one more";
    // Records 76 and 77 are the second list's first two: Bank - and Bank +.
    EXPECT_EQ(host.Value(77, 1, 0, 1), 31);
    // Byte 102 + 3 lies behind the item's kind, its length and the first message byte, so this is
    // the second message byte.
    EXPECT_EQ(host.Describe(77)[102 + 3], 0x01) << "the message of control id 1";
    EXPECT_EQ(Sent(), std::vector<std::string>{});
}

TEST(SurfaceModuleVersion, ComesFromTheBundlesShortVersion)
{
    Testing::TempFolder folder;
    // Works on a copy, so the staged bundle keeps its plist, and this table is one on which
    // init_mod has not yet run.
    const fs::path copy = fs::path(folder.Path()) / "Quorvel Mixer.bundle";
    fs::copy(kModule, copy, fs::copy_options::recursive);
    std::string plist = Testing::ReadFile((copy / "Contents/Info.plist").string());
    // The 20 is the length of the text searched for. If the bundle's version changes, find returns
    // npos and replace throws std::out_of_range, so both have to be kept in step.
    plist.replace(plist.find("<string>1.5</string>"), 20, "<string>1.25</string>");
    folder.WriteFile("Quorvel Mixer.bundle/Contents/Info.plist", plist);
    SurfaceHost host;
    ASSERT_TRUE(host.Load(copy.string())) << host.Error();
    EXPECT_EQ(host.Module().version, 1) << "until init_mod";
    host.InitMod();
    // Only the first digit after the point counts: 1.25 gives 02 in the low byte.
    EXPECT_EQ(host.Module().version, 0x0102);
}

// Runs the host program as a process of its own from inside made-up application folders, because
// the identifier belongs to the application a process was started from and cannot be varied within
// the test program.
TEST(SurfaceModuleHost, InitModAnswersZeroOnlyInsideTheHostItWasMadeFor)
{
    struct Case {
        const char* name;
        const char* identifier;  // null: an Info.plist without one
        const char* expected;
    };
    const Case cases[] = {
        {"Logic Express", "com.apple.logic.express", "init_mod 0 version 0x0105"},
        {"Other Host", "com.example.host", "init_mod 49 version 0x0105"},
        {"Nameless", nullptr, "init_mod 49 version 0x0105"},
    };
    for (const Case& c : cases) {
        Testing::TempFolder folder;
        const std::string app = std::string(c.name) + ".app/Contents";
        std::string plist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>";
        // Without the key the application has no identifier at all, which has to be treated as
        // another host and not as a match.
        if (c.identifier)
            plist += std::string("<key>CFBundleIdentifier</key><string>") + c.identifier + "</string>";
        folder.WriteFile(app + "/Info.plist", plist + "</dict></plist>\n");
        const fs::path program = fs::path(folder / app) / "MacOS/logic-host";
        fs::create_directories(program.parent_path());
        // The program has to lie in Contents/MacOS beside the Info.plist written above to count as
        // that application's executable.
        fs::copy_file(LOGIC_HOST_PROGRAM, program);
        // The port filter is meant to match nothing, so the result does not depend on the MIDI
        // devices of the machine.
        ClientTests::Program host(program.string(), {"--port", "no such port", kModule}, folder / "home", folder / "root");
        host.WriteLine("quit");
        // The line is printed before the ports are scanned, and its version is the same in all
        // cases: only the result depends on the host.
        EXPECT_EQ(host.ReadUntil("init_mod"), c.expected) << c.name << host.Output();
        EXPECT_EQ(host.WaitForExit(), 0);
    }
}
