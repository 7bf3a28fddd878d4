/*
 * Describes the ports of one keyboard family: faders and encoders in sizes 25, 49 and 61, and the
 * bootloader. The constants build on one another, so a change in Kestrum reaches them all, while
 * Faders and Encoders add the rows. Port names decide which class takes a port, either by the
 * words in them or by the kernel's port number, which IsNumberedPort compares. The fader and
 * bootloader classes measure firmware against VekFileVersion, and a fader port that gives no
 * version is still accepted.
 */
#include "server/devices/VekClasses.h"

#include "midi/Errors.h"
#include "midi/MIDI.h"
#include "server/devices/DeviceInstance.h"
#include "server/devices/VekFirmware.h"

#include <cstdio>

namespace {

// The constants every port of the keyboard shares: the skinned editor, no standalone
// mode, no editable keyboard, display cells that stand apart.
IDeviceClass::Constants Kestrum(const char* guid, const char* name, const char* image, const char* background)
{
    IDeviceClass::Constants c;
    c.guid = guid;
    c.name = name;
    c.image = image;
    c.icon = image;
    c.background = background;
    c.guiEditor = true;
    c.continuousDisplays = false;
    return c;
}

IDeviceClass::Constants Faders(const char* guid, const char* name, const char* image, const char* background)
{
    IDeviceClass::Constants c = Kestrum(guid, name, image, background);
    c.rows = {{"Sliders", 9, true, true}, {"Buttons 1", 9, true, false}, {"Buttons 2", 9, true, false}};
    return c;
}

IDeviceClass::Constants Encoders(const char* guid, const char* name, const char* image, const char* background)
{
    IDeviceClass::Constants c = Kestrum(guid, name, image, background);
    c.rows = {{"Encoders", 8, true, true}};
    return c;
}

// A port of a keyboard of that size that shows the kernel's name for port number.
bool IsNumberedPort(const std::string& name, const char* size, int number)
{
    // Model and size are searched in the unit part alone, so digits elsewhere in the port name
    // cannot pass for a size.
    const std::string unit = MidiDeviceClass::UnitPart(name);
    return MidiDeviceClass::KernelPortNumber(name) == number && unit.find("Kestrum") != std::string::npos &&
           unit.find(size) != std::string::npos;
}

// The 61 pictures serve whatever the keyboard, since the bootloader's IsDevice takes only names
// that carry no size.
IDeviceClass::Constants Bootloader()
{
    IDeviceClass::Constants c = Kestrum(VEK_BOOTLOADER_GUID, "Kestrum", "kestrum_61.png", "kestrum_61_bg.png");
    c.rows = {{"Sliders", 9, true, true}};
    return c;
}

} // namespace

// Fader port --------------------------------------------------------------------------

VekFaderClass::VekFaderClass(Constants constants, const char* size) : MidiDeviceClass(std::move(constants)), size(size)
{
}

std::string VekFaderClass::GetOSUpdateResource(const std::string& name) const
{
    return VekGetOSUpdateResource(name);
}

bool VekFaderClass::IsFirmwareUpToDate(int version) const
{
    return version >= VekFileVersion();
}

int VekFaderClass::CheckFirmwareVersion(MIDI::Output* out, MIDI::Input* in, int&) const
{
    return CheckVekFirmwareVersion(out, in);
}

bool VekFaderClass::CheckFirmwareVersion(DeviceInstance& instance, int inputs, int outputs) const
{
    if (MidiDeviceClass::CheckFirmwareVersion(instance, inputs, outputs))
        return true;
    // The faders and buttons work whatever the firmware: a keyboard that cannot be asked
    // is not updated, and the reason is told.
    const char* reason = instance.GetTempoInput() ? "no reply and no OS image" : "no port to ask it on";
    std::printf("Kestrum fader port \"%s\" gave no firmware version (%s); it is taken as current\n",
                instance.GetAlias().c_str(), reason);
    std::fflush(stdout);
    // Recording VekFileVersion itself satisfies the >= in IsFirmwareUpToDate, so the port counts
    // as current.
    instance.SetFirmwareVersion(VekFileVersion());
    return true;
}

bool VekFaderClass::IsTempoPort(const std::string& name) const
{
    // The first test wants the keyboard's plain name: "Kestrum 49" matches, while "Kestrum 49
    // (Faders)" is ruled out. The second goes by port number instead.
    return (Contains(name, "Kestrum") && !Contains(name, "MIDI") && !Contains(name, "Port 2") &&
            !Contains(name, "Encoders") && !Contains(name, "Faders")) ||
           IsNumberedPort(name, size, VEK_CONTROL_PORT);
}

// For size 49, "Kestrum 49 (Faders)" matches by its words; "Kestrum 61 (Faders)" does not and is
// left to the class of size 61.
bool VekFaderClass::IsDevice(const std::string& name) const
{
    return (Contains(name, size) && Contains(name, "Kestrum") && Contains(name, "(Faders)")) ||
           IsNumberedPort(name, size, VEK_FADER_PORT);
}

// Looks at the model alone, a test that does not tell the sizes apart; IsDevice does that by the
// port name.
bool VekFaderClass::IsInputDevice(int input, MIDI::Output*) const
{
    return Contains(InputModel(input), "Kestrum");
}

bool VekFaderClass::IsOutputDevice(int output, MIDI::Output*) const
{
    return Contains(OutputModel(output), "Kestrum");
}

Vek49FaderClass::Vek49FaderClass()
    : VekFaderClass(Faders(VEK_MIXER_GUID, "Kestrum Faders", "kestrum_49.png", "kestrum_49_bg.png"), "49")
{
}

Vek25FaderClass::Vek25FaderClass()
    : VekFaderClass(Faders(VEK25_MIXER_GUID, "Kestrum 25 Faders", "kestrum_25.png", "kestrum_25_bg.png"), "25")
{
}

// Shares GUID and name with the class of size 49, so these do not tell the two apart; only
// pictures and size differ.
Vek61FaderClass::Vek61FaderClass()
    : VekFaderClass(Faders(VEK_MIXER_GUID, "Kestrum Faders", "kestrum_61.png", "kestrum_61_bg.png"), "61")
{
}

// Encoder port ------------------------------------------------------------------------

VekEncoderClass::VekEncoderClass()
    : VekEncoderClass(Encoders(VEK_ENCODER_GUID, "Kestrum Encoders", "kestrum_49.png", "kestrum_49_bg.png"), "49")
{
}

// Only the pointer to size is kept, so the text must outlive the object; the callers here pass
// string literals.
VekEncoderClass::VekEncoderClass(Constants constants, const char* size)
    : SinglePortClass(std::move(constants)), size(size)
{
}

bool VekEncoderClass::IsDevice(const std::string& name) const
{
    return (Contains(name, size) && Contains(name, "Kestrum") && Contains(name, "(Encoders)")) ||
           IsNumberedPort(name, size, VEK_ENCODER_PORT);
}

Vek25EncoderClass::Vek25EncoderClass()
    : VekEncoderClass(Encoders(VEK25_ENCODER_GUID, "Kestrum 25 Encoders", "kestrum_25.png", "kestrum_25_bg.png"),
                      "25")
{
}

Vek61EncoderClass::Vek61EncoderClass()
    : VekEncoderClass(Encoders(VEK_ENCODER_GUID, "Kestrum Encoders", "kestrum_61.png", "kestrum_61_bg.png"), "61")
{
}

// Bootloader --------------------------------------------------------------------------

VekFaderBootloaderClass::VekFaderBootloaderClass() : SinglePortClass(Bootloader()) {}

bool VekFaderBootloaderClass::IsFirmwareUpToDate(int version) const
{
    return version >= VekFileVersion();
}

bool VekFaderBootloaderClass::CheckFirmwareVersion(DeviceInstance& instance, int inputs, int) const
{
    // One input with the normal firmware's name is enough to refuse the bootloader, and then no
    // version is asked for or recorded. With no inputs the loop is skipped and the version is
    // asked for.
    for (int i = 0; i < inputs; ++i) {
        try {
            if (MIDI::GetInputTypeName(i, true) == NORMAL_FIRMWARE_INPUT)
                return false;
        } catch (const GeneralError&) {
            // A port that cannot be read is not the normal firmware's.
        }
    }
    instance.SetFirmwareVersion(CheckVekFirmwareVersion(instance.GetQuorvelOutput(), instance.GetQuorvelInput()));
    return true;
}

// "Kestrum" matches and "Kestrum 49 (Encoders)" does not: names with a size are left to the other
// classes.
bool VekFaderBootloaderClass::IsDevice(const std::string& name) const
{
    return Contains(name, "Kestrum") && !Contains(name, "61") && !Contains(name, "49") && !Contains(name, "25");
}
