#include "server/maps/ParseXmlFile.h"

#include "midi/Utf8Text.h"
#include "platform/core/RegularFile.h"

#include <tinyxml.h>

#include <algorithm>
#include <limits>

namespace {

// More than the longest UTF-8 character the XML library steps over.
constexpr std::size_t kParsePadding = 8;

// Drops a character cut short at the end of the text: the library would take the quote
// that follows as the rest of it, and the value would run on past its end.
void DropCutCharacterAtEnd(std::string& text)
{
    const std::size_t tail = std::min<std::size_t>(3, text.size());
    text.resize(text.size() - tail + DropCutCharacter(text.substr(text.size() - tail)).size());
}

} // namespace

bool ParseXmlFile(TiXmlDocument& document, const std::string& path)
{
    return ParseXmlFile(document, path, std::numeric_limits<std::size_t>::max()) == XmlFileRead::PARSED;
}

XmlFileRead ParseXmlFile(TiXmlDocument& document, const std::string& path, std::size_t maxBytes)
{
    std::string bytes;
    switch (Platform::ReadBoundedRegularFile(path, maxBytes, bytes)) {
    case Platform::BoundedRead::READ:
        break;
    case Platform::BoundedRead::TOO_LARGE:
        return XmlFileRead::TOO_LARGE;
    case Platform::BoundedRead::UNREADABLE:
        document.SetError(TiXmlBase::TIXML_ERROR_OPENING_FILE, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
        return XmlFileRead::FAILED;
    }
    std::string text;
    text.reserve(bytes.size() + kParsePadding);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '"' || bytes[i] == '\'')
            DropCutCharacterAtEnd(text);
        if (bytes[i] != '\r')
            text += bytes[i];
        else if (i + 1 == bytes.size() || bytes[i + 1] != '\n')
            text += '\n';
    }
    text.append(kParsePadding, '\0');
    document.SetValue(path);
    document.Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    return document.Error() ? XmlFileRead::FAILED : XmlFileRead::PARSED;
}
