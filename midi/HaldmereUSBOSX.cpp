#include "midi/HaldmereUSBOSX.h"

#include "midi/usb/USBDeviceManager.h"

HaldmereDeviceList* HaldmereDeviceList::g_Impl = nullptr;

HaldmereDeviceList* HaldmereDeviceList::Open(const std::string& supportDir)
{
    Close();
    g_Impl = new USBDeviceManager(supportDir);
    return g_Impl;
}

void HaldmereDeviceList::Close()
{
    // Forgotten before the units close, so that nobody counts ports on a list that is
    // going away.
    HaldmereDeviceList* list = g_Impl;
    g_Impl = nullptr;
    delete list;
}

HaldmereDeviceList* HaldmereDeviceList::Get()
{
    return g_Impl;
}
