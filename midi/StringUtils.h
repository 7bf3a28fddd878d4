#pragma once
// Small text functions over file names and trimmed texts, shared by the display texts,
// the file dialogs, the application commands and the control maps.
#include <string>

// The text without leading and trailing spaces, tabs and line feeds.
std::string Trim(const std::string& text);
// The text after the last "." of the path, lower-cased; "" when there is no ".".
std::string GetExtension(const std::string& path);
// The path with its extension replaced by ext when its last "." stands after its last
// "/"; otherwise the path with "." and ext appended.
std::string SetExtension(const std::string& path, const std::string& ext);
