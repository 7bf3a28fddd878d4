#pragma once
// The phone app on the local network: two sliders and eight buttons on four displays.
//
// Thread contract: as NetworkDeviceClass.
#include "server/devices/NetworkDeviceClass.h"

inline constexpr const char* IPHONE_GUID = "{FD4B4E51-1A08-4314-8335-0BCCEF2118C3}";

class iPhoneClass : public NetworkDeviceClass {
public:
    iPhoneClass();
    QuorvelDevice* CreateDevice(const DeviceInstance& instance, QuorvelServer& server,
                                ViewWindow& window) const override;
};
