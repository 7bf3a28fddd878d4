/*
 * Draws the root menu, routes button events between it and the mapping menu, and posts the learn
 * and view LEDs. ProcessEventOnline offers a press to the mapping menu first and acts only on what
 * that leaves. The display state (active) and the LED state (ledsActive) are separate, so the LEDs
 * can be refreshed while another row is shown. Update only advances the blink.
 */
#include "server/interfaces/UIRootMenu.h"

#include "server/devices/QuorvelDevice.h"
#include "server/interfaces/MappingInterface.h"
#include "server/maps/Mapping.h"

#include <algorithm>

// The mapping menu keeps a pointer to this object as its parent, so the root must stay at its
// address.
UIRootMenu::UIRootMenu(int selectCode, int display, MappingInterface& interface, Mapping& mapping, bool drivesLEDs)
    : ControlRow(selectCode, display, interface, mapping),
      mappingMenu(selectCode, display, interface, mapping, *this),
      drivesLEDs(drivesLEDs)
{
}

void UIRootMenu::Activate(bool)
{
    // Closing clears the display, so it has to come before the root is drawn.
    mappingMenu.Close(true);
    ControlRow::Activate(true);
    UpdateDisplay();
}

void UIRootMenu::DeActivate(bool clear)
{
    mappingMenu.Close(clear);
    ControlRow::DeActivate(clear);
}

void UIRootMenu::LEDActivate()
{
    // Restarts the blink in its lit phase, with a full BLINK_MS ahead.
    blinkState = true;
    blinkTime = 0;
    ControlRow::LEDActivate();
    LEDUpdate();
}

void UIRootMenu::LEDDeActivate(bool)
{
    if (drivesLEDs)
        Post(QUORVEL_LEARN, 0.0f);
    ledsActive = false;
}

void UIRootMenu::LEDUpdate()
{
    if (!drivesLEDs)
        return;
    Post(QUORVEL_LEARN, interface->Learn() ? 1.0f : 0.0f);
    Post(QUORVEL_VIEW, Device().ViewWindowIsShown() ? 1.0f : 0.0f);
}

void UIRootMenu::Refresh()
{
    if (active)
        Activate(true);
    if (ledsActive)
        LEDActivate();
    mappingMenu.ControlRow::Refresh();
}

void UIRootMenu::Update(int elapsedMs)
{
    // Held just past the phase while nothing blinks, so the count never overflows.
    blinkTime = std::min(blinkTime + elapsedMs, BLINK_MS + 1);
    // A count of exactly 500 ms does not flip the LED, 501 does. After an idle stretch the count
    // stands at 501, so the first call with learn latched flips at once.
    if (blinkTime <= BLINK_MS || !interface->Learn() || interface->Once())
        return;
    blinkTime = 0;
    blinkState = !blinkState;
    Post(QUORVEL_LEARN, blinkState ? 1.0f : 0.0f);
}

void UIRootMenu::ProcessEventOnline(const QuorvelEvent& event)
{
    // A value of 0 is a release. It never reaches the mapping menu, so a question is answered by
    // presses only.
    if (event.value == 0.0f) {
        if (event.code != QUORVEL_LEARN_OFF)
            return;
        interface->EnableLearn(false, true);
    } else {
        if (mappingMenu.HandleEvent(event))
            return;
        if (selectCode != NO_SELECT && event.code == selectCode && !active)
            Activate(true);
        switch (event.code) {
        case QUORVEL_LEARN:
            interface->EnableLearn(!interface->Learn(), true);
            break;
        case QUORVEL_VIEW:
            Device().OnViewPress(static_cast<IViewInterface&>(*interface));
            break;
        case QUORVEL_GROUP_USER:
        case QUORVEL_GROUP_FX:
        case QUORVEL_GROUP_INST:
        case QUORVEL_GROUP_MIXER:
            // The subtraction needs the group codes to be consecutive and in the order of
            // eMappingType: 0x1012 - 0x1011 gives type 1.
            Device().EnterBrowser(eMappingType(event.code - QUORVEL_GROUP_USER));
            return;
        case QUORVEL_MENU_1:
        case QUORVEL_MENU_2:
            // The menu opens, and stays open: this event is done with the root.
            LEDDeActivate(true);
            mappingMenu.Activate(true);
            return;
        default:
            return;
        }
    }
    // Reached only after learn, learn-off and view; the other events have returned by now.
    if (!active)
        Activate(false);
    else
        interface->ActivateRow(this);
}

void UIRootMenu::UpdateDisplay()
{
    // Comes before the check on active, because the LEDs follow learn and view even when the root
    // is not shown.
    LEDUpdate();
    if (!active)
        return;
    QuorvelDevice& device = Device();
    const int w = device.CellWidth(display, 0);
    const bool learn = interface->Learn();
    const char* learnState = !learn ? "   Off  " : interface->Once() ? "  On   " : "  Latch ";
    device.SetDisplayText("  Learn ", display, 0, 0);
    device.SetDisplayText(learnState, display, 1, 0);
    device.SetDisplayText("  View  ", display, 0, w + 1);
    device.SetDisplayText(device.ViewWindowIsShown() ? "  Open  " : " Closed ", display, 1, w + 1);
    // These 38 characters fill columns 17 to 54. At width 8 the Control Map text starts at 54 too,
    // so the two share a bar.
    device.SetDisplayText("|   User     FX      Inst.    Mixer  |", display, 0, 17);
    device.SetDisplayText("|          Open Browser...           |", display, 1, 17);
    device.SetDisplayText("|  Control Map ~", display, 0, 6 * w + 6);
    device.SetDisplayText("|      Menu      ", display, 1, 6 * w + 6);
}
