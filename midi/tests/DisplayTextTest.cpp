#include "midi/DisplayText.h"
#include "midi/StringUtils.h"

#include <gtest/gtest.h>

TEST(DisplayText, CentreOnDisplay)
{
    struct Case {
        const char* text;
        int width;
        const char* expected;
    } cases[] = {
        {"ab", 5, " ab  "},     // one space before, two after
        {"a", 4, " a  "},
        {"abc", 3, "abc"},
        {"abcdef", 4, "abcd"},  // longer than the cell: cut
        {"", 3, "   "},
        {"x", 0, ""},
        {"x", -2, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CentreOnDisplay(c.text, c.width), c.expected) << c.text << " in " << c.width;
}

TEST(DisplayText, SplitKeepsOnlyNonEmptyPieces)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(Split("a,b,,c", ','), (V{"a", "b", "c"}));
    EXPECT_EQ(Split(",,", ','), V{});
    EXPECT_EQ(Split("", ','), V{});
    EXPECT_EQ(Split("one", ' '), V{"one"});
    EXPECT_EQ(Split("  Osc  1 ", ' '), (V{"Osc", "1"}));
}

TEST(DisplayText, FriendlyFloatReprintsOnlyPlainDecimals)
{
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"0.5", "0.50"},   {"3.", "3.00"},     {"-.5", "-0.50"},  {"+2.5", "2.50"},   {"-0.001", "-0.00"},
        {"1e5", "1e5"},    {"-3", "-3"},       {"1.2.3", "1.2.3"}, {"", ""},          {".5", ".5"},
        {"+.", "+."},      {"-.", "-."},       {".", "."},         {"12.5 dB", "12.5 dB"}, {"0x1.8", "0x1.8"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FriendlyFloat(c.text), c.expected) << '"' << c.text << '"';
}

TEST(DisplayText, FriendlyNumberSpellsWords)
{
    struct Case {
        int n;
        bool capitalise;
        const char* expected;
    } cases[] = {
        {0, false, "no"},
        {0, true, "No"},
        {7, false, "seven"},
        {12, true, "Twelve"},
        {19, false, "nineteen"},
        {20, false, "twenty"},
        {21, false, "twenty one"},
        {90, false, "ninety"},
        {99, false, "ninety nine"},
        {100, false, "one hundred"},
        {101, false, "one hundred and one"},
        {342, false, "three hundred and forty two"},
        {1000, false, "one thousand"},
        {1001, false, "one thousand and one"},
        {1099, false, "one thousand and ninety nine"},
        {1200, false, "one thousand two hundred"},
        {1234, false, "one thousand two hundred and thirty four"},
        {100000, true, "One hundred thousand"},
        {999999, false, "nine hundred and ninety nine thousand nine hundred and ninety nine"},
        {1000000, false, "1000000"},
        {-5, true, "-5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FriendlyNumber(c.n, c.capitalise), c.expected) << c.n;
}

TEST(DisplayText, JustifyTrimsAndPads)
{
    EXPECT_EQ(Justify("  ab\t", 5, true), "ab   ");
    EXPECT_EQ(Justify("ab", 5, false), "   ab");
    EXPECT_EQ(Justify("abcdef", 3, true), "abcdef");
    EXPECT_EQ(Justify("\n x \n", 1, true), "x");
    EXPECT_EQ(Justify(" \t\n", 2, false), "  ");
}

TEST(StringUtils, TrimAndExtensions)
{
    EXPECT_EQ(Trim(" \t a b \n"), "a b");
    EXPECT_EQ(Trim("\r x"), "\r x") << "only spaces, tabs and line feeds";
    EXPECT_EQ(GetExtension("/maps/Piano.QUORVEL"), "quorvel");
    EXPECT_EQ(GetExtension("Piano.quorvel.bak"), "bak");
    EXPECT_EQ(GetExtension("/maps/Piano"), "");
    EXPECT_EQ(SetExtension("/maps/Piano", "quorvel"), "/maps/Piano.quorvel");
    EXPECT_EQ(SetExtension("/maps/Piano.txt", "quorvel"), "/maps/Piano.quorvel");
    EXPECT_EQ(SetExtension("/maps.old/Piano", "quorvel"), "/maps.old/Piano.quorvel");
    EXPECT_EQ(SetExtension("Piano", "quorvel"), "Piano.quorvel");
}
