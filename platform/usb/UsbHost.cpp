#include "platform/usb/UsbHost.h"

#include "platform/core/RunNamespace.h"
#include "platform/usb/LibusbBackend.h"
#include "platform/usb/UsbMemoryBus.h"

#include <cstdlib>

// The one place that picks the bus: the in-memory bus while a test has one installed,
// else the machine's USB through libusb. A test run never takes the machine's own units
// (a running system may be using them): it reaches only the units umockdev plays it,
// which UMOCKDEV_DIR marks; without those it has no bus.
namespace Platform {
namespace {

bool OnLibusb()
{
    if (UsbMemoryBus::IsInstalled())
        return false;
    return RunNamespace().empty() || std::getenv("UMOCKDEV_DIR") != nullptr;
}

} // namespace

std::unique_ptr<UsbNotification> UsbNotification::Create(std::uint16_t vendor, std::uint16_t product,
                                                         Handler arrived, Handler terminated)
{
    if (OnLibusb())
        return LibusbBackend::CreateNotification(vendor, product, std::move(arrived), std::move(terminated));
    return UsbMemoryBus::CreateNotification(vendor, product, std::move(arrived), std::move(terminated));
}

std::unique_ptr<UsbDevice> UsbDevice::Create(UsbService device)
{
    return OnLibusb() ? LibusbBackend::CreateDevice(device) : UsbMemoryBus::CreateDevice(device);
}

std::unique_ptr<UsbInterface> UsbInterface::Create(UsbService interface)
{
    return OnLibusb() ? LibusbBackend::CreateInterface(interface) : UsbMemoryBus::CreateInterface(interface);
}

} // namespace Platform
