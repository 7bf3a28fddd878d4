#include "server/devices/solvane/EncoderStepFilter.h"

int EncoderStepFilter::HandleEncoder(int slot, int step, std::uint64_t ts, int acceleration)
{
    if (slot < 0 || slot >= SLOTS)
        return step;
    Slot& last = slots[std::size_t(slot)];
    // Unsigned, then signed: a time stamp before the last one gives a negative interval.
    const std::int32_t dt = static_cast<std::int32_t>((ts - last.time) / 1000000u);
    last.time = ts;
    if (last.step != 0 && step != 0 && (last.step < 0) != (step < 0) && dt < BOUNCE_MS)
        step = 0;
    last.step = step;
    if (acceleration == 0 || dt < 0)
        return step;
    if (acceleration == 2 && dt <= TRIPLE_MS)
        return 3 * step;
    return dt < DOUBLE_MS ? 2 * step : step;
}
