#pragma once
// The USB device list of the process: one type per row of the device table, each with
// the units of its product and interface, numbered after the system's MIDI endpoints.
// Global index g names, in table order, the units of each type; within one type the
// indices run from the unit last in service-handle order down to the first.
//
// Thread contract: made, asked and destroyed on the server thread, whose run loop
// delivers the units' arrivals and removals.
#include "midi/HaldmereUSBOSX.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

template <class T>
class CUsbDeviceList;
class HaldmereDevice;

// The maker's USB vendor identifier, matched with each type's product.
inline constexpr std::uint16_t HALDMERE_USB_VENDOR_ID = 0x3C1A;

class USBDeviceManager : public HaldmereDeviceList {
public:
    class IDevType {
    public:
        virtual ~IDevType() = default;
        virtual const CUsbDeviceList<HaldmereDevice>& DevList() const = 0;
        // New port objects for the unit at that index of the type; the caller receives
        // one reference. GeneralError when the index names no unit.
        virtual MIDI::Input* CreateInput(int index) const = 0;
        virtual MIDI::Output* CreateOutput(int index) const = 0;
    };
    // One row of the table: the port classes, the product, the pipes and the interface
    // (its place in the device's list; -1 the last).
    template <class Input, class Output, int Product, int InPipe, int OutPipe, int Interface>
    class DevType;

    // Opens every type in table order; their units already plugged in open at once.
    explicit USBDeviceManager(std::string supportDir);
    ~USBDeviceManager() override;

    int NumDevices() const override;
    std::string DeviceType(int index) const override;
    std::string DeviceName(int index) const override;
    MIDI::Output* CreateOutput(int index) const override;
    MIDI::Input* CreateInput(int index) const override;

    // The type of global index g and the unit's index within it; GeneralError "Device
    // type not found for index" past the last unit.
    const IDevType& FindDeviceType(int index, int* local) const;

private:
    std::vector<std::unique_ptr<IDevType>> m_Types;
    std::string m_SupportDir;
};
