#pragma once
// The table of encoder filter cases, for the filter itself and for each model's table.
#include "server/devices/solvane/EncoderStepFilter.h"

#include <cstdint>
#include <functional>

namespace UsbModelTest {

// Runs every case through handle(slot, step, nanoseconds), setting the acceleration
// for each case first; leaves it at 0.
void ExpectEncoderFilter(const std::function<int(int, int, std::uint64_t)>& handle,
                         const std::function<void(int)>& setAcceleration);

} // namespace UsbModelTest
