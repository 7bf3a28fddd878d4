// Bytes from outside made into UTF-8, and cuts that keep characters whole.
#include "midi/Utf8Text.h"

#include <gtest/gtest.h>

namespace {

const std::string kE = "\xC3\xA9";              // é
const std::string kJapanese = "\xE9\x9F\xB3";   // 音, three bytes
const std::string kEmoji = "\xF0\x9F\x8E\xB9";  // four bytes

// Taken as Latin-1, a byte from 80 to BF becomes C2 and itself, and one from C0 to FF becomes C3
// and itself less 40 in hexadecimal: E9 gives C3 A9. ED A0 80 would be U+D800 and F4 90 80 80
// U+110000, so neither counts as well formed.
TEST(Utf8Text, WellFormedTextStaysAndOtherBytesAreTakenAsLatin1)
{
    struct Case {
        std::string bytes, text;
        const char* why;
    } cases[] = {
        {"Cutoff", "Cutoff", "ASCII"},
        {"Caf" + kE + kJapanese + kEmoji, "Caf" + kE + kJapanese + kEmoji, "characters of every length"},
        {"Caf\xE9", "Caf" + kE, "a Latin-1 byte"},
        {"\xC3", "\xC3\x83", "a lead byte alone"},
        {"\xA9", "\xC2\xA9", "a continuation byte alone"},
        {"\xC0\xAF", "\xC3\x80\xC2\xAF", "an overlong form"},
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80", "a surrogate"},
        {"\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80", "past U+10FFFF"},
        {"\xFF", "\xC3\xBF", "a byte never in UTF-8"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf8FromBytes(c.bytes), c.text) << c.why;
}

// Only an unfinished sequence at the very end goes. A broken one followed by another byte stays,
// and so does a stray continuation byte, because no lead byte before it says that anything was
// cut.
TEST(Utf8Text, OnlyACharacterCutAtTheEndIsDropped)
{
    struct Case {
        std::string bytes, kept;
        const char* why;
    } cases[] = {
        {"ab" + kE.substr(0, 1), "ab", "one of two bytes"},
        {"ab" + kJapanese.substr(0, 2), "ab", "two of three bytes"},
        {"ab" + kEmoji.substr(0, 3), "ab", "three of four bytes"},
        {"ab" + kE, "ab" + kE, "a whole character"},
        {"ab" + kJapanese.substr(0, 1) + "c", "ab" + kJapanese.substr(0, 1) + "c", "not at the end"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DropCutCharacter(c.bytes), c.kept) << c.why;
    EXPECT_EQ(DropCutCharacter("ab\xA9"), "ab\xA9") << "a continuation byte without a lead";
    EXPECT_EQ(DropCutCharacter(""), "");
}

TEST(Utf8Text, ACutNeverEndsInsideACharacter)
{
    const std::string ascii31(31, 'a');
    // The two-byte character takes bytes 32 and 33, so a limit of 32 drops it whole and 33 keeps
    // it.
    EXPECT_EQ(CutUtf8(ascii31 + kE, 32), ascii31);
    EXPECT_EQ(CutUtf8(ascii31 + kE, 33), ascii31 + kE);
    std::string japanese;
    for (int i = 0; i < 12; ++i)
        japanese += kJapanese;
    // Twelve characters are 36 bytes. A limit of 32 would end two bytes into the eleventh, so the
    // cut falls back to 30.
    EXPECT_EQ(CutUtf8(japanese, 32).size(), 30u) << "ten whole characters";
    EXPECT_EQ(CutUtf8("abc", 32), "abc");
    EXPECT_EQ(CutUtf8(kEmoji, 3), "");
}

TEST(Utf8Text, CharactersAreCountedAndTakenWhole)
{
    struct Case {
        std::string text;
        std::size_t length;
        std::string firstTwo;
    } cases[] = {
        {"abc", 3, "ab"},
        {kJapanese + kE + "x", 3, kJapanese + kE},
        {kEmoji + kEmoji, 2, kEmoji + kEmoji},
        {"\xE9\xE9x", 3, "\xE9\xE9"},  // bytes that start no character count one each
        {"", 0, ""},
    };
    // The prefix counts characters, not bytes: two emoji are eight bytes. A text shorter than the
    // prefix comes back whole, as the empty one shows.
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8Length(c.text), c.length) << c.text;
        EXPECT_EQ(Utf8Prefix(c.text, 2), c.firstTwo) << c.text;
    }
    EXPECT_EQ(Utf8Prefix(kJapanese, 0), "");
}

} // namespace

// A name from outside cannot turn the sentence around it: its bidirectional controls go,
// and it stands isolated after a left-to-right mark.
TEST(Utf8Text, ANameIsIsolatedWithoutItsBidiControls)
{
    // The name's own U+2069 must go, since it would close the isolate early and leave what follows
    // outside it.
    const std::string open = "\u200E\u2068", close = "\u2069";
    const struct {
        const char* name;
        const char* kept;
    } cases[] = {
        {"\u200FArdour 8", "Ardour 8"},
        {"Ardour\u202E 8\u202C", "Ardour 8"},
        {"\u2067Bitwig\u2069\u2069", "Bitwig"},
        {"\u061C\u200E\u202A\u202B\u202D\u2066\u2068x", "x"},
        {"\u05D0\u05D1 DAW", "\u05D0\u05D1 DAW"},
        {"Studio One", "Studio One"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsolatedName(c.name), open + c.kept + close) << c.name;
    // E2 80 begins several of the controls, but without a third byte it is none of them and is
    // kept.
    EXPECT_EQ(IsolatedName("a\xE2\x80"), open + "a\xE2\x80" + close) << "a cut character is not a control";
}
