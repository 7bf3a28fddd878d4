/*
 * Fills in the constants of three device classes and passes each set to NamedPortClass when the
 * class is constructed. In this code the classes differ in data (GUID, pictures, rows, keyboard
 * options), except that SolvaneKeyboardClass also widens the port name test. Flags that a function
 * does not set keep the defaults of IDeviceClass::Constants.
 */
#include "server/devices/UsbModelClasses.h"

namespace {

// The nine rows add up to 51 controls, three times 8 + 8 + 1.
IDeviceClass::Constants Solvane()
{
    IDeviceClass::Constants c;
    c.guid = SOLVANE_GUID;
    c.name = "Solvane";
    c.image = "solvaneoriginal.png";
    c.icon = "Solvane.png";
    c.viewHeight = 380;
    // Three groups of eight encoders, eight buttons and the crossfader, under the row
    // names of the first-generation controller.
    c.rows = {{"Encoders", 8, true, true},        {"Pots", 8, true, false},       {"XFader", 1, false, true},
              {"Sliders", 8, true, true},         {"Encoder Buttons", 8, true, false}, {"XFader", 1, false, true},
              {"Pot Buttons", 8, true, true},     {"Slider Buttons", 8, true, false},  {"XFader", 1, false, true}};
    return c;
}

IDeviceClass::Constants SolvaneKeyboard()
{
    IDeviceClass::Constants c;
    c.guid = SOLVANEKEYBOARD_GUID;
    c.name = "Solvane Keyboard";
    c.image = "solvane.png";
    c.icon = "Solvane25.png";
    c.viewHeight = 380;
    c.canStandalone = true;
    c.editableKeyboard = true;
    c.rows = {{"Encoders", 8, true, true},
              {"Encoder Buttons", 8, true, false},
              {"Transport Buttons", 6, false, false},
              {"Drumpads", 8, false, true},
              {"Pedals", 3, false, true}};
    return c;
}

IDeviceClass::Constants Heliotrax()
{
    IDeviceClass::Constants c;
    c.guid = HELIOTRAX_GUID;
    c.name = "Heliotrax";
    c.image = "heliotrax.png";
    c.icon = "Heliotrax.png";
    c.viewHeight = 380;
    c.canStandalone = true;
    c.editableKeyboard = true;
    c.editableKeyboardCurve = false;
    c.rows = {{"Encoders", 8, true, true}, {"BigKnob", 1, false, true}, {"ModPedals", 3, false, true}};
    return c;
}

} // namespace

SolvaneClass::SolvaneClass() : NamedPortClass(Solvane()) {}

SolvaneKeyboardClass::SolvaneKeyboardClass() : NamedPortClass(SolvaneKeyboard()) {}

bool SolvaneKeyboardClass::IsDevice(const std::string& name) const
{
    if (NamedPortClass::IsDevice(name))
        return true;
    // Behind a bridge the unit part must be the model name, and then either the port repeats it,
    // as in "Solvane Keyboard: Solvane Keyboard", or the kernel's port number is 1; other ports of
    // that unit are refused.
    return UnitPart(name) == GetName() && (name == GetName() + ": " + GetName() || KernelPortNumber(name) == 1);
}

HeliotraxClass::HeliotraxClass() : NamedPortClass(Heliotrax()) {}
