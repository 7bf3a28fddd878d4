#pragma once
// The maker's controllers driven directly over USB, as the MIDI layer sees them: one
// process-wide list of opened units, numbered after the system's MIDI endpoints. Each
// unit is one more input and one more output of the layer, named by its type (a row of
// the USB device table) and by its alias from the type's names file.
//
// Thread contract: Open, Close and the list belong to the server thread, whose run loop
// delivers the arrivals and removals of units; DeviceName of a names file runs there too.
#include <string>

namespace MIDI {
class Input;
class Output;
} // namespace MIDI

class HaldmereDeviceList {
public:
    virtual ~HaldmereDeviceList() = default;
    // Open units.
    virtual int NumDevices() const = 0;
    // The type name and the alias of unit i; GeneralError for an unknown index.
    virtual std::string DeviceType(int index) const = 0;
    virtual std::string DeviceName(int index) const = 0;
    // New port objects for unit i; the caller receives one reference.
    virtual MIDI::Output* CreateOutput(int index) const = 0;
    virtual MIDI::Input* CreateInput(int index) const = 0;

    // The alias of a unit of that type keyed by its location ID in the type's names file
    // in supportDir, naming a new unit there; the type name itself on any failure.
    static std::string DeviceName(const std::string& supportDir, const std::string& typeName,
                                  const std::string& key);

    // Makes and installs the process-wide list on the calling thread (names files live
    // in supportDir); the units already plugged in open at once.
    static HaldmereDeviceList* Open(const std::string& supportDir);
    // Destroys it, freeing every unit; nothing when none is open.
    static void Close();
    // The process-wide list; null while none is open.
    static HaldmereDeviceList* Get();

    static HaldmereDeviceList* g_Impl;
};
