#include "server/interfaces/SliderRow.h"

#include "server/interfaces/MappingInterface.h"
#include "server/maps/Control.h"

namespace {

constexpr int kTop = 127;
// The position sent for a control without a name: outside the range, so none is sent.
constexpr int kNoPosition = -127;

} // namespace

void FeedbackSliderRow::ControlHasChanged(int index, bool fromServer, bool reshow)
{
    PotRow::ControlHasChanged(index, fromServer, reshow);
    if (!OnThisPage(index))
        return;
    const Control* control = ControlAt(index);
    if (!control || !IsAssigned(*control))
        return;
    const int position = HasName(*control) ? Control::Truncate(control->GetValue() * float(kTop)) : kNoPosition;
    // The top of the range is a position too: a parameter at its maximum moves the
    // slider all the way up.
    if (position >= 0 && position <= kTop)
        Post(index - interface->GetPage() * PageSize(), float(position));
}
