/*
 * Takes access to a USB device, throwing when there is none, and ends the object through a
 * self-deleting free().
 */
#include "midi/usb/CUsbDevice.h"

#include "midi/Errors.h"

CUsbDevice::CUsbDevice(Platform::UsbService service) : m_Device(Platform::UsbDevice::Create(service))
{
    if (!m_Device)
        throw GeneralError("Bad Device");
}

CUsbDevice::~CUsbDevice() = default;

void CUsbDevice::free()
{
    if (m_Device) {
        m_Device->Close();
        m_Device.reset();
    }
    delete this;
}
