#include "SDK/include/GUID.h"
#include "SDK/include/ParamInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using Quorvel::GUID;

namespace {

const char* const kReWire = "{8DA8E7E9-8777-416b-A11F-88462113D258}";

} // namespace

TEST(GUID, NullTextGivesTheNullGUIDWhoseTextIsAllZeros)
{
    const GUID guid(nullptr);
    EXPECT_TRUE(guid.IsNULL());
    EXPECT_EQ(guid.ToString(), "{00000000-0000-0000-0000-000000000000}");
    EXPECT_TRUE(GUID().IsNULL());
}

TEST(GUID, TextBytesAreStoredInOrderSoTheFirstByteIsTheLowByteOfWordZero)
{
    const GUID guid(kReWire);
    EXPECT_EQ(guid.words[0], 0xE9E7A88Du);
    unsigned char bytes[16];
    std::memcpy(bytes, guid.words, sizeof bytes);
    EXPECT_EQ(bytes[0], 0x8D);
    EXPECT_EQ(bytes[15], 0x58);
    EXPECT_EQ(guid.ToString(), "{8DA8E7E9-8777-416B-A11F-88462113D258}") << "written with upper-case digits";
}

TEST(GUID, CaseOfTheDigitsDoesNotMatter)
{
    EXPECT_EQ(GUID(kReWire), GUID("{8DA8E7E9-8777-416B-A11F-88462113D258}"));
    EXPECT_EQ(GUID(kReWire), GUID("{8da8e7e9-8777-416b-a11f-88462113d258}"));
}

TEST(GUID, TextRoundTripKeepsAllFourWords)
{
    for (int i = 0; i < 20; ++i) {
        const GUID original = GUID::Create();
        char text[GUID::kTextBufferSize];
        std::memset(text, 'x', sizeof text);
        original.ToString(text);
        EXPECT_EQ(std::strlen(text), 38u);
        const GUID back(text);
        for (int w = 0; w < 4; ++w)
            EXPECT_EQ(back.words[w], original.words[w]);
    }
}

TEST(GUID, GUIDsThatDifferOnlyInTheLastWordAreUnequal)
{
    const GUID a(1, 2, 3, 4);
    const GUID b(1, 2, 3, 5);
    EXPECT_NE(a, b);
    EXPECT_FALSE(a == b);
    EXPECT_EQ(a, GUID(1, 2, 3, 4));
}

TEST(GUID, TextsThatDoNotParseGiveTheNullGUIDAndParseSaysSo)
{
    const std::string tooLong = std::string(kReWire) + std::string(300, ' ');
    const struct {
        const char* text;
        bool parses;
    } cases[] = {
        {"8DA8E7E9-8777-416b-A11F-88462113D258", true},  // without braces
        {"", false},
        {"{}", false},
        {"{8DA8E7E9-8777-416b-A11F-88462113D258", false},   // brace not closed
        {"{8DA8E7E9-8777-416b-A11F-88462113D258}}", false},  // one too many
        {"{8DA8E7E98-777-416b-A11F-88462113D258}", false},   // groups shifted
        {"{8DA8E7E9-8777-416b-A11F-88462113D25G}", false},   // not a digit
        {"(8DA8E7E9-8777-416b-A11F-88462113D258)", false},
        {tooLong.c_str(), false},
    };
    for (const auto& c : cases) {
        GUID out(9, 9, 9, 9);
        EXPECT_EQ(GUID::Parse(c.text, out), c.parses) << c.text;
        if (c.parses) {
            EXPECT_EQ(out, GUID(kReWire)) << c.text;
        } else {
            EXPECT_EQ(out, GUID(9, 9, 9, 9)) << "left untouched: " << c.text;
            EXPECT_TRUE(GUID(c.text).IsNULL()) << c.text;
        }
    }
    GUID out(9, 9, 9, 9);
    EXPECT_FALSE(GUID::Parse(nullptr, out));
}

TEST(ParamInfo, DefaultsAndNamesAreCutTo32Characters)
{
    Quorvel::ParamInfo info;
    EXPECT_STREQ(info.name, "");
    EXPECT_EQ(info.min, 0);
    EXPECT_EQ(info.max, 100);
    EXPECT_EQ(info.step, 1);

    info.SetName("0123456789012345678901234567890123456789");
    EXPECT_STREQ(info.name, "01234567890123456789012345678901");
    info.SetName("Cutoff");
    EXPECT_STREQ(info.name, "Cutoff");
    info.SetName(nullptr);
    EXPECT_STREQ(info.name, "");
}
