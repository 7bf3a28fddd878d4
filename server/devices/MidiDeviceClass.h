#pragma once
// A model found by the names of its MIDI ports. Discovery opens every output that
// carries the model's control messages, pairs it with the unit's other ports (the OS
// port for firmware updates, the tempo port that answers the identity query, the
// Quorvel-port and keyboard inputs), asks the unit for its firmware version and keeps
// the unit when the class accepts it.
//
// Names given to the port tests are the MIDI layer's type name of the port with the
// port name appended ("model: port"); tests are case-sensitive substring searches
// unless a class says otherwise.
//
// A port paired with a unit belongs to that unit: a port on the device of another unit
// of the same model is never paired with this one, even when the class's own pairing
// test (which for some models looks at the model name alone) would take it; and a tempo
// or OS port on the unit's own device goes before one elsewhere.
//
// Thread contract: the server thread, during a device scan; the identity query blocks
// it for up to 10 tries of 50 ms per port pair of a unit the scan does not know yet.
#include "server/devices/IDeviceClass.h"

#include <cstdint>
#include <string>
#include <vector>

namespace MIDI {
class Input;
class Output;
struct Sysex;
} // namespace MIDI

class MidiDeviceClass : public IDeviceClass {
public:
    // Universal Non-Real Time System Exclusive, General Information, Identity Request.
    static constexpr std::uint8_t IDENTITY_REQUEST[6] = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
    static constexpr int IDENTITY_TRIES = 10;
    static constexpr int IDENTITY_WAIT_MS = 50;
    // A unit reporting this version is the knob-only variant whatever it says.
    static constexpr int KNOB_ONLY_VERSION = 1014;
    static constexpr unsigned char KNOB_ONLY_VARIANT = 'Z';

    // The known units are left out: asking them again would cost the identity query's
    // waits on every scan.
    std::vector<DeviceInstance> CreateInstances(const std::set<OutputId>& known) const override;
    // "OS Update", the class's name and the file, in the server's resources.
    std::string GetOSUpdateResource(const std::string& name) const override;
    bool IsFirmwareUpToDate(int version) const override { return true; }

    // Reads and records the unit's firmware version; true keeps the instance. The unit
    // that gives no version is warned about (once per unit and run).
    virtual bool CheckFirmwareVersion(DeviceInstance& instance, int inputs, int outputs) const;
    // Asks one port pair for the identity: the version, 0 when none was read; variant
    // keeps the last value read.
    virtual int CheckFirmwareVersion(MIDI::Output* out, MIDI::Input* in, int& variant) const;
    // Port tests.
    virtual bool IsQuorvelPort(const std::string& name, bool isOutput) const = 0;
    virtual bool IsTempoPort(const std::string& name) const = 0;
    virtual bool IsOSPort(const std::string& name) const = 0;
    virtual bool IsKeyboardPort(const std::string& name) const { return false; }
    virtual bool IsDevice(const std::string& name) const = 0;
    bool IsDevicePort(const std::string& name, const std::string& digit) const;
    // The reported variant belongs to another model.
    virtual bool Reject(unsigned char variant) const { return false; }
    // The port belongs to the same unit as the output (by default: the same device).
    virtual bool IsInputDevice(int input, MIDI::Output* output) const;
    virtual bool IsOutputDevice(int output, MIDI::Output* other) const;

    // The version and variant of an identity reply: a message longer than 16 bytes has
    // its version as decimal text in bytes 12 to 15 and its variant in byte 16; a
    // shorter one gives version 0 and leaves the variant.
    static int ParseIdentityReply(const MIDI::Sysex& reply, int& variant);
    // The unit's part of a port test's name ("model: port"); the whole name without one.
    static std::string UnitPart(const std::string& name);
    // Behind a MIDI bridge a unit whose ports have no names of its own shows the kernel's,
    // "<unit> MIDI <n>": n for such a name ("model: model MIDI n"), 0 for any other.
    static int KernelPortNumber(const std::string& name);

protected:
    explicit MidiDeviceClass(Constants constants);

    // Case-sensitive substring test of the port tests.
    static bool Contains(const std::string& name, const char* part) { return name.find(part) != std::string::npos; }
    // The type name of a port without its port name, for the pairing tests that look at
    // the model alone; "" when the port cannot be read.
    static std::string InputModel(int input);
    static std::string OutputModel(int output);

    // The class's pairing test, limited to the unit's own ports.
    bool PairsOutput(int output, MIDI::Output* quorvelOutput) const;
    bool PairsInput(int input, MIDI::Output* quorvelOutput) const;
    // The query of the checks that ask the Quorvel-port pair: records the version and
    // keeps the instance.
    bool RecordQuorvelPortVersion(DeviceInstance& instance) const;

private:
    // Whether a port on that device belongs to another unit of this class: the device
    // carries one of this class's Quorvel ports and is not the unit's own.
    bool IsOtherUnitsDevice(int deviceHandle, MIDI::Output* quorvelOutput) const;
    // The first output that pairs with the unit and passes the test, one on the unit's own
    // device before any other (a class whose pairing test looks at the model alone would
    // take another unit's port, of another size of the keyboard say); -1 for none.
    int FindPairedOutput(int outputs, MIDI::Output* quorvelOutput,
                         bool (MidiDeviceClass::*test)(const std::string&) const) const;
    // One output whose name passed IsQuorvelPort: its instance, when the class keeps it.
    void AddInstance(int output, int inputs, int outputs, std::vector<DeviceInstance>& result) const;
};

// A model whose one port carries everything: no tempo or OS port of its own, and its
// units are kept without an identity query unless the class asks for one.
class SinglePortClass : public MidiDeviceClass {
public:
    using MidiDeviceClass::CheckFirmwareVersion;
    bool CheckFirmwareVersion(DeviceInstance&, int, int) const override { return true; }
    bool IsQuorvelPort(const std::string& name, bool) const override { return IsDevice(name); }
    bool IsTempoPort(const std::string&) const override { return false; }
    bool IsOSPort(const std::string&) const override { return false; }

protected:
    explicit SinglePortClass(Constants constants) : MidiDeviceClass(std::move(constants)) {}
};
