#pragma once
// One keystroke of a keystroke control: the key, the character it types, its modifiers
// and the scancode kept from the file. Stored field by field in control map files.
//
// Thread contract: a plain value; Send may be called from any thread.
#include <cstdint>
#include <string>

struct KeyEvent {
    // What a file without a scancode reads as.
    static constexpr std::int32_t NO_SCANCODE = -67;
    static constexpr std::int32_t SHIFT = 0x20000;
    static constexpr std::int32_t CONTROL = 0x40000;
    static constexpr std::int32_t ALTERNATE = 0x80000;
    static constexpr std::int32_t COMMAND = 0x100000;
    static constexpr std::int32_t MODIFIER_MASK = SHIFT | CONTROL | ALTERNATE | COMMAND;

    std::int32_t code = 0;       // virtual key code; its low 16 bits are used
    std::int32_t character = 0;  // the character the key produces
    std::int32_t modifiers = 0;  // the bits above
    std::int32_t scancode = NO_SCANCODE;

    // Posts the key down or up into the user's session.
    void Send(bool down) const;
    // The key as the user reads it: modifier prefixes, then the key's name.
    std::string GetString() const;

    bool operator==(const KeyEvent&) const = default;
};
