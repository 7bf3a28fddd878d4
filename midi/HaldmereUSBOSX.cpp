#include "midi/HaldmereUSBOSX.h"

#include "midi/Errors.h"

HaldmereDeviceList* HaldmereDeviceList::g_Impl = nullptr;

namespace {

// A list without units: what the server sees until the USB transport is built.
class EmptyDeviceList final : public HaldmereDeviceList {
public:
    int NumDevices() const override { return 0; }
    std::string DeviceType(int) const override { throw NotFound(); }
    std::string DeviceName(int) const override { throw NotFound(); }
    MIDI::Output* CreateOutput(int) const override { throw NotFound(); }
    MIDI::Input* CreateInput(int) const override { throw NotFound(); }

private:
    static GeneralError NotFound() { return GeneralError("Device type not found for index"); }
};

} // namespace

HaldmereDeviceList* HaldmereDeviceList::Open(const std::string&)
{
    Close();
    g_Impl = new EmptyDeviceList();
    return g_Impl;
}

void HaldmereDeviceList::Close()
{
    delete g_Impl;
    g_Impl = nullptr;
}

HaldmereDeviceList* HaldmereDeviceList::Get()
{
    return g_Impl;
}
