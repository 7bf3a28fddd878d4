#pragma once
// The readable content of a rich-text (RTF) page: its text, paragraphs kept, and the
// pictures it shows, as the platform's rich text with attachments holds them (a
// "NeXTGraphic" group naming a picture file that lies beside the page). Control words,
// font and colour tables and ignorable groups show nothing. Text that is no RTF is
// taken as it stands.
//
// Thread contract: pure functions; any thread.
#include <string>
#include <vector>

namespace Platform {

// A run of text, or one picture (the file's name as the page gives it).
struct RichTextPiece {
    std::string text;
    std::string picture;
};

std::vector<RichTextPiece> ReadRichText(const std::string& rtf);
// The text alone; each picture as an empty line.
std::string RichTextPlain(const std::string& rtf);
// The pictures' file names, in order.
std::vector<std::string> RichTextPictures(const std::string& rtf);

} // namespace Platform
