#pragma once
// The MIDI layer's port functions: every transport's ports under one numbering. Outputs
// run from 0 to GetNumOutputs() - 1 and inputs from 0 to GetNumInputs() - 1: the
// system's MIDI endpoints first, then the maker's USB units.
//
// Thread contract: Open and Close belong to the thread that opens the layer (the server
// thread), whose run loop delivers the set-up notifications; the listener list changes
// only there. The port functions may be called from any thread; the system's port lists
// change only when that thread handles a notification, so indices read between two
// notifications on it name the same ports.
#include "midi/MidiDeviceChange.h"

#include <cstdint>
#include <string>

namespace MIDI {

class Input;
class Output;

// Opens the layer for one listener (null: none); the first call makes the process's
// MIDI client under clientName. False, with nothing registered, when it cannot be made.
bool Open(const char* clientName, IDeviceChangeNotify* listener);
// Forgets the first registration of the listener; the last one gone disposes the client.
void Close(IDeviceChangeNotify* listener);
// Tells every listener, in registration order, that the ports may have changed.
void NotifyDeviceChange();

// For the thread that opened the layer, when its tick wakes on the process's work signal
// (Platform::WakeSignal::Work) and drains the inputs' queues: system MIDI input then
// raises the signal as it arrives, and DeliverArrivedInput, called on that thread before
// it drains the queues, parses what arrived into them, without waiting for the MIDI
// service's read thread to wake and do it. What that thread queues raises no signal: it
// drains the queues itself before it waits again.
void DeliverInputOnTick();
void DeliverArrivedInput();

int GetNumOutputs();
int GetNumInputs();
// The system's MIDI endpoints alone.
int GetNumRawMIDIOutputs();
int GetNumRawMIDIInputs();

// A new port holding one reference, which belongs to the caller. A system endpoint that
// cannot be opened throws GeneralError.
Output* OpenOutput(int index);
Input* OpenInput(int index);

// The user-visible name, "device: port" with withPort.
std::string GetOutputAlias(int index, bool withPort);
std::string GetInputAlias(int index, bool withPort);
// The same with the device's model in place of its name.
std::string GetOutputTypeName(int index, bool withPort);
std::string GetInputTypeName(int index, bool withPort);

// The handles of port i; a port that cannot be opened throws GeneralError.
int GetOutputDeviceHandle(int index);
int GetOutputPortHandle(int index);
int GetInputDeviceHandle(int index);
int GetInputPortHandle(int index);

// Ports that the user's MIDI port menus leave out.
bool IsHiddenOutput(int index);
bool IsHiddenInput(int index);
bool IsHiddenPort(const std::string& name);

// Whether port i belongs to the same physical device as the output. Never throws; a
// port that cannot be opened, or a port without a device, is a different device.
bool IsInputSameDevice(int input, Output* output);
bool IsOutputSameDevice(int output, Output* other);

// The host clock in nanoseconds.
std::uint64_t GetTimestamp();

} // namespace MIDI
