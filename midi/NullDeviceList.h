#pragma once
// The maker's device list without devices: the MIDI client program lists only the
// system's MIDI endpoints, never the maker's USB units that the server drives itself.
//
// Thread contract: Open and HaldmereDeviceList::Close belong to the program's main
// thread; the list holds nothing, so any thread may ask it.
#include "midi/HaldmereUSBOSX.h"

class NullDeviceList final : public HaldmereDeviceList {
public:
    int NumDevices() const override { return 0; }
    std::string DeviceType(int) const override { return ""; }
    std::string DeviceName(int) const override { return ""; }
    MIDI::Output* CreateOutput(int) const override { return nullptr; }
    MIDI::Input* CreateInput(int) const override { return nullptr; }

    // Makes a list without devices and installs it as the process-wide list in place of
    // any other (HaldmereDeviceList::Close removes it). The folder is not used.
    static HaldmereDeviceList* Open(const std::string& supportDir);
};
