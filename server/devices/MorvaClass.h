#pragma once
// The grid controller: eight rows of eight buttons and a column of row selects. Units of
// the maker's other grid products, whose names extend the grid's, are not its.
//
// Thread contract: as MidiDeviceClass.
#include "server/devices/MidiDeviceClass.h"

inline constexpr const char* MORVA_GUID = "{4F39E3A2-4DCB-44BB-9AE0-398BB1F0D246}";

class MorvaClass : public SinglePortClass {
public:
    MorvaClass();
    QuorvelDevice* CreateDevice(const DeviceInstance& instance, QuorvelServer& server,
                                ViewWindow& window) const override;
    bool IsDevice(const std::string& name) const override;
};
