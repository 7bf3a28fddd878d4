#pragma once
// The machine's USB through libusb-1.0. Devices of a vendor and product arrive and leave
// through libusb's hot-plug callbacks (listed once where libusb offers none); a device is
// opened once (one usbfs descriptor) and shared by its access objects; pipes are the
// endpoints of an interface's first alternate setting in descriptor order, read and
// written with bulk or interrupt transfers as the endpoint is. One thread of the back end
// handles libusb's events while anything of it is in use.
//
// Linux forms of the host's rules:
// - Seizing an interface takes it from no one: one that a kernel driver serves (the
//   kernel's MIDI driver of a class-compliant unit, which the MIDI layer reaches through
//   the bridges) is left to it, quietly; one that another program holds is refused.
// - A device the user may not open, or that another program holds, is said once on
//   standard error with what to do.
//
// Thread contract: as the USB host's (UsbHost.h). Hot-plug callbacks run on the event
// thread and only queue; transfers complete there and wake the thread that waits.
#include "platform/usb/UsbHost.h"

#include <cstdint>
#include <memory>

namespace Platform {

class LibusbBackend {
public:
    // Null access objects while no notification of this back end lives.
    static std::unique_ptr<UsbNotification> CreateNotification(std::uint16_t vendor, std::uint16_t product,
                                                               UsbNotification::Handler arrived,
                                                               UsbNotification::Handler terminated);
    static std::unique_ptr<UsbDevice> CreateDevice(UsbService device);
    static std::unique_ptr<UsbInterface> CreateInterface(UsbService interface);
};

} // namespace Platform
