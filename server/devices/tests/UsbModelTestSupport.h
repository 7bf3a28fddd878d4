#pragma once
// Helpers of the USB unit tests (the Solvane and the Heliotrax): one unit of the model
// played by umockdev to the process's real libusb (testing/UmockdevUsb.h), plugged in
// while the real USB device list runs, found by the model's real device class and
// opened in the device list of the real application (the focus device), with clients on
// the real registry. Bytes reach the device through the unit's in endpoint and its
// port's read task; what the device sends is read back from the unit's out endpoint.
#include "server/devices/DeviceList.h"
#include "server/devices/tests/ModelTestSupport.h"

#include "midi/MidiDeviceChange.h"
#include "platform/midi/MemoryBackend.h"
#include "testing/TempFolder.h"
#include "testing/UmockdevUsb.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace UsbModelTest {

using ModelTest::Bytes;
using ModelTest::Client;
using ModelTest::Lines;

struct UnitType {
    Testing::UmockdevUsb::Unit (*unit)(int port);
    std::uint8_t inEndpoint;   // where the unit sends: the server's in pipe
    std::uint8_t outEndpoint;  // where the server writes: the server's out pipe
    std::unique_ptr<IDeviceClass> (*makeClass)();
};

class UsbRig : public MIDI::IDeviceChangeNotify {
public:
    // Plugs the unit in while the USB device list runs and opens its device (ticking
    // until the device list made it).
    explicit UsbRig(const UnitType& type);
    ~UsbRig() override;
    UsbRig(const UsbRig&) = delete;
    UsbRig& operator=(const UsbRig&) = delete;

    void OnDeviceChangeMessage() override {}

    template <class Device>
    Device& As() const
    {
        return dynamic_cast<Device&>(*device);
    }
    // The unit sends bytes (whole messages); waits for the read task to parse them and
    // ticks once.
    void Send(const Bytes& bytes);
    // ProcessInput then UpdateAndOutput on every device, as the server tick does.
    void Tick(int elapsedMs = 5);
    void Run(int ms);
    // Ticks (and waits for the read task) until done holds; false after 5 s.
    bool TickUntil(const std::function<bool()>& done);
    // Every transfer the server wrote to the unit since the last call.
    std::vector<Bytes> Received();
    // Unplugs the unit and rescans once the USB device list let it go: the device list
    // drops the device.
    void Unplug();

    Testing::TempHomeAndRoot home;
    Platform::MemoryBackend world;
    Testing::UmockdevUsb usb;  // before the USB device list starts, after it ends
    Testing::TempFolder support;
    UnitType type;
    int unit = -1;
    QuorvelDevice* device = nullptr;

private:
    std::size_t seen = 0;
};

// The controller pairs of a Solvane's transfers, as "B0 <cc> <value>" (a leading B0 of
// a transfer is skipped, as the unit does).
Lines ControllerPairs(const std::vector<Bytes>& transfers);
// The transfers joined: the byte stream of the Heliotrax.
Bytes Joined(const std::vector<Bytes>& transfers);

} // namespace UsbModelTest
