#include "server/interfaces/DrumpadRow.h"

#include "server/maps/Control.h"

void DrumpadRow::DoMessage(Control& control, float value, const std::uint64_t& time)
{
    // A continuous parameter keeps the strength of the hit.
    if (value > 0.0f || control.GetStep() != 0.0f)
        control.UpdateValueFromController(value, time, true);
}

void TouchpadRow::DoMessage(Control& control, float value, const std::uint64_t& time)
{
    control.UpdateValueFromController(value, time, true);
}
