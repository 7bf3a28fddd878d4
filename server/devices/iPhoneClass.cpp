#include "server/devices/iPhoneClass.h"

namespace {

IDeviceClass::Constants Phone()
{
    IDeviceClass::Constants c;
    c.guid = IPHONE_GUID;
    c.name = "iPhone";
    c.icon = "iphone.png";
    c.viewHeight = 380;
    c.editableKeyboardCurve = false;
    c.continuousDisplays = false;
    c.rows = {{"Sliders", 2, true, true}, {"Buttons", 8, true, false}};
    return c;
}

} // namespace

iPhoneClass::iPhoneClass() : NetworkDeviceClass(Phone()) {}
