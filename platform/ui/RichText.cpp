#include "platform/ui/RichText.h"

#include <cctype>
#include <cstdlib>

namespace Platform {
namespace {

// The Windows-1252 character of an escaped byte, as UTF-8 (the pages are "\ansi").
std::string AnsiCharacter(unsigned value)
{
    static const unsigned kHigh[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                       0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    const unsigned code = value >= 0x80 && value < 0xA0 ? kHigh[value - 0x80] : value;
    std::string out;
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
    return out;
}

class Reader {
public:
    explicit Reader(const std::string& rtf) : rtf_(rtf) {}

    std::vector<RichTextPiece> Read()
    {
        for (at_ = 0; at_ < rtf_.size(); ++at_) {
            const char c = rtf_[at_];
            if (c == '{')
                Open();
            else if (c == '}')
                Close();
            else if (c == '\\' && at_ + 1 < rtf_.size())
                ControlWord();
            else if (c != '\n' && c != '\r')
                Emit(std::string(1, c));
        }
        Flush();
        return pieces_;
    }

private:
    void Open()
    {
        ++depth_;
        if (skipBelow_ < 0 && (rtf_.compare(at_, 9, "{\\fonttbl") == 0 || rtf_.compare(at_, 10, "{\\colortbl") == 0 ||
                               rtf_.compare(at_, 3, "{\\*") == 0 || rtf_.compare(at_, 12, "{\\stylesheet") == 0))
            skipBelow_ = depth_;
    }

    void Close()
    {
        if (depth_ == skipBelow_)
            skipBelow_ = -1;
        if (depth_ == pictureDepth_) {
            pictureDepth_ = -1;
            dropNext_ = true;  // the character standing for the attachment in the text
        }
        --depth_;
    }

    void ControlWord()
    {
        const char next = rtf_[at_ + 1];
        if (next == '\\' || next == '{' || next == '}') {
            Emit(std::string(1, next));
            ++at_;
            return;
        }
        if (next == '\'') {
            const unsigned value = unsigned(std::strtoul(rtf_.substr(at_ + 2, 2).c_str(), nullptr, 16));
            at_ += 3;
            Emit(AnsiCharacter(value));
            return;
        }
        std::size_t j = at_ + 1;
        while (j < rtf_.size() && std::isalpha(static_cast<unsigned char>(rtf_[j])))
            ++j;
        const std::string word = rtf_.substr(at_ + 1, j - at_ - 1);
        while (j < rtf_.size() && (rtf_[j] == '-' || std::isdigit(static_cast<unsigned char>(rtf_[j]))))
            ++j;
        if (j < rtf_.size() && rtf_[j] == ' ')
            ++j;
        at_ = j - 1;
        if (skipBelow_ >= 0)
            return;
        if (word == "par" || word == "line")
            Emit("\n");
        else if (word == "tab")
            Emit("\t");
        else if (word == "NeXTGraphic")
            Picture();
    }

    // The file name after the control word, up to the next control word or group end.
    void Picture()
    {
        std::size_t end = at_ + 1;
        while (end < rtf_.size() && rtf_[end] != '\\' && rtf_[end] != '}')
            ++end;
        std::string name = rtf_.substr(at_ + 1, end - at_ - 1);
        while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back())))
            name.pop_back();
        at_ = end - 1;
        Flush();
        pieces_.push_back({{}, name});
        pictureDepth_ = depth_;
    }

    void Emit(const std::string& text)
    {
        if (skipBelow_ >= 0 || pictureDepth_ >= 0)
            return;
        // The attachment's place in the text: "¬" as the platform writes it, or the object mark.
        const bool placeholder = dropNext_ && (text == "\xC2\xAC" || text == "\xEF\xBF\xBC");
        dropNext_ = false;
        if (!placeholder)
            text_ += text;
    }

    void Flush()
    {
        if (!text_.empty())
            pieces_.push_back({text_, {}});
        text_.clear();
    }

    const std::string& rtf_;
    std::size_t at_ = 0;
    int depth_ = 0, skipBelow_ = -1, pictureDepth_ = -1;
    bool dropNext_ = false;
    std::string text_;
    std::vector<RichTextPiece> pieces_;
};

} // namespace

std::vector<RichTextPiece> ReadRichText(const std::string& rtf)
{
    if (rtf.rfind("{\\rtf", 0) != 0)
        return rtf.empty() ? std::vector<RichTextPiece>{} : std::vector<RichTextPiece>{{rtf, {}}};
    return Reader(rtf).Read();
}

std::string RichTextPlain(const std::string& rtf)
{
    std::string out;
    for (const RichTextPiece& piece : ReadRichText(rtf))
        out += piece.picture.empty() ? piece.text : "\n";
    return out;
}

std::vector<std::string> RichTextPictures(const std::string& rtf)
{
    std::vector<std::string> pictures;
    for (const RichTextPiece& piece : ReadRichText(rtf))
        if (!piece.picture.empty())
            pictures.push_back(piece.picture);
    return pictures;
}

} // namespace Platform
