#pragma once
// The base of an opened USB unit: access to the device and the unit's USB location.
// free() ends a unit: it closes and releases the device access, then deletes the
// object; owners end their units through it.
//
// Thread contract: made, freed and asked on the server thread; a unit's read task may
// ask for the device access through the weak reference DeviceAccess gives.
#include "platform/usb/UsbHost.h"

#include <cstdint>
#include <memory>

class CUsbDevice {
public:
    CUsbDevice(const CUsbDevice&) = delete;
    CUsbDevice& operator=(const CUsbDevice&) = delete;

    // Closes and releases the device access, then deletes the object.
    virtual void free();
    virtual ~CUsbDevice();

    std::uint32_t LocationID() const { return m_LocationID; }
    // The device access; null once released.
    Platform::UsbDevice* Device() const { return m_Device.get(); }
    // The device access for another thread, which must lock it for each use.
    std::weak_ptr<Platform::UsbDevice> DeviceAccess() const { return m_Device; }

protected:
    // Takes access to the device; GeneralError "Bad Device" when it gives none.
    explicit CUsbDevice(Platform::UsbService service);

    std::shared_ptr<Platform::UsbDevice> m_Device;
    std::uint32_t m_LocationID = 0;
};

// Holds the device open for a scope: opens it when built, closes it when destroyed.
class USBDeviceOpenExclusive {
public:
    explicit USBDeviceOpenExclusive(Platform::UsbDevice& device) : m_Device(device), m_Result(device.Open()) {}
    ~USBDeviceOpenExclusive() { m_Device.Close(); }
    USBDeviceOpenExclusive(const USBDeviceOpenExclusive&) = delete;
    USBDeviceOpenExclusive& operator=(const USBDeviceOpenExclusive&) = delete;

    bool IsOpen() const { return m_Result == Platform::UsbReturn::Success; }

private:
    Platform::UsbDevice& m_Device;
    Platform::UsbReturn m_Result;
};
