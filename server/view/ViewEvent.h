#pragma once
// A user command of the on-screen view: queued for the server thread, or attached to a
// notification as the action of its link. A plain value; copies are independent.
#include <cstdint>
#include <string>

namespace View {

// Commands that one part of the server posts and the view carries out.
enum Command : std::int32_t {
    OPEN_PREFERENCES = 258,  // at page param
    ENABLE_LEARN = 269,      // as a notification link: learn off on the device at position param
    CLEAR_ALL = 284,         // 284 to 292 act on the map the view shows
    REVERT_TO_CLIENT = 285,
    SAVE_AS_DEFAULT = 286,
    ADD_PAGE = 287,
    REMOVE_PAGE = 288,
    LOAD_MAPPING = 289,      // from the file named in text
    SAVE_MAPPING = 290,      // to the file named in text
    PAGE_UP = 291,
    PAGE_DOWN = 292,
    FIRST_DEVICE_SETUP = 299,      // plus the device's position
    OPEN_MAPPING_EDITOR = 327,     // client id param on the device at position extra
};

struct Event {
    std::int32_t type = 0;   // the command; 0 does nothing
    std::int32_t param = 0;
    std::string text;        // a file name, an instance name, or a link's label
    std::int32_t extra = -1;

    // What a queue pop yields when it cannot take its lock.
    static Event Null() { return {-1, 0, {}, -1}; }

    bool operator==(const Event&) const = default;
};

} // namespace View
