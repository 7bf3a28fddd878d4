// Display templates: what is sent, and when, for changes to the rows.
#include "server/devices/QJDisplay.h"

#include "testing/MidiTestPorts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Client : QJDisplayClient {
    bool canTransmit = true;
    std::vector<MIDI::Sysex> sent;
    void SendSysex(const MIDI::Sysex& message) override { sent.push_back(message); }
    bool CanTransmit() const override { return canTransmit; }

    std::vector<MIDI::Sysex> Take() { return std::exchange(sent, {}); }
};

// One sent span, read back from a QJ family message.
struct Span {
    int line = -1, column = -1;
    std::string text;
    bool operator==(const Span&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Span& s)
{
    return out << "{line " << s.line << ", column " << s.column << ", \"" << s.text << "\"}";
}

Span ReadQJ(const MIDI::Sysex& message)
{
    const auto& b = message.bytes;
    EXPECT_GE(b.size(), 16u);
    EXPECT_TRUE(HasMakerHeader(message));
    const std::vector<std::uint8_t> command(b.begin() + 4, b.begin() + 12);
    EXPECT_EQ(Testing::Hex(command), "03 03 30 00 02 00 02 01");
    EXPECT_EQ(b[14], 0x04);
    EXPECT_EQ(b.back(), 0xF7);
    return {b[13], b[12], std::string(b.begin() + 15, b.end() - 1)};
}

std::vector<Span> ReadAll(const std::vector<MIDI::Sysex>& messages)
{
    std::vector<Span> spans;
    for (const MIDI::Sysex& m : messages)
        spans.push_back(ReadQJ(m));
    return spans;
}

const std::string kBlank(72, ' ');

class Display : public ::testing::Test {
protected:
    Display()
    {
        display.OnIdle();
        client.Take();
    }

    Client client;
    QJDisplay<72, 0> display{client};
};

} // namespace

TEST(DisplayNew, FirstIdleSendsBothRowsOfSpacesInFull)
{
    Client client;
    QJDisplay<72, 1> display(client);
    EXPECT_TRUE(client.sent.empty());
    display.OnIdle();
    EXPECT_EQ(ReadAll(client.Take()), (std::vector<Span>{{2, 0, kBlank}, {4, 0, kBlank}}));
    display.OnIdle();
    EXPECT_TRUE(client.sent.empty());
}

TEST_F(Display, OnlyTheChangedSpanOfARowIsSent)
{
    struct Case {
        const char* what;
        std::string text;
        int row, column;
        std::vector<Span> sent;
    } cases[] = {
        {"a short text at column 10", "abc", 0, 10, {{1, 10, "abc"}}},
        {"the same text again sends nothing", "abc", 0, 10, {}},
        {"one changed letter", "abd", 0, 10, {{1, 12, "d"}}},
        {"row 1 is line 3", "x", 1, 0, {{3, 0, "x"}}},
        {"a text that runs past the last column is cut", "123456", 1, 69, {{3, 69, "123"}}},
        {"a code of 0x80 or above shows as a space", "\xE9t\xE9", 0, 30, {{1, 31, "t"}}},
        {"so do control characters", "\x01u\x1F\tv\n", 0, 40, {{1, 41, "u  v"}}},
    };
    for (const Case& c : cases) {
        display.SetText(c.text, c.row, c.column, false);
        display.OnIdle();
        EXPECT_EQ(ReadAll(client.Take()), c.sent) << c.what;
    }
}

TEST_F(Display, ChangesFarApartInOneRowGoInOneMessage)
{
    display.SetText("a", 0, 2, false);
    display.SetText("b", 0, 60, false);
    display.OnIdle();
    std::string span = "a" + std::string(57, ' ') + "b";
    EXPECT_EQ(ReadAll(client.Take()), (std::vector<Span>{{1, 2, span}}));
}

TEST_F(Display, WholeRowTextIsPaddedAndColumnTextLeavesTheRest)
{
    display.SetText("0123456789", 0, -1, false);
    display.SetText("xy", 0, 0, false);
    EXPECT_EQ(display.GetText(0), "xy23456789" + std::string(62, ' '));
    display.SetText("short", 0, -1, false);
    EXPECT_EQ(display.GetText(0), "short" + std::string(67, ' '));
    display.OnIdle();
    EXPECT_EQ(ReadAll(client.Take()), (std::vector<Span>{{1, 0, "short"}}));
}

TEST_F(Display, SendNowSendsAtOnce)
{
    display.SetText("now", 1, 5, true);
    EXPECT_EQ(ReadAll(client.Take()), (std::vector<Span>{{3, 5, "now"}}));
    display.Clear(true);
    EXPECT_EQ(ReadAll(client.Take()), (std::vector<Span>{{1, 0, kBlank}, {3, 0, kBlank}}))
        << "a clear resends both rows even where the hardware shows spaces";
}

TEST_F(Display, ChangesWaitWhileTheClientMayNotTransmit)
{
    client.canTransmit = false;
    display.SetText("one", 0, 0, false);
    display.OnIdle();
    display.SetText("two", 0, 40, false);
    display.SetText("three", 1, 0, false);
    display.OnIdle();
    EXPECT_TRUE(client.sent.empty());
    client.canTransmit = true;
    display.OnIdle();
    EXPECT_EQ(ReadAll(client.Take()),
              (std::vector<Span>{{1, 0, "one" + std::string(37, ' ') + "two"}, {3, 0, "three"}}));
}

TEST_F(Display, CallsOutsideTheRowsChangeNothing)
{
    display.SetText("x", 2, 0, false);
    display.SetText("x", -1, 0, false);
    display.SetText("x", 0, 72, false);
    display.SetText("x", 0, -2, false);
    display.OnIdle();
    EXPECT_TRUE(client.sent.empty());
    EXPECT_EQ(display.GetText(0), kBlank);
}

TEST(DisplayLines, EachTemplateNumbersItsHardwareLines)
{
    EXPECT_EQ((QJDisplay<72, 0>::Line(0)), 1);
    EXPECT_EQ((QJDisplay<72, 0>::Line(1)), 3);
    EXPECT_EQ((QJDisplay<72, 1>::Line(1)), 4);
    EXPECT_EQ((QJDisplay<81, 2>::Line(0)), 3);
    EXPECT_EQ((MinimalDisplay<72, 8>::Line(0)), 9);
}

TEST(DisplayMinimal, SendsWithoutManufacturerHeader)
{
    Client client;
    MinimalDisplay<72, 8> display(client);
    display.OnIdle();
    client.Take();
    display.SetText("hi", 0, 3, false);
    display.OnIdle();
    ASSERT_EQ(client.sent.size(), 1u);
    EXPECT_EQ(Testing::Hex(client.sent[0].bytes), "F0 03 09 68 69 F7");
}

TEST(DisplayDouble, BothHalvesShareOneClientAndNumbering)
{
    Client client;
    DoubleDisplay<72> display(client);
    display.left.OnIdle();
    display.right.OnIdle();
    EXPECT_EQ(ReadAll(client.Take()),
              (std::vector<Span>{{1, 0, kBlank}, {3, 0, kBlank}, {2, 0, kBlank}, {4, 0, kBlank}}));
    display.right.SetText("R", 1, 71, true);
    EXPECT_EQ(ReadAll(client.Take()), (std::vector<Span>{{4, 71, "R"}}));
}
