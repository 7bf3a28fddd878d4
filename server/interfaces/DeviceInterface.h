#pragma once
// What a controller shows and does at a given moment: the base of every on-hardware
// interface. An interface registers with its device when it is built and leaves it
// when it is destroyed; the device makes one of them current.
//
// Thread contract: server thread only.
#include "server/interfaces/DeviceObject.h"

struct QuorvelEvent;
class QuorvelDevice;

class DeviceInterface : public DeviceObject {
public:
    // Registers with the device (QuorvelDevice::AddUI).
    explicit DeviceInterface(QuorvelDevice& device);
    // Leaves the device (QuorvelDevice::RemoveUI), which drops it first when current.
    ~DeviceInterface() override;
    DeviceInterface(const DeviceInterface&) = delete;
    DeviceInterface& operator=(const DeviceInterface&) = delete;

    // Shows the interface on the hardware (and in the view window).
    virtual void Activate() = 0;
    // Once per tick while current.
    virtual void Update(int elapsedMs) {}
    virtual void ShowGroupLED(bool on) {}
    virtual void Refresh() {}
    virtual void OnDeActivate(bool send) {}
    virtual void ProcessNavEvent(const QuorvelEvent& event) {}
    virtual void ProcessEventOnline(const QuorvelEvent& event) = 0;
    // False keeps the event from the current interface.
    virtual bool ProcessEventOffline(const QuorvelEvent& event) { return true; }

    // Offline: ProcessEventOffline. Online: ProcessNavEvent, ProcessEventOnline, true.
    bool ProcessQuorvelEvent(const QuorvelEvent& event, bool online);
    // OnDeActivate, then the view window lets go of the device's page.
    void DeActivate(bool send);

    QuorvelDevice& GetDevice() const { return device; }

protected:
    QuorvelDevice& device;
};
