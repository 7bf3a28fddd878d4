#pragma once
// The pictures of the firmware-update wizard and the device set-up page that the build
// draws: the unit as a plain sketch of our own (its two-line display, the four buttons
// below it, "global", the page buttons, the power switch and the keys), the part the
// step's text asks the user to press ringed in red.
#include <vector>

struct UnitRect {
    double x, y, w, h;
};

struct UpdatePicture {
    enum Part { GLOBAL, PAGE_UP, PAGE_DOWN, SOFT_1, SOFT_2, SOFT_3, SOFT_4, POWER, DISPLAY };

    const char* name;  // under the resources
    const char* line1;  // the display's first line
    std::vector<const char*> line2;  // the second line: one text per button below it
    Part marked;
    bool on;  // the unit is switched on: its display and its power lamp lit
};

constexpr int UPDATE_PICTURE_WIDTH = 240, UPDATE_PICTURE_HEIGHT = 160;
constexpr double UPDATE_MARK_MARGIN = 4;  // the ring lies this far outside its part

// Where a part lies in the picture, in pixels.
inline UnitRect UnitPartRect(UpdatePicture::Part part)
{
    switch (part) {
    case UpdatePicture::GLOBAL: return {20, 92, 40, 16};
    case UpdatePicture::PAGE_UP: return {172, 92, 22, 16};
    case UpdatePicture::PAGE_DOWN: return {198, 92, 22, 16};
    case UpdatePicture::SOFT_1:
    case UpdatePicture::SOFT_2:
    case UpdatePicture::SOFT_3:
    case UpdatePicture::SOFT_4: return {24 + 50.0 * (part - UpdatePicture::SOFT_1), 68, 42, 10};
    case UpdatePicture::POWER: return {100, 92, 40, 16};
    case UpdatePicture::DISPLAY: return {20, 22, 200, 38};
    }
    return {0, 0, 0, 0};
}

inline const std::vector<UpdatePicture>& UpdatePictures()
{
    static const std::vector<UpdatePicture> pictures = {
        {"OS Update/Images/1.png", "PLAY   Template 34", {}, UpdatePicture::GLOBAL, true},
        {"OS Update/Images/2.png", "TEMPLATE DUMP & OS CONTROL", {"USB1 Rcv", "USBa Rcv", "Dump", "Exit"},
         UpdatePicture::PAGE_UP, true},
        {"OS Update/Images/3.png", "TEMPLATE DUMP & OS CONTROL", {"USB1 Rcv", "USBa Rcv", "Dump", "Exit"},
         UpdatePicture::SOFT_1, true},
        {"OS Update/Images/3a.png", "TEMPLATE DUMP & OS CONTROL", {"USB1 Rcv", "USBa Rcv", "Dump", "Exit"},
         UpdatePicture::SOFT_2, true},
        {"OS Update/Images/4.png", "Press to receive OS UPDATE", {"", "via USB Input"}, UpdatePicture::PAGE_UP, true},
        {"OS Update/Images/5.png", "WAITING FOR OS UPDATE", {"", "via USB"}, UpdatePicture::DISPLAY, true},
        // Switch off, then back on.
        {"OS Update/Images/6.png", "Update received", {}, UpdatePicture::POWER, true},
        {"OS Update/Images/7.png", "", {}, UpdatePicture::POWER, false},
    };
    return pictures;
}
