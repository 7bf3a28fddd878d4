#include "platform/usb/UsbHost.h"

#include "platform/usb/UsbMemoryBus.h"

// The one place that picks the bus: Linux has no USB host of ours, so every call goes
// to the in-memory bus, which is empty unless a test installed one.
namespace Platform {

std::unique_ptr<UsbNotification> UsbNotification::Create(std::uint16_t vendor, std::uint16_t product,
                                                         Handler arrived, Handler terminated)
{
    return UsbMemoryBus::CreateNotification(vendor, product, std::move(arrived), std::move(terminated));
}

std::unique_ptr<UsbDevice> UsbDevice::Create(UsbService device)
{
    return UsbMemoryBus::CreateDevice(device);
}

std::unique_ptr<UsbInterface> UsbInterface::Create(UsbService interface)
{
    return UsbMemoryBus::CreateInterface(interface);
}

} // namespace Platform
