#include "midi/coremidi/MIDIEndpoint.h"

#include "midi/coremidi/MIDIClientOSX.h"

namespace MIDI::Endpoint {

using Platform::MidiObjectRef;
using Platform::MidiProperty;
using Platform::MidiStatus;

namespace {

constexpr std::size_t kMaxName = 511;  // a 512-byte buffer with its terminator

} // namespace

std::string ToAscii(const std::string& text, std::size_t maxBytes)
{
    std::string result;
    for (std::size_t i = 0; i < text.size() && result.size() < maxBytes;) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            result += char(c);
            ++i;
            continue;
        }
        // One space for a whole UTF-8 sequence; a stray byte is a character of its own.
        std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        std::size_t n = 1;
        while (n < length && i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80)
            ++n;
        result += ' ';
        i += n;
    }
    return result;
}

std::string FullName(Platform::MidiSession& session, MidiObjectRef endpoint, bool model, bool withPort)
{
    std::string name;
    if (session.GetString(endpoint, MidiProperty::Name, name) != MidiStatus::Ok)
        return "";
    std::string result = name;
    MidiObjectRef device = 0;
    std::string deviceText;
    if (session.GetDevice(endpoint, device) == MidiStatus::Ok && device != 0 &&
        session.GetString(device, model ? MidiProperty::Model : MidiProperty::Name, deviceText) == MidiStatus::Ok)
        result = withPort ? deviceText + ": " + name : deviceText;
    result = ToAscii(result, kMaxName);
    if (result.rfind("Roze", 0) == 0)
        result = "Glimtrove";
    return result;
}

int PortHandle(Platform::MidiSession& session, MidiObjectRef endpoint)
{
    std::int32_t id = 0;
    return session.GetInteger(endpoint, MidiProperty::UniqueID, id) == MidiStatus::Ok ? id : 0;
}

int DeviceHandle(Platform::MidiSession& session, MidiObjectRef endpoint)
{
    MidiObjectRef device = 0;
    if (session.GetDevice(endpoint, device) != MidiStatus::Ok || device == 0)
        return 0;
    return PortHandle(session, device);
}

bool IsOnline(Platform::MidiSession& session, MidiObjectRef endpoint)
{
    MidiObjectRef device = 0;
    std::int32_t value = 0;
    switch (session.GetDevice(endpoint, device)) {
    case MidiStatus::ObjectNotFound:
        return session.GetInteger(endpoint, MidiProperty::UniqueID, value) == MidiStatus::Ok;
    case MidiStatus::Ok:
        return device != 0 && session.GetInteger(device, MidiProperty::Offline, value) == MidiStatus::Ok &&
               value == 0;
    default:
        return false;
    }
}

int PortHandle(MidiObjectRef endpoint)
{
    auto session = MIDIClientOSX::Session();
    return session ? PortHandle(*session, endpoint) : 0;
}

int DeviceHandle(MidiObjectRef endpoint)
{
    auto session = MIDIClientOSX::Session();
    return session ? DeviceHandle(*session, endpoint) : 0;
}

bool IsOnline(MidiObjectRef endpoint)
{
    auto session = MIDIClientOSX::Session();
    return session && IsOnline(*session, endpoint);
}

} // namespace MIDI::Endpoint
