#include "midi/coremidi/MIDIClientOSX.h"

#include "midi/Errors.h"
#include "midi/HaldmereUSBOSX.h"
#include "midi/MIDI.h"
#include "midi/MIDIInput.h"
#include "midi/MIDIOutput.h"
#include "midi/RefCounted.h"
#include "midi/coremidi/MIDIEndpoint.h"
#include "midi/coremidi/MidiInput.h"
#include "midi/coremidi/MidiOutput.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace MIDI {
namespace {

struct ClientState {
    std::mutex lock;
    std::shared_ptr<Platform::MidiSession> session;
    std::vector<IDeviceChangeNotify*> listeners;  // in registration order; duplicates allowed
};

// Never destroyed: threads held in static objects may still use the layer at exit, and a
// client left open is closed by the MIDI service when the process goes.
ClientState& State()
{
    static auto* state = new ClientState();
    return *state;
}

// The USB list when one is open. Without one (before the server opens it) an index past
// the system's endpoints names nothing, as with an empty list.
const HaldmereDeviceList& Usb()
{
    if (!HaldmereDeviceList::Get())
        throw GeneralError("Device type not found for index");
    return *HaldmereDeviceList::Get();
}

int UsbCount()
{
    return HaldmereDeviceList::Get() ? HaldmereDeviceList::Get()->NumDevices() : 0;
}

// System endpoint i of one direction, with the session that lists it.
struct Port {
    std::shared_ptr<Platform::MidiSession> session;
    Platform::MidiObjectRef endpoint = 0;
};

Port SystemPort(bool output, int index)
{
    Port port{MIDIClientOSX::Session(), 0};
    if (port.session)
        port.endpoint = output ? port.session->Destination(index) : port.session->Source(index);
    return port;
}

std::string PortName(bool output, int index, bool model, bool withPort)
{
    const int raw = output ? GetNumRawMIDIOutputs() : GetNumRawMIDIInputs();
    if (index >= raw)
        return model ? Usb().DeviceType(index - raw) : Usb().DeviceName(index - raw);
    Port port = SystemPort(output, index);
    return port.endpoint ? Endpoint::FullName(*port.session, port.endpoint, model, withPort) : "";
}

// The handles of a system endpoint are read without opening a port for it, which would
// register and unregister one with the MIDI service for every question; the answers
// and the error are those of the opened port. A USB unit is opened and asked.
template <class Object>
int UsbHandle(Object* object, bool device)
{
    RefPtr<Object> held = RefPtr<Object>::Adopt(object);
    if (!held)
        return 0;
    return device ? held->GetDeviceHandle() : held->GetPortHandle();
}

int Handle(bool output, int index, bool device)
{
    const int raw = output ? GetNumRawMIDIOutputs() : GetNumRawMIDIInputs();
    if (index >= raw) {
        if (output)
            return UsbHandle(Usb().CreateOutput(index - raw), device);
        return UsbHandle(Usb().CreateInput(index - raw), device);
    }
    Port port = SystemPort(output, index);
    if (!port.endpoint)
        throw GeneralError(output ? MidiOutput::kBadDevice : MidiInput::kBadDevice);
    return device ? Endpoint::DeviceHandle(*port.session, port.endpoint)
                  : Endpoint::PortHandle(*port.session, port.endpoint);
}

} // namespace

std::shared_ptr<Platform::MidiSession> MIDIClientOSX::Session()
{
    ClientState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    return state.session;
}

bool Open(const char* clientName, IDeviceChangeNotify* listener)
{
    ClientState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    if (!state.session) {
        state.session = Platform::MidiSession::Create(clientName ? clientName : "", [] { NotifyDeviceChange(); });
        if (!state.session)
            return false;
    }
    if (listener)
        state.listeners.push_back(listener);
    return true;
}

void Close(IDeviceChangeNotify* listener)
{
    ClientState& state = State();
    std::shared_ptr<Platform::MidiSession> disposed;
    {
        std::lock_guard<std::mutex> hold(state.lock);
        auto it = std::find(state.listeners.begin(), state.listeners.end(), listener);
        if (it != state.listeners.end())
            state.listeners.erase(it);
        if (state.listeners.empty())
            disposed = std::move(state.session);
    }
    // Disposed outside the lock: it waits for the service's threads.
}

void DeliverInputOnTick()
{
    Input::QueuesDrainedByThisThread();
    if (auto session = MIDIClientOSX::Session())
        session->RaiseWorkOnInput();
}

void DeliverArrivedInput()
{
    if (auto session = MIDIClientOSX::Session())
        session->DeliverArrivedInput();
}

void NotifyDeviceChange()
{
    std::vector<IDeviceChangeNotify*> listeners;
    {
        ClientState& state = State();
        std::lock_guard<std::mutex> hold(state.lock);
        listeners = state.listeners;
    }
    for (IDeviceChangeNotify* listener : listeners)
        listener->OnDeviceChangeMessage();
}

int GetNumRawMIDIOutputs()
{
    auto session = MIDIClientOSX::Session();
    return session ? session->NumberOfDestinations() : 0;
}

int GetNumRawMIDIInputs()
{
    auto session = MIDIClientOSX::Session();
    return session ? session->NumberOfSources() : 0;
}

int GetNumOutputs()
{
    return GetNumRawMIDIOutputs() + UsbCount();
}

int GetNumInputs()
{
    return GetNumRawMIDIInputs() + UsbCount();
}

Output* OpenOutput(int index)
{
    const int raw = GetNumRawMIDIOutputs();
    if (index < raw)
        return new MidiOutput(index);
    return Usb().CreateOutput(index - raw);
}

Input* OpenInput(int index)
{
    const int raw = GetNumRawMIDIInputs();
    if (index < raw)
        return new MidiInput(index);
    return Usb().CreateInput(index - raw);
}

std::string GetOutputAlias(int index, bool withPort)
{
    return PortName(true, index, false, withPort);
}

std::string GetInputAlias(int index, bool withPort)
{
    return PortName(false, index, false, withPort);
}

std::string GetOutputTypeName(int index, bool withPort)
{
    return PortName(true, index, true, withPort);
}

std::string GetInputTypeName(int index, bool withPort)
{
    return PortName(false, index, true, withPort);
}

int GetOutputDeviceHandle(int index)
{
    return Handle(true, index, true);
}

int GetOutputPortHandle(int index)
{
    return Handle(true, index, false);
}

int GetInputDeviceHandle(int index)
{
    return Handle(false, index, true);
}

int GetInputPortHandle(int index)
{
    return Handle(false, index, false);
}

} // namespace MIDI
