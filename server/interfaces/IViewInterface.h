#pragma once
// A mapping interface as the on-screen view sees it. Not built yet: only what the device
// and the view window ask of it is declared.
//
// Thread contract: server thread only.
class QuorvelDevice;

class IViewInterface {
public:
    virtual ~IViewInterface() = default;
    // The device the map belongs to.
    virtual QuorvelDevice* GetViewingDevice() const = 0;
};
