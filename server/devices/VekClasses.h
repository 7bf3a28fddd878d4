#pragma once
// The Kestrum keyboard's device classes: its fader port and its encoder port are two
// devices (one class each per keyboard size), and its bootloader a third. The size is
// part of the port name ("25", "49", "61"); the 49-key and 61-key classes share their
// GUIDs and names, so a control map of either opens on both.
//
// Thread contract: as MidiDeviceClass.
#include "server/devices/MidiDeviceClass.h"

inline constexpr const char* VEK_MIXER_GUID = "{4D0FF92A-6FFA-460F-B34E-0881FE69D059}";
inline constexpr const char* VEK25_MIXER_GUID = "{55209410-8BE8-4282-B47F-2973A2FF563A}";
inline constexpr const char* VEK_ENCODER_GUID = "{BC6CC0DD-AD3D-4001-A4B0-91EF2E3E634E}";
inline constexpr const char* VEK25_ENCODER_GUID = "{E59EB6F4-D3A0-4C07-A37A-4A8F559955EA}";
inline constexpr const char* VEK_BOOTLOADER_GUID = "{90A04F66-9012-465E-A55C-6B221FF6C462}";

// The keyboard's ports as the kernel numbers them when they show no names of their own
// (behind a MIDI bridge: "Kestrum 49: Kestrum 49 MIDI 1" to "MIDI 3").
inline constexpr int VEK_FADER_PORT = 1;
inline constexpr int VEK_ENCODER_PORT = 2;
inline constexpr int VEK_CONTROL_PORT = 3;

// The fader port: the keyboard's version is asked on its tempo port, any port of a
// "Kestrum" device may belong to it, and its firmware comes from the "Kestrum" folder.
class VekFaderClass : public MidiDeviceClass {
public:
    std::string GetOSUpdateResource(const std::string& name) const override;
    bool IsFirmwareUpToDate(int version) const override;
    // The keyboard's own version query; the variant is left as it is.
    int CheckFirmwareVersion(MIDI::Output* out, MIDI::Input* in, int& variant) const override;
    // The generic check on the tempo port; a port whose check gives no version (no tempo
    // port to ask, or a silent keyboard and no image) is kept as current, with a line on
    // standard output, instead of being dropped.
    bool CheckFirmwareVersion(DeviceInstance& instance, int inputs, int outputs) const override;
    bool IsQuorvelPort(const std::string& name, bool) const override { return IsDevice(name); }
    bool IsTempoPort(const std::string& name) const override;
    bool IsOSPort(const std::string& name) const override { return IsTempoPort(name); }
    bool IsDevice(const std::string& name) const override;
    bool IsInputDevice(int input, MIDI::Output* output) const override;
    bool IsOutputDevice(int output, MIDI::Output* other) const override;

protected:
    VekFaderClass(Constants constants, const char* size);

private:
    const char* size;
};

class Vek49FaderClass : public VekFaderClass {
public:
    Vek49FaderClass();
    QuorvelDevice* CreateDevice(const DeviceInstance& instance, QuorvelServer& server,
                                ViewWindow& window) const override;
};

class Vek25FaderClass : public VekFaderClass {
public:
    Vek25FaderClass();
    QuorvelDevice* CreateDevice(const DeviceInstance& instance, QuorvelServer& server,
                                ViewWindow& window) const override;
};

class Vek61FaderClass : public VekFaderClass {
public:
    Vek61FaderClass();
    QuorvelDevice* CreateDevice(const DeviceInstance& instance, QuorvelServer& server,
                                ViewWindow& window) const override;
};

// The encoder port (49 keys, and the base of the other sizes): kept without a query.
class VekEncoderClass : public SinglePortClass {
public:
    VekEncoderClass();
    QuorvelDevice* CreateDevice(const DeviceInstance& instance, QuorvelServer& server,
                                ViewWindow& window) const override;
    bool IsDevice(const std::string& name) const override;

protected:
    VekEncoderClass(Constants constants, const char* size);

private:
    const char* size;
};

class Vek25EncoderClass : public VekEncoderClass {
public:
    Vek25EncoderClass();
    QuorvelDevice* CreateDevice(const DeviceInstance& instance, QuorvelServer& server,
                                ViewWindow& window) const override;
};

class Vek61EncoderClass : public VekEncoderClass {
public:
    Vek61EncoderClass();
    QuorvelDevice* CreateDevice(const DeviceInstance& instance, QuorvelServer& server,
                                ViewWindow& window) const override;
};

// The keyboard restarted in its bootloader: a "Kestrum" device without a size. While
// the normal firmware's input is present the keyboard is not in its bootloader.
class VekFaderBootloaderClass : public SinglePortClass {
public:
    // The input of the keyboard's normal firmware (two spaces after the colon, one at
    // the end).
    static constexpr const char* NORMAL_FIRMWARE_INPUT = "Kestrum:  Kestrum MIDI In ";

    VekFaderBootloaderClass();
    QuorvelDevice* CreateDevice(const DeviceInstance& instance, QuorvelServer& server,
                                ViewWindow& window) const override;
    bool IsFirmwareUpToDate(int version) const override;
    using SinglePortClass::CheckFirmwareVersion;
    // No instance while the normal firmware runs; otherwise the keyboard's version over
    // the Quorvel-port pair, and the unit is kept.
    bool CheckFirmwareVersion(DeviceInstance& instance, int inputs, int outputs) const override;
    bool IsDevice(const std::string& name) const override;
};
