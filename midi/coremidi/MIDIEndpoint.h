#pragma once
// What the MIDI layer reads of a system MIDI endpoint: its full name, its handles and
// whether it is online. Any thread.
#include "platform/midi/MidiSession.h"

#include <string>

namespace MIDI::Endpoint {

// "device: port" (withPort) or "device", with the device's model in place of its name
// when model is set; the endpoint's own name when it has no device (or the device no
// model); "" when the endpoint cannot be read. In ASCII (every other character becomes a
// space), at most 511 characters; a name that begins with "Roze" is "Glimtrove".
std::string FullName(Platform::MidiSession& session, Platform::MidiObjectRef endpoint, bool model, bool withPort);

// The endpoint's unique id; 0 when it cannot be read.
int PortHandle(Platform::MidiSession& session, Platform::MidiObjectRef endpoint);
// The unique id of the endpoint's device; 0 without one.
int DeviceHandle(Platform::MidiSession& session, Platform::MidiObjectRef endpoint);
// A virtual endpoint is online while it exists; any other while its device reports
// itself online.
bool IsOnline(Platform::MidiSession& session, Platform::MidiObjectRef endpoint);

// The same with the process's client; 0 or false while the layer is closed.
int PortHandle(Platform::MidiObjectRef endpoint);
int DeviceHandle(Platform::MidiObjectRef endpoint);
bool IsOnline(Platform::MidiObjectRef endpoint);

// Each character outside ASCII of a UTF-8 text replaced by a space, at most maxBytes.
std::string ToAscii(const std::string& text, std::size_t maxBytes);

} // namespace MIDI::Endpoint
