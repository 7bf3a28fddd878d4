#include "server/maps/ParseXmlFile.h"

#include "midi/Errors.h"
#include "midi/FileSystem.h"

#include <tinyxml.h>

namespace {

// More than the longest UTF-8 character the XML library steps over.
constexpr std::size_t kParsePadding = 8;

} // namespace

bool ParseXmlFile(TiXmlDocument& document, const std::string& path)
{
    std::string bytes;
    try {
        bytes = File::Read(path, true).text;
    } catch (const GeneralError&) {
        document.SetError(TiXmlBase::TIXML_ERROR_OPENING_FILE, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
        return false;
    }
    std::string text;
    text.reserve(bytes.size() + kParsePadding);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r')
            text += bytes[i];
        else if (i + 1 == bytes.size() || bytes[i + 1] != '\n')
            text += '\n';
    }
    text.append(kParsePadding, '\0');
    document.SetValue(path);
    document.Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    return !document.Error();
}
