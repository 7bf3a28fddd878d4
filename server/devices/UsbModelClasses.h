#pragma once
// The models the server drives over the maker's USB transport whose port is named
// exactly as the model: the Solvane, the Solvane Keyboard and the Heliotrax synthesizer.
//
// Thread contract: as MidiDeviceClass.
#include "server/devices/MidiDeviceClass.h"

inline constexpr const char* SOLVANE_GUID = "{E465537F-924B-434c-CE1F-C690ABAE85B7}";
inline constexpr const char* SOLVANEKEYBOARD_GUID = "{8DC5E21F-656F-41F2-84D8-FE7CAF4A8CFF}";
inline constexpr const char* HELIOTRAX_GUID = "{1F8382DF-8502-4E60-970D-DB1EC4A0BD90}";

// A model whose one port is named exactly as the model.
class NamedPortClass : public SinglePortClass {
public:
    bool IsDevice(const std::string& name) const override { return name == GetName(); }

protected:
    explicit NamedPortClass(Constants constants) : SinglePortClass(std::move(constants)) {}
};

// The grid-and-encoder controller: kept without a query. Its control map spans three of
// its own pages (eight encoders, eight buttons and the crossfader each).
class SolvaneClass : public NamedPortClass {
public:
    SolvaneClass();
    QuorvelDevice* CreateDevice(const DeviceInstance& instance, QuorvelServer& server,
                                ViewWindow& window) const override;
};

class SolvaneKeyboardClass : public NamedPortClass {
public:
    SolvaneKeyboardClass();
    QuorvelDevice* CreateDevice(const DeviceInstance& instance, QuorvelServer& server,
                                ViewWindow& window) const override;
    bool IsFirmwareUpToDate(int version) const override { return version > 1120; }
    // Its one port: on USB by the model's name; behind a MIDI bridge, of a unit of the
    // model's name, with that name or the kernel's for port 1.
    bool IsDevice(const std::string& name) const override;
    using SinglePortClass::CheckFirmwareVersion;
    // Asks the Quorvel-port pair, records the version and keeps the unit.
    bool CheckFirmwareVersion(DeviceInstance& instance, int, int) const override
    {
        return RecordQuorvelPortVersion(instance);
    }
    // Firmware goes to the port that carries the control messages.
    bool IsOSPort(const std::string& name) const override { return IsQuorvelPort(name, false); }
};

class HeliotraxClass : public NamedPortClass {
public:
    HeliotraxClass();
    QuorvelDevice* CreateDevice(const DeviceInstance& instance, QuorvelServer& server,
                                ViewWindow& window) const override;
};
