#pragma once
// The QJ family's device classes: the first-generation controller and its knob-only
// variant, the compact controller, and the second-generation controller with its
// knob-only variant. A first-generation unit and its knob-only variant are told apart by
// the variant of their identity reply ('Z', or version 1014, is the knob-only one).
//
// Thread contract: as MidiDeviceClass.
#include "server/devices/MidiDeviceClass.h"

inline constexpr const char* QJ_COMPACT_GUID = "{CE90ABAE-E113-434c-924B-C61F537F85B7}";

class TrovexQJClass : public MidiDeviceClass {
public:
    TrovexQJClass();
    QuorvelDevice* CreateDevice(const DeviceInstance& instance, QuorvelServer& server,
                                ViewWindow& window) const override;
    bool IsFirmwareUpToDate(int version) const override { return version > 4111; }
    // Port 3 carries the control messages, port 2 the tempo and port 1 the keyboard and
    // the firmware.
    bool IsQuorvelPort(const std::string& name, bool) const override { return IsDevicePort(name, "3"); }
    bool IsTempoPort(const std::string& name) const override { return IsDevicePort(name, "2"); }
    bool IsOSPort(const std::string& name) const override { return IsDevicePort(name, "1"); }
    bool IsKeyboardPort(const std::string& name) const override { return IsDevicePort(name, "1"); }
    bool IsDevice(const std::string& name) const override;
    bool Reject(unsigned char variant) const override { return variant == KNOB_ONLY_VARIANT; }

protected:
    explicit TrovexQJClass(Constants constants);
};

class TrovexVunoQJClass : public TrovexQJClass {
public:
    TrovexVunoQJClass();
    QuorvelDevice* CreateDevice(const DeviceInstance& instance, QuorvelServer& server,
                                ViewWindow& window) const override;
    bool IsFirmwareUpToDate(int version) const override { return version > 4201; }
    bool IsDevice(const std::string& name) const override;
    bool Reject(unsigned char variant) const override { return variant != KNOB_ONLY_VARIANT; }
};

class QJCompactClass : public MidiDeviceClass {
public:
    QJCompactClass();
    QuorvelDevice* CreateDevice(const DeviceInstance& instance, QuorvelServer& server,
                                ViewWindow& window) const override;
    bool IsFirmwareUpToDate(int version) const override { return version > 4202; }
    bool IsQuorvelPort(const std::string& name, bool) const override { return IsDevicePort(name, "3"); }
    bool IsTempoPort(const std::string& name) const override { return IsDevicePort(name, "2"); }
    bool IsOSPort(const std::string& name) const override { return IsDevicePort(name, "1"); }
    bool IsDevice(const std::string& name) const override { return Contains(name, "Trovex QJ Compact"); }
};

// The second generation: every port of the unit carries the model's name; the port with
// neither 1 nor 2 in its name takes control messages and firmware, the one with 2 is
// the tempo port. A port belongs to the unit by its model name.
class QJMkIIClass : public MidiDeviceClass {
public:
    QJMkIIClass();
    QuorvelDevice* CreateDevice(const DeviceInstance& instance, QuorvelServer& server,
                                ViewWindow& window) const override;
    bool IsFirmwareUpToDate(int version) const override { return version > 1311; }
    using MidiDeviceClass::CheckFirmwareVersion;
    // Asks the Quorvel-port pair, records the version and keeps the unit.
    bool CheckFirmwareVersion(DeviceInstance& instance, int inputs, int outputs) const override;
    bool IsQuorvelPort(const std::string& name, bool) const override;
    bool IsTempoPort(const std::string& name) const override { return IsDevicePort(name, "2"); }
    bool IsOSPort(const std::string& name) const override { return IsQuorvelPort(name, false); }
    bool IsDevice(const std::string& name) const override { return Contains(name, model); }
    bool IsInputDevice(int input, MIDI::Output* output) const override;
    bool IsOutputDevice(int output, MIDI::Output* other) const override;

protected:
    QJMkIIClass(Constants constants, const char* model);

private:
    const char* model;
};

class VunoMkIIClass : public QJMkIIClass {
public:
    VunoMkIIClass();
    QuorvelDevice* CreateDevice(const DeviceInstance& instance, QuorvelServer& server,
                                ViewWindow& window) const override;
    bool IsFirmwareUpToDate(int version) const override { return version > 1313; }
};
