#pragma once
// A user command of the on-screen view: queued for the server thread, or attached to a
// notification as the action of its link. A plain value; copies are independent.
#include <cstdint>
#include <string>

namespace View {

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
