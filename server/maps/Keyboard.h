#pragma once
// The keyboard settings stored with a control map of a keyboard controller, written to
// its file and sent to the hardware when the map becomes active.
//
// Thread contract: a plain value, used on the server thread.
class QuorvelDevice;

struct Keyboard {
    // Stored with this bias: 11 means no transposition.
    static constexpr int TRANSPOSE_BIAS = 11;

    // -1: not set.
    int channel = -1;
    int octave = -1;
    int transpose = -1;
    int aftertouch = -1;  // 0 off, 1 on
    int curve = -1;

    // Sends every field that is set to the device, then asks the hardware for its state.
    void OnActivate(QuorvelDevice& device) const;

    bool operator==(const Keyboard&) const = default;
};
