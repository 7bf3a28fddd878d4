#pragma once
// The USB host as the transport sees it: notifications of matching devices coming and
// going, access to a device (its power, configurations and interfaces) and to one of
// its interfaces (seizing it, reading and writing its pipes). The machine's USB through
// libusb (LibusbBackend), or the in-memory bus that a test installs (UsbMemoryBus).
//
// Thread contract:
// - A notification belongs to the thread that made it: its handlers run there, from
//   DrainArrivals and DrainTerminations or from that thread's run loop.
// - Device and interface access objects may be used from any thread. ReadPipe blocks
//   until data arrives, the pipe is aborted, the interface is closed or the device
//   goes; AbortPipe and Close from another thread end a blocked read.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Platform {

using UsbService = std::uint32_t;  // a device or an interface on the bus; 0 is none

enum class UsbReturn {
    Success,
    Error,
    NotAttached,      // the interface is not there (closed or released)
    BadArgument,
    NotResponding,    // the device does not answer
    PipeStalled,
    Aborted,          // the read was aborted
    NoDevice,         // the device has left the bus
    ExclusiveAccess,  // someone else has it open
    NotOpen,
    NotPermitted,     // the user may not open it
};

struct UsbConfiguration {
    std::uint8_t value = 1;  // the configuration value; 0 is not a usable configuration
    int maxPower = 50;       // in units of 2 mA, as the descriptor gives it
};

class UsbNotification {
public:
    using Handler = std::function<void(UsbService)>;

    // Watches devices of that vendor and product. Devices already present wait for the
    // first DrainArrivals; later arrivals and removals are handed to the handlers on the
    // calling thread's run loop (arrivals first).
    static std::unique_ptr<UsbNotification> Create(std::uint16_t vendor, std::uint16_t product, Handler arrived,
                                                   Handler terminated);
    virtual ~UsbNotification() = default;

    // Hands every queued arrival (or removal) to its handler, in order.
    virtual void DrainArrivals() = 0;
    virtual void DrainTerminations() = 0;
};

class UsbDevice {
public:
    // Access to a device; null when the service is gone or gives none.
    static std::unique_ptr<UsbDevice> Create(UsbService device);
    virtual ~UsbDevice() = default;

    // Exclusive: ExclusiveAccess while another access object has it open.
    virtual UsbReturn Open() = 0;
    virtual UsbReturn Close() = 0;
    // Units of 2 mA, like the descriptors' maximum power.
    virtual UsbReturn GetBusPowerAvailable(int& power) = 0;
    virtual UsbReturn GetNumberOfConfigurations(int& count) = 0;
    virtual UsbReturn GetConfigurationDescriptor(int index, UsbConfiguration& configuration) = 0;
    virtual UsbReturn GetConfiguration(std::uint8_t& value) = 0;
    // Needs the device open.
    virtual UsbReturn SetConfiguration(std::uint8_t value) = 0;
    // The device's interfaces in the order the bus lists them, whatever their class,
    // subclass, protocol and alternate setting.
    virtual std::vector<UsbService> Interfaces() = 0;
    virtual UsbReturn Reenumerate(std::uint32_t options) = 0;
};

class UsbInterface {
public:
    // Access to an interface; null when the service is gone.
    static std::unique_ptr<UsbInterface> Create(UsbService interface);
    virtual ~UsbInterface() = default;

    // Opens the interface for this process: on the in-memory bus taking it from whoever
    // had it; through libusb an interface a kernel driver serves stays with the driver.
    virtual UsbReturn OpenSeize() = 0;
    virtual UsbReturn Close() = 0;
    virtual UsbReturn GetLocationID(std::uint32_t& location) = 0;
    // Pipes are numbered from 1 within the interface. size: the room in buffer, then
    // the bytes read.
    virtual UsbReturn ReadPipe(std::uint8_t pipe, void* buffer, std::uint32_t& size) = 0;
    virtual UsbReturn WritePipe(std::uint8_t pipe, const void* buffer, std::uint32_t size) = 0;
    // Ends a pending read on the pipe with Aborted.
    virtual UsbReturn AbortPipe(std::uint8_t pipe) = 0;
    virtual UsbReturn ClearPipeStall(std::uint8_t pipe) = 0;
};

} // namespace Platform
