#pragma once
// An in-memory USB bus for tests. While one exists, the USB host's notifications and
// access objects work on it: a test plugs in devices with any vendor, product,
// location, power needs and interfaces, hands bytes to their in pipes, records what
// is written to their out pipes, and injects errors on the way (a device that gives
// no access or cannot be opened, a configuration that cannot be read or set, an
// interface that cannot be seized, read errors, write results, reads that ignore
// aborts). No threads of its own and no sleeps.
//
// Thread contract: every operation may be called from any thread. Arrival and removal
// notifications are posted to the run loop of the thread that registered for them.
#include "platform/usb/UsbHost.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Platform {

class UsbMemoryBus {
public:
    // What a plugged-in device offers, and the failures it injects.
    struct Unit {
        std::uint16_t vendor = 0;
        std::uint16_t product = 0;
        std::uint32_t location = 0x14100000;
        int busPower = 250;  // units of 2 mA
        std::vector<UsbConfiguration> configurations{UsbConfiguration{}};
        std::uint8_t initialConfiguration = 0;  // the configuration set when plugged in
        int interfaces = 1;
        int pipesPerInterface = 2;
        bool noAccess = false;            // UsbDevice::Create gives null
        bool failOpen = false;            // Open answers ExclusiveAccess
        bool failGetConfiguration = false;
        bool failSetConfiguration = false;
        bool failSeize = false;           // OpenSeize answers ExclusiveAccess
    };

    UsbMemoryBus();   // installs the bus for the process
    ~UsbMemoryBus();  // unplugs every device and uninstalls the bus
    UsbMemoryBus(const UsbMemoryBus&) = delete;
    UsbMemoryBus& operator=(const UsbMemoryBus&) = delete;

    // Plugs a device in; its service handles grow with every device plugged in.
    UsbService Attach(const Unit& unit);
    // Unplugs it: pending reads end with NoDevice and later calls fail the same way.
    void Detach(UsbService device);

    // Bytes for the next read of an in pipe (interface by its 0-based index).
    void Deliver(UsbService device, int interface, std::uint8_t pipe, const std::vector<std::uint8_t>& bytes);
    // The next read of the pipe answers this error instead of reading.
    void FailNextRead(UsbService device, int interface, std::uint8_t pipe, UsbReturn error);
    // What writes to the pipe answer from now on (they are recorded only on Success).
    void SetWriteResult(UsbService device, int interface, std::uint8_t pipe, UsbReturn result);
    // Every transfer written to the pipe, in order.
    std::vector<std::vector<std::uint8_t>> Written(UsbService device, int interface, std::uint8_t pipe) const;
    // While set, blocked reads of the interface ignore aborts and closes (a read that
    // never comes back); clearing it lets them end.
    void HangReads(UsbService device, int interface, bool hang);

    bool IsSeized(UsbService device, int interface) const;
    bool IsDeviceOpen(UsbService device) const;
    std::uint8_t Configuration(UsbService device) const;
    int Reenumerations(UsbService device) const;
    int StallsCleared(UsbService device, int interface, std::uint8_t pipe) const;
    // Reads blocked on the pipe now.
    int WaitingReads(UsbService device, int interface, std::uint8_t pipe) const;
    // Waits (real time, at most timeoutMs) until that many reads block on the pipe.
    bool WaitForReads(UsbService device, int interface, std::uint8_t pipe, int count, int timeoutMs = 5000) const;

    // Whether a bus is installed: the USB host then works on it alone.
    static bool IsInstalled();
    // The factories of the USB host; they work on the installed bus, or on none.
    static std::unique_ptr<UsbNotification> CreateNotification(std::uint16_t vendor, std::uint16_t product,
                                                               UsbNotification::Handler arrived,
                                                               UsbNotification::Handler terminated);
    static std::unique_ptr<UsbDevice> CreateDevice(UsbService device);
    static std::unique_ptr<UsbInterface> CreateInterface(UsbService interface);

    struct World;

private:
    std::shared_ptr<World> m_World;
};

} // namespace Platform
