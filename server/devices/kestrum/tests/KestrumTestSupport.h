#pragma once
// Helpers of the Kestrum keyboard tests: the keyboard's fader port and encoder port (one
// size, 25, 49 or 61 keys) found by the real device classes on in-memory ports and
// opened in the device list of the real application, with clients on the real registry
// (those of the control map tests).
#include "server/devices/DeviceList.h"
#include "server/devices/kestrum/VekBaseQuorvelDevice.h"
#include "server/devices/kestrum/VekEncoderQuorvelDevice.h"
#include "server/maps/tests/MapTestSupport.h"
#include "testing/MidiTestPorts.h"
#include "testing/TempFolder.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace KestrumTest {

using MapTest::App;
using MapTest::Client;
using MapTest::Server;
using MapTest::TakeNotifications;
using Bytes = std::vector<std::uint8_t>;

// One port of the keyboard: its control messages in and out, and the output firmware
// goes to.
struct Port {
    Port(int unit, std::string alias);
    // An instance of the class on these ports, as discovery would make it.
    DeviceInstance Instance(const IDeviceClass& model) const;
    // What the device wrote since the last call, as hexadecimal messages.
    std::vector<std::string> Written();

    RefPtr<Testing::MidiTestInput> input;
    RefPtr<Testing::MidiTestOutput> output;
    RefPtr<Testing::MidiTestOutput> os;
    std::string alias;
};

// The keyboard's classes for a size.
std::unique_ptr<IDeviceClass> FaderClass(int keys, const Port& port);
std::unique_ptr<IDeviceClass> EncoderClass(int keys, const Port& port);

// A keyboard of that size in the open device list, with HOME and the system root in a
// temporary folder: its fader port, its encoder port, or both (the fader port first),
// ticked once, with what they wrote and the notifications so far taken. Declare the
// clients before the rig: the list closes its devices first.
struct Rig {
    explicit Rig(int keys = 49, bool withFaders = true, bool withEncoders = true);
    ~Rig();

    // ProcessInput then UpdateAndOutput on every device, as the server tick does.
    void Tick(int elapsedMs = 5);
    void Run(int ms);
    // Bytes on a port, handled at the next tick.
    void Fader(const Bytes& bytes) { faderPort.input->Inject(bytes); }
    void Encoder(const Bytes& bytes) { encoderPort.input->Inject(bytes); }
    // Whether the port's device controls the client's map now.
    static bool Controls(const QuorvelDevice* device, const Client& client);

    Testing::TempHomeAndRoot home;
    Port faderPort;
    Port encoderPort;
    VekBaseQuorvelDevice* faders = nullptr;
    VekEncoderQuorvelDevice* encoders = nullptr;
};

// A client of that type name with count parameters named "Param <i>".
Client::Setup Kind(const char* typeName, int count = 8);

// "F0 <maker>"
std::string Maker();
// "1002 127 k2": code in hexadecimal, value and kind.
std::string Describe(const QuorvelEvent& event);
// A control change as a MIDI event at that time.
MIDI::Event CC(int channel, int number, int value, std::uint64_t time = 0);
// The messages of written that start with prefix.
std::vector<std::string> Starting(const std::vector<std::string>& written, const std::string& prefix);

} // namespace KestrumTest
