/*
 * Passes displays and LEDs between the rows that share them, with one flag for each kind of
 * ownership. Activate makes conflicting rows let go, takes the LEDs, and then claims the display
 * and lights the select button. GetControlInfo answers with a blank control for rows that have
 * none of their own.
 */
#include "server/interfaces/ControlRow.h"

#include "server/devices/QuorvelDevice.h"
#include "server/interfaces/MappingInterface.h"
#include "server/maps/Control.h"
#include "server/maps/Mapping.h"

ControlRow::ControlRow(int selectCode, int display, MappingInterface& interface, Mapping& mapping)
    : mapping(&mapping), interface(&interface), display(display), selectCode(selectCode)
{
}

ControlRow::~ControlRow() = default;

QuorvelDevice& ControlRow::Device() const
{
    return interface->GetDevice();
}

void ControlRow::Post(int code, float value) const
{
    Device().PostOutputEvent({code, value, QuorvelEvent::ABSOLUTE, 0});
}

// Both GetControlInfo versions share this control, so each call wipes what was written through an
// earlier pointer.
Control* ControlRow::Blank() const
{
    // One control, reset in place: a pointer handed out earlier stays valid.
    if (blank)
        *blank = Control(*mapping);
    else
        blank = std::make_unique<Control>(*mapping);
    return blank.get();
}

const Control* ControlRow::GetControlInfo(int) const
{
    return Blank();
}

Control* ControlRow::GetControlInfo(int)
{
    return Blank();
}

void ControlRow::Activate(bool force)
{
    if (selectCode != NO_SELECT)
        for (ControlRow* other : interface->GetConflictingRows(this))
            if (other != this)
                other->DeActivate(true);
    LEDActivate();
    // With force neither test applies, which lets Refresh repaint a row that is already active.
    // Without it, an active row stops before ActivateRow is asked.
    if (!force && (active || !interface->ActivateRow(this)))
        return;
    active = true;
    if (selectCode != NO_SELECT)
        Post(selectCode, 1.0f);
}

void ControlRow::DeActivate(bool clearDisplay)
{
    if (clearDisplay) {
        Device().ClearDisplay(display);
        if (selectCode != NO_SELECT)
            Post(selectCode, 0.0f);
    }
    // Ownership ends even without clearDisplay; the display and the select LED are then left as
    // they were.
    active = false;
}

void ControlRow::LEDActivate()
{
    for (ControlRow* other : interface->GetConflictingLEDs(this))
        if (other != this)
            other->LEDDeActivate(true);
    ledsActive = true;
}

void ControlRow::LEDDeActivate(bool)
{
    ledsActive = false;
}

void ControlRow::Refresh()
{
    // The two flags are independent: a row that lost its display may still drive its LEDs.
    if (active)
        Activate(true);
    if (ledsActive)
        LEDActivate();
}

void ControlRow::ProcessEventOnline(const QuorvelEvent& event)
{
    // Releases, and presses while the row already has the display, do nothing.
    if (selectCode != NO_SELECT && event.code == selectCode && event.value != 0.0f && !active)
        Activate(true);
}
