// Rich-text pages read for the screen: their text with paragraphs, escapes and pictures,
// as a table of pages and what they read as.
#include "platform/ui/RichText.h"

#include <gtest/gtest.h>

namespace {

// The pieces in one line: text as it stands, a picture as "[name]".
std::string Pieces(const std::string& rtf)
{
    std::string out;
    for (const Platform::RichTextPiece& piece : Platform::ReadRichText(rtf))
        out += piece.picture.empty() ? piece.text : "[" + piece.picture + "]";
    return out;
}

TEST(RichText, PagesReadAsTheirTextAndPictures)
{
    const std::pair<const char*, const char*> cases[] = {
        {"{\\rtf1\\ansi{\\fonttbl{\\f0 Helvetica;}}\\f0\\fs24 One\\par Two}", "One\nTwo"},
        {"{\\rtf1 {\\b Bold} and {\\*\\ignored hidden} {\\colortbl;\\red0;}shown}", "Bold and  shown"},
        {"{\\rtf1 Braces \\{ \\} and \\\\ stay, caf\\'e9 and \\'93quotes\\'94}",
         "Braces { } and \\ stay, caf\xC3\xA9 and \xE2\x80\x9Cquotes\xE2\x80\x9D"},
        {"{\\rtf1 Before\\par {{\\NeXTGraphic a picture.png \\width9200 \\height3900}\\'ac}\\par After}",
         "Before\n[a picture.png]\nAfter"},
        {"{\\rtf1 {{\\NeXTGraphic first.png}\\'ac}{{\\NeXTGraphic second.png}\\'ac}}", "[first.png][second.png]"},
        {"plain text, no RTF", "plain text, no RTF"},
        {"", ""},
    };
    for (const auto& [rtf, read] : cases)
        EXPECT_EQ(Pieces(rtf), read) << rtf;
    EXPECT_EQ(Platform::RichTextPictures(cases[3].first), (std::vector<std::string>{"a picture.png"}));
    EXPECT_EQ(Platform::RichTextPlain(cases[3].first), "Before\n\n\nAfter");
}

} // namespace
