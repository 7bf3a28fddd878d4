#pragma once
// One device-independent control event: what every control table makes of a
// controller's MIDI and what the framework posts back for LEDs and messages. A plain
// value, copied freely; it never leaves the server process.
#include <cstdint>

// Codes from 0x1001 on; below 0x1000 a code is a control index on the current page.
// The same numbers travel in both directions (a press arrives as the code whose LED the
// framework lights).
enum eQuorvelControl : std::int32_t {
    QUORVEL_NULL = 0x1001,              // means nothing; ignored everywhere
    QUORVEL_REWIND = 0x1002,
    QUORVEL_FORWARD = 0x1003,
    QUORVEL_STOP = 0x1004,
    QUORVEL_PLAY = 0x1005,
    QUORVEL_LOOP = 0x1006,
    QUORVEL_RECORD = 0x1007,
    QUORVEL_TEMPO = 0x1008,             // the value is the tempo number
    QUORVEL_MODEL_BUTTON = 0x1009,      // a model button without a framework meaning
    QUORVEL_PAGE_UP = 0x100A,           // to the previous page
    QUORVEL_PAGE_DOWN = 0x100B,         // to the next page
    QUORVEL_PRESET_DOWN = 0x100C,
    QUORVEL_PRESET_UP = 0x100D,
    QUORVEL_LEARN = 0x100E,
    QUORVEL_LEARN_OFF = 0x100F,
    QUORVEL_VIEW = 0x1010,
    QUORVEL_GROUP_USER = 0x1011,
    QUORVEL_GROUP_FX = 0x1012,
    QUORVEL_GROUP_INST = 0x1013,
    QUORVEL_GROUP_MIXER = 0x1014,
    QUORVEL_MENU_1 = 0x1015,
    QUORVEL_MENU_2 = 0x1016,
    QUORVEL_SCREEN = 0x1017,            // the phone app's screen selector
    QUORVEL_STARTUP_VIEW = 0x1018,
    QUORVEL_DIAL_TOUCH = 0x1019,
    QUORVEL_DIAL = 0x101A,              // data wheel steps (or its raw byte)
    QUORVEL_SCROLL_WHEEL = 0x101B,      // the scroll-wheel mode button
    QUORVEL_CLOSING = 0x101C,           // posted when the device closes
    QUORVEL_KEYBOARD_CHANNEL = 0x101D,
    QUORVEL_KEYBOARD_OCTAVE = 0x101E,
    QUORVEL_KEYBOARD_TRANSPOSE = 0x101F,
    QUORVEL_KEYBOARD_CURVE = 0x1020,
    QUORVEL_KEYBOARD_AFTERTOUCH = 0x1021,
    QUORVEL_HINT_3 = 0x1022,            // parameter-hint buttons 3 to 6
    QUORVEL_HINT_4 = 0x1023,
    QUORVEL_HINT_5 = 0x1024,
    QUORVEL_HINT_6 = 0x1025,
};

// Codes below this are control indices.
inline constexpr std::int32_t QUORVEL_FIRST_SPECIAL = 0x1000;

struct QuorvelEvent {
    // kind
    static constexpr std::int32_t TOUCH = 0;     // a touch sensor went on (value > 0) or off
    static constexpr std::int32_t RELATIVE = 1;  // encoder steps without a simulated touch
    static constexpr std::int32_t ABSOLUTE = 2;  // everything else

    std::int32_t code = QUORVEL_NULL;
    float value = 0.0f;  // 0..1 for absolute controls, signed steps for encoders
    std::int32_t kind = ABSOLUTE;
    std::uint64_t time = 0;  // host nanoseconds of the MIDI event; 0 when made here

    // What a table returns for input that means nothing and a timed-out queue pop yields.
    static constexpr QuorvelEvent Null() { return {}; }
    constexpr bool IsNull() const { return code == QUORVEL_NULL; }
    constexpr bool IsControl() const { return code >= 0 && code < QUORVEL_FIRST_SPECIAL; }

    bool operator==(const QuorvelEvent&) const = default;
};
