#pragma once
// A picture read by reference from a file: its path and size. Only PNG files decode
// here; a file that is missing or does not decode gives an invalid image, as a picture
// that cannot be drawn. Paths under /Applications and /Library lie under the system root.
//
// Thread contract: any thread.
#include <string>

namespace Platform {

struct Image {
    std::string path;  // as resolved; "" for a blank image
    int width = 0, height = 0;

    // Reads the file's size; an invalid image when it does not decode.
    static Image ByReference(const std::string& path);
    // An empty picture of that size.
    static Image Blank(int width, int height);

    bool IsValid() const { return width > 0 && height > 0; }
    bool operator==(const Image&) const = default;
};

} // namespace Platform
