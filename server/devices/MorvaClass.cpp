/*
 * Describes a grid controller of 72 button positions in nine rows, none continuous, and recognises
 * its units by port name.
 */
#include "server/devices/MorvaClass.h"

namespace {

IDeviceClass::Constants Morva()
{
    IDeviceClass::Constants c;
    c.guid = MORVA_GUID;
    c.name = "Glimtrove";
    c.icon = "Glimtrove.png";
    c.viewHeight = 380;
    c.canStandalone = true;
    for (int row = 1; row <= 8; ++row)
        c.rows.push_back({"Buttons " + std::to_string(row), 8, true, false});
    c.rows.push_back({"Row Selects", 8, false, false});
    return c;
}

} // namespace

MorvaClass::MorvaClass() : SinglePortClass(Morva()) {}

bool MorvaClass::IsDevice(const std::string& name) const
{
    // Contains matches anywhere in the name, so "Glimtrove Pro" passes the first test and needs
    // its own exclusion.
    return Contains(name, "Glimtrove") && !Contains(name, "Glimtrove Pro") && !Contains(name, "Glimtrove MK2") &&
           !Contains(name, "Glimtrove Mini");
}
