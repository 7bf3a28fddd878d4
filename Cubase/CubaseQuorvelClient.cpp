// The module's entry points: the class factory with its one remote-device class.
#include "HWRemoteQJ.h"

#include "platform/hosts/vst3/PluginFactory.h"

#include <cstring>

// The host looks these functions up by their plain names, so they need C linkage and must stay
// visible even in a build that hides symbols by default.
#define MODULE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr Steinberg::InterfaceID kClassID{0x3A58D1B7, 0x04914CDC, 0xA50EA7D3, 0x984CB1CF};

// Copies at most N - 1 characters and sets the last one to the terminator, since strncpy adds none
// when the text fills the field.
template <std::size_t N>
void CopyField(char (&field)[N], const char* text)
{
    std::strncpy(field, text, N - 1);
    field[N - 1] = '\0';
}

Steinberg::PluginFactory* MakeFactory()
{
    Steinberg::PFactoryInfo info{};
    CopyField(info.vendor, "Haldmere");
    CopyField(info.url, "https://www.haldmere.com");
    CopyField(info.email, "support@haldmere.com");
    info.flags = Steinberg::PFactoryInfo::kNoFlags;
    Steinberg::PluginFactory* factory = Steinberg::PluginFactory::Create(info);

    Steinberg::PClassInfo device{};
    std::memcpy(device.cid, kClassID.bytes, sizeof device.cid);
    device.cardinality = Steinberg::PClassInfo::kManyInstances;
    CopyField(device.category, HWRemote::kRemoteDeviceCategory);
    CopyField(device.name, "Haldmere Quorvel");
    factory->RegisterClass(device, HWRemoteQJ::createInstance);
    return factory;
}

bool InitModule()
{
    return true;
}

bool DeinitModule()
{
    return true;
}

} // namespace

// An existing factory gets a further reference for this caller; a new one is returned just as
// MakeFactory built it, with no addRef here.
MODULE_EXPORT Steinberg::IPluginFactory* GetPluginFactory()
{
    if (Steinberg::PluginFactory* factory = Steinberg::PluginFactory::Current()) {
        factory->addRef();
        return factory;
    }
    return MakeFactory();
}

// The module entry and exit of the format on this platform.
MODULE_EXPORT bool ModuleEntry(void*)
{
    return InitModule();
}

MODULE_EXPORT bool ModuleExit()
{
    return DeinitModule();
}
