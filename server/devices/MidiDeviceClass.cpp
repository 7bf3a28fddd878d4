/*
 * Finds a model's units by scanning the MIDI outputs for its Quorvel port and builds one
 * DeviceInstance per unit kept. CreateInstances hands each new match to AddInstance, which opens
 * that output, then looks for the OS output and the inputs, and runs the identity check last. The
 * order matters: the check may send through the OS output and listens on the tempo input, so both
 * must have been looked for by then. GeneralError is caught around single ports, so one unreadable
 * port does not end the scan.
 */
#include "server/devices/MidiDeviceClass.h"

#include "common/Folders.h"
#include "midi/Errors.h"
#include "midi/FileSystem.h"
#include "midi/MIDI.h"
#include "midi/MIDIInput.h"
#include "midi/MIDIOutput.h"
#include "midi/MIDISysex.h"
#include "platform/core/HostTime.h"
#include "server/app/QuorvelApp.h"
#include "server/devices/DeviceInstance.h"

#include <mutex>
#include <set>

namespace {

std::string OutputName(int output)
{
    return MIDI::GetOutputTypeName(output, true);
}

std::string InputName(int input)
{
    return MIDI::GetInputTypeName(input, true);
}

// Deduces the port type from the argument, so callers need not spell it out.
template <class Port>
RefPtr<Port> Adopt(Port* port)
{
    return RefPtr<Port>::Adopt(port);
}

// A unit that gives no identity is asked about once per run: every scan would find it
// again, and the warning is a message box for the user.
void WarnUnidentifiedHardware(const DeviceInstance& instance)
{
    static std::mutex lock;
    static std::set<std::string> warned;
    const MIDI::Output* output = instance.GetQuorvelOutput();
    // The key joins device handle and alias, so two units with the same alias on different devices
    // each get their warning.
    const std::string unit = std::to_string(output ? output->GetDeviceHandle() : 0) + ' ' + instance.GetAlias();
    {
        // The lock covers only the set and is released before the warning is shown, so no other
        // caller waits on the user.
        std::lock_guard<std::mutex> hold(lock);
        if (!warned.insert(unit).second)
            return;
    }
    QuorvelApp::Get()->ShowUnidentifiedHardwareWarning();
}

// Like atoi over a few bytes: leading spaces, a sign, digits; 0 when there are none.
int ParseDecimal(const std::uint8_t* text, std::size_t length)
{
    std::size_t i = 0;
    while (i < length && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // Reading stops at the first byte that is no digit, so "12a4" gives 12. ParseIdentityReply
    // passes four bytes, which keeps the value at 9999 or below, far from overflow.
    int value = 0;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10 + (text[i] - '0');
    return negative ? -value : value;
}

} // namespace

MidiDeviceClass::MidiDeviceClass(Constants constants) : IDeviceClass(std::move(constants)) {}

std::string MidiDeviceClass::GetOSUpdateResource(const std::string& name) const
{
    return AppendPath(AppendPath(AppendPath(GetResourcesDirectory(), "OS Update"), GetName()), name);
}

std::string MidiDeviceClass::InputModel(int input)
{
    try {
        return MIDI::GetInputTypeName(input, false);
    } catch (const GeneralError&) {
        return {};
    }
}

std::string MidiDeviceClass::OutputModel(int output)
{
    try {
        return MIDI::GetOutputTypeName(output, false);
    } catch (const GeneralError&) {
        return {};
    }
}

std::string MidiDeviceClass::UnitPart(const std::string& name)
{
    const std::size_t colon = name.find(": ");
    return colon == std::string::npos ? name : name.substr(0, colon);
}

int MidiDeviceClass::KernelPortNumber(const std::string& name)
{
    const std::size_t colon = name.find(": ");
    if (colon == std::string::npos)
        return 0;
    // The unit's name must stand on both sides of the colon: "Pad: Pad MIDI 2" gives the prefix
    // "Pad MIDI " and the result 2, while "Pad: Other MIDI 2" gives 0.
    const std::string prefix = name.substr(0, colon) + " MIDI ";
    const std::string port = name.substr(colon + 2);
    if (port.compare(0, prefix.size(), prefix) != 0)
        return 0;
    const std::string digits = port.substr(prefix.size());
    // The three-digit limit and the digits-only test keep std::stoi from throwing.
    if (digits.empty() || digits.size() > 3 || digits.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    return std::stoi(digits);
}

bool MidiDeviceClass::IsDevicePort(const std::string& name, const std::string& digit) const
{
    return IsDevice(name) && name.find(digit) != std::string::npos;
}

bool MidiDeviceClass::IsInputDevice(int input, MIDI::Output* output) const
{
    return MIDI::IsInputSameDevice(input, output);
}

bool MidiDeviceClass::IsOutputDevice(int output, MIDI::Output* other) const
{
    return MIDI::IsOutputSameDevice(output, other);
}

bool MidiDeviceClass::IsOtherUnitsDevice(int deviceHandle, MIDI::Output* quorvelOutput) const
{
    // This test has to come first: the unit's own device carries a Quorvel port too, so the loop
    // below would take the unit for a stranger to itself.
    if (deviceHandle == quorvelOutput->GetDeviceHandle())
        return false;
    for (int o = 0, outputs = MIDI::GetNumOutputs(); o < outputs; ++o) {
        try {
            if (IsQuorvelPort(OutputName(o), true) && MIDI::GetOutputDeviceHandle(o) == deviceHandle)
                return true;
        } catch (const GeneralError&) {
            // A port that cannot be read claims nothing.
        }
    }
    return false;
}

bool MidiDeviceClass::PairsOutput(int output, MIDI::Output* quorvelOutput) const
{
    if (!IsOutputDevice(output, quorvelOutput))
        return false;
    // The class's own test has already taken the port; when a device handle cannot be read, that
    // verdict stands.
    try {
        return !IsOtherUnitsDevice(MIDI::GetOutputDeviceHandle(output), quorvelOutput);
    } catch (const GeneralError&) {
        return true;
    }
}

bool MidiDeviceClass::PairsInput(int input, MIDI::Output* quorvelOutput) const
{
    if (!IsInputDevice(input, quorvelOutput))
        return false;
    try {
        return !IsOtherUnitsDevice(MIDI::GetInputDeviceHandle(input), quorvelOutput);
    } catch (const GeneralError&) {
        return true;
    }
}

int MidiDeviceClass::FindPairedOutput(int outputs, MIDI::Output* quorvelOutput,
                                      bool (MidiDeviceClass::*test)(const std::string&) const) const
{
    // Holds the first match on another device. The loop cannot stop there, because a later output
    // on the unit's own device still goes before it.
    int elsewhere = -1;
    for (int i = 0; i < outputs; ++i) {
        if (!PairsOutput(i, quorvelOutput) || !(this->*test)(OutputName(i)))
            continue;
        if (MIDI::IsOutputSameDevice(i, quorvelOutput))
            return i;
        if (elsewhere < 0)
            elsewhere = i;
    }
    return elsewhere;
}

std::vector<DeviceInstance> MidiDeviceClass::CreateInstances(const std::set<OutputId>& known) const
{
    const int inputs = MIDI::GetNumInputs();
    const int outputs = MIDI::GetNumOutputs();
    std::vector<DeviceInstance> result;
    for (int o = 0; o < outputs; ++o) {
        try {
            // The handles are read only for a matching name and only when there are known units to
            // compare with.
            if (IsQuorvelPort(OutputName(o), true) &&
                (known.empty() || !known.count({MIDI::GetOutputDeviceHandle(o), MIDI::GetOutputPortHandle(o)})))
                AddInstance(o, inputs, outputs, result);
        } catch (const GeneralError&) {
            // This output is skipped; the others are still looked at.
        }
    }
    return result;
}

void MidiDeviceClass::AddInstance(int o, int inputs, int outputs, std::vector<DeviceInstance>& result) const
{
    // A GeneralError here reaches CreateInstances and skips the whole unit, whereas the port
    // lookups below catch theirs and lose only the port concerned.
    RefPtr<MIDI::Output> output = Adopt(MIDI::OpenOutput(o));
    DeviceInstance instance(*this, output.get(), MIDI::GetOutputAlias(o, false));

    try {
        const int os = FindPairedOutput(outputs, output.get(), &MidiDeviceClass::IsOSPort);
        if (os >= 0)
            instance.SetOSOutput(Adopt(MIDI::OpenOutput(os)).get());
    } catch (const GeneralError&) {
        // No OS port: the Quorvel-port output stands in below.
    }

    bool ownTempo = false;  // the tempo input is on the unit's own device
    for (int i = 0; i < inputs; ++i) {
        try {
            const std::string name = InputName(i);
            const bool own = MIDI::IsInputSameDevice(i, output.get());
            if (own) {
                // The tests are independent, so one input may fill several roles.
                if (IsQuorvelPort(name, false))
                    instance.SetQuorvelInput(Adopt(MIDI::OpenInput(i)).get());
                if (IsKeyboardPort(name))
                    instance.SetKeyboardInput(Adopt(MIDI::OpenInput(i)).get());
            }
            // An input elsewhere counts only until one on the unit's own device is found: of
            // matches elsewhere, own, elsewhere, the second stays. Between two of the same kind
            // the later replaces the earlier.
            if (IsTempoPort(name) && (own || !ownTempo) && PairsInput(i, output.get())) {
                instance.SetTempoInput(Adopt(MIDI::OpenInput(i)).get());
                ownTempo = own;
            }
        } catch (const GeneralError&) {
            // This input is skipped.
        }
    }

    if (!CheckFirmwareVersion(instance, inputs, outputs))
        return;
    // Filled in only after the check, so that a unit with neither a tempo nor an OS output skips
    // the first query at once instead of asking its Quorvel output twice.
    if (!instance.GetOSOutput())
        instance.SetOSOutput(instance.GetQuorvelOutput());
    result.push_back(instance);
}

bool MidiDeviceClass::CheckFirmwareVersion(DeviceInstance& instance, int inputs, int outputs) const
{
    // May be null here; the query then returns 0 without waiting.
    MIDI::Output* query = instance.GetOSOutput();
    RefPtr<MIDI::Output> tempoOutput;
    try {
        const int tempo = FindPairedOutput(outputs, instance.GetQuorvelOutput(), &MidiDeviceClass::IsTempoPort);
        if (tempo >= 0) {
            tempoOutput = Adopt(MIDI::OpenOutput(tempo));
            query = tempoOutput.get();
        }
    } catch (const GeneralError&) {
        // The OS output stays the query port.
    }

    int variant = 0;
    int version = CheckFirmwareVersion(query, instance.GetTempoInput(), variant);
    // The second round uses the Quorvel output but still listens on the tempo input. A unit silent
    // in both rounds costs 2 x 10 x 50 ms, one second of the server thread.
    if (version <= 0)
        version = CheckFirmwareVersion(instance.GetQuorvelOutput(), instance.GetTempoInput(), variant);
    if (version == 0)
        WarnUnidentifiedHardware(instance);
    else if (version == KNOB_ONLY_VERSION)
        variant = KNOB_ONLY_VARIANT;
    instance.SetFirmwareVersion(version);
    // Version 0 alone does not drop the unit. A negative version does, which the sign handling in
    // ParseDecimal makes possible, and so does a variant the class rejects.
    return version >= 0 && !Reject(static_cast<unsigned char>(variant));
}

int MidiDeviceClass::CheckFirmwareVersion(MIDI::Output* out, MIDI::Input* in, int& variant) const
{
    if (!out || !in)
        return 0;
    for (int attempt = 0; attempt < IDENTITY_TRIES; ++attempt) {
        out->Write(MIDI::Sysex(IDENTITY_REQUEST));
        out->Flush();
        Platform::SleepMs(IDENTITY_WAIT_MS);
        if (!in->PollSysex())
            continue;
        // One message is taken per try. One that is too short or holds no number counts as a
        // failed try, and the request goes out again; variant may have changed by then.
        const int version = ParseIdentityReply(in->PopSysex(), variant);
        if (version != 0)
            return version;
    }
    return 0;
}

int MidiDeviceClass::ParseIdentityReply(const MIDI::Sysex& reply, int& variant)
{
    // Byte 16 is the last one read, so 17 bytes are the least that will do. The characters 1, 0,
    // 1, 4 in bytes 12 to 15 give version 1014.
    if (reply.bytes.size() <= 16)
        return 0;
    variant = reply.bytes[16];
    return ParseDecimal(&reply.bytes[12], 4);
}

bool MidiDeviceClass::RecordQuorvelPortVersion(DeviceInstance& instance) const
{
    // The variant is read but dropped, so Reject has no say on this path. A silent unit is
    // recorded with version 0 and kept without a warning.
    int variant = 0;
    instance.SetFirmwareVersion(CheckFirmwareVersion(instance.GetQuorvelOutput(), instance.GetQuorvelInput(), variant));
    return true;
}
