#pragma once
// The step filter and acceleration of the maker's USB encoder models: nine slots (the
// dial and eight encoders), each with the time and the step of its last movement. A
// reversal within 20 ms is contact bounce and gives no step; quick movements are
// multiplied under the user's acceleration setting.
//
// Thread contract: the server thread only, as the control table that owns it.
#include <array>
#include <cstdint>

class EncoderStepFilter {
public:
    static constexpr int SLOTS = 9;
    static constexpr int BOUNCE_MS = 20;
    static constexpr int TRIPLE_MS = 15;   // setting 2: x3 up to this far apart
    static constexpr int DOUBLE_MS = 26;   // x2 below this far apart

    // The step of slot (0 to 8) at ts (nanoseconds) under the acceleration setting
    // (0 off); slots outside the range pass the step unfiltered.
    int HandleEncoder(int slot, int step, std::uint64_t ts, int acceleration);

private:
    struct Slot {
        std::uint64_t time = 0;
        std::int32_t step = 0;
    };
    std::array<Slot, SLOTS> slots{};
};
