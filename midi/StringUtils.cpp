#include "midi/StringUtils.h"

#include "midi/FileSystem.h"

std::string Trim(const std::string& text)
{
    static const char kBlank[] = " \t\n";
    const auto first = text.find_first_not_of(kBlank);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

std::string GetExtension(const std::string& path)
{
    const auto dot = path.find_last_of('.');
    return dot == std::string::npos ? std::string() : Lower(path.substr(dot + 1));
}

std::string SetExtension(const std::string& path, const std::string& ext)
{
    const auto dot = path.find_last_of('.');
    const auto slash = path.find_last_of('/');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        return path.substr(0, dot) + "." + ext;
    return path + "." + ext;
}
