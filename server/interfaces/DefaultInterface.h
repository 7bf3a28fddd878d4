#pragma once
// The home screen every model shows while it controls no client: the view button shows
// or hides the device in the view window, the four group buttons open the plug-in
// browser of their mapping type, and everything else goes to the on-screen home page.
// The models derive their own home screens from it.
//
// Thread contract: server thread only.
#include "server/interfaces/DeviceInterface.h"
#include "server/interfaces/IViewDefault.h"

class DefaultInterface : public DeviceInterface, public IViewDefault {
public:
    explicit DefaultInterface(QuorvelDevice& device) : DeviceInterface(device) {}

    // Refresh, then the view window shows the home page.
    void Activate() override;
    // View LED as the window shows this device; both page LEDs off.
    void Refresh() override;
    // Presses only; releases are ignored.
    void ProcessEventOnline(const QuorvelEvent& event) override;
    const QuorvelDevice* GetViewingDevice() const override { return &device; }
};
