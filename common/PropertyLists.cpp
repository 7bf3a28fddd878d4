/*
 * Turns a bundle's path into the file URL of its Info.plist and back into a path, which is what
 * the property list reader is given. Encoding and decoding must stay inverse: every byte that
 * FileURLFromPath escapes is restored by PathFromFileURL, so names with spaces or "%" reach the
 * file system unchanged. No state is kept between calls.
 */
#include "common/PropertyLists.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

namespace {

const char kFileScheme[] = "file://";
const char kLocalHost[] = "localhost";

bool IsPlainURLChar(unsigned char c)
{
    return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
}

} // namespace

std::string FileURLFromPath(const std::string& path)
{
    std::string url = std::string(kFileScheme) + kLocalHost;
    for (char c : path) {
        // Through a signed char, a byte such as 0xC3 would be negative: undefined for isalnum, and
        // widened by %02X beyond two digits.
        const auto byte = static_cast<unsigned char>(c);
        if (IsPlainURLChar(byte)) {
            url += c;
        } else {
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", byte);
            url += escape;
        }
    }
    return url;
}

std::string PathFromFileURL(const std::string& url)
{
    std::string rest;
    if (url.rfind(std::string(kFileScheme) + kLocalHost + "/", 0) == 0)
        rest = url.substr(sizeof kFileScheme - 1 + sizeof kLocalHost - 1);
    else if (url.rfind(std::string(kFileScheme) + "/", 0) == 0)
        rest = url.substr(sizeof kFileScheme - 1);
    else
        return {};
    std::string path;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            path += rest[i];
            continue;
        }
        // Exactly two hexadecimal digits, and never a NUL that would cut the path short.
        unsigned value = 0;
        const char* digits = rest.data() + i + 1;
        // A "%" needs two characters after it: in "/a%2" i is 2 and the size 4, so it is refused.
        // Comparing the end pointer refuses "%2g", where only one digit is read.
        if (i + 2 >= rest.size() || std::from_chars(digits, digits + 2, value, 16).ptr != digits + 2 || value == 0)
            return {};
        path += char(value);
        i += 2;
    }
    return path;
}

std::string CreatePlistURL(const std::string& bundlePath)
{
    // Paths are UTF-8 as the file system stores them; every byte outside the plain set is escaped.
    return FileURLFromPath(bundlePath + "/Contents/Info.plist");
}

bool ReadPropertyListFromFile(const std::string& bundlePath, std::unique_ptr<Platform::PropertyList>& out)
{
    const std::string url = CreatePlistURL(bundlePath);
    if (url.empty())
        return false;
    auto list = Platform::PropertyList::ReadFile(PathFromFileURL(url));
    if (!list)
        return false;
    // Reached only after a successful read, so a failure leaves the caller's out as it was.
    out = std::move(list);
    return true;
}
