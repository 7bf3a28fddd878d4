#pragma once
// The Info.plist of a bundle, reached through a file URL as the plug-in rules name it.
#include "platform/plist/PropertyList.h"

#include <memory>
#include <string>

// "file://localhost" and the path with every byte other than letters, digits and
// "-._~/" escaped as %XX, so that "%", "#", "?" and spaces in names survive.
std::string FileURLFromPath(const std::string& path);
// The path of a file URL ("file://localhost/..." or "file:///...") with its escapes
// decoded; "" when the text is not a file URL or an escape is malformed or stands for NUL.
std::string PathFromFileURL(const std::string& url);

// The file URL of bundlePath + "/Contents/Info.plist"; "" when the path is not ASCII.
std::string CreatePlistURL(const std::string& bundlePath);
// Reads the bundle's Info.plist; on success out holds the dictionary (the caller owns it).
// False when the path is not ASCII or the file cannot be read or parsed.
bool ReadPropertyListFromFile(const std::string& bundlePath, std::unique_ptr<Platform::PropertyList>& out);
