#pragma once
// The opened units of one USB type (one product and interface): units arrive and leave
// through the bus's matching notifications on the run loop of the thread that made the
// list, and are kept in the order of their service handles.
//
// Thread contract: the list belongs to the thread that made it (the server thread): its
// run loop delivers arrivals and removals, and only that thread asks it.
#include "midi/Errors.h"
#include "midi/HaldmereUSBOSX.h"
#include "midi/MIDI.h"
#include "platform/usb/UsbHost.h"

#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <string>

template <class T>
class CUsbDeviceList {
public:
    // Watches the product and opens every matching unit already plugged in.
    CUsbDeviceList(std::string typeName, std::uint16_t vendor, std::uint16_t product, std::uint8_t inPipe,
                   std::uint8_t outPipe, int interfaceIndex)
        : m_TypeName(std::move(typeName)), m_InPipe(inPipe), m_OutPipe(outPipe), m_Interface(interfaceIndex)
    {
        m_Notification = Platform::UsbNotification::Create(
            vendor, product, [this](Platform::UsbService s) { Arrived(s); },
            [this](Platform::UsbService s) { Terminated(s); });
        m_Notification->DrainArrivals();
        m_Notification->DrainTerminations();
    }
    // Stops watching, then frees every unit.
    ~CUsbDeviceList()
    {
        m_Notification.reset();
        m_Units.clear();
    }
    CUsbDeviceList(const CUsbDeviceList&) = delete;
    CUsbDeviceList& operator=(const CUsbDeviceList&) = delete;

    int Count() const { return int(m_Units.size()); }
    // The unit that many places from the first; null for any other index.
    T* GetDevice(int index) const
    {
        if (index < 0 || index >= Count())
            return nullptr;
        return std::next(m_Units.begin(), index)->second.get();
    }
    // The alias of the unit at that index from the type's names file; "" for no unit.
    std::string GetDeviceName(const std::string& supportDir, int index) const
    {
        const T* unit = GetDevice(index);
        if (!unit)
            return {};
        return HaldmereDeviceList::DeviceName(supportDir, m_TypeName,
                                              std::to_string(std::int32_t(unit->LocationID())));
    }
    const std::string& TypeName() const { return m_TypeName; }

private:
    struct Free {
        void operator()(T* unit) const { unit->free(); }
    };

    void Arrived(Platform::UsbService service)
    {
        if (m_Units.count(service))
            return;
        try {
            std::unique_ptr<T, Free> unit(new T(service, m_InPipe, m_OutPipe, m_Interface));
            m_Units.emplace(service, std::move(unit));
        } catch (const GeneralError&) {
            // A unit that cannot be opened stays unopened until it is plugged in again.
            return;
        }
        MIDI::NotifyDeviceChange();
    }

    void Terminated(Platform::UsbService service)
    {
        auto it = m_Units.find(service);
        if (it == m_Units.end())
            return;
        std::unique_ptr<T, Free> unit = std::move(it->second);
        m_Units.erase(it);
        unit.reset();
        MIDI::NotifyDeviceChange();
    }

    std::string m_TypeName;
    std::uint8_t m_InPipe;
    std::uint8_t m_OutPipe;
    int m_Interface;
    std::map<Platform::UsbService, std::unique_ptr<T, Free>> m_Units;
    std::unique_ptr<Platform::UsbNotification> m_Notification;
};
