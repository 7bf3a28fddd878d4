// The factories of the four plug-in managers, each replaceable by tests.
#include "shell/AudioUnitPluginManager.h"
#include "shell/CubasePluginManager.h"
#include "shell/RTASPluginManager.h"
#include "shell/VSTPluginManager.h"
#include "shell/ShellBridge.h"

#include <mutex>

namespace {

std::mutex g_FactoryLock;
std::function<std::unique_ptr<IPluginManager>()> g_Factories[4];

template <class Manager>
IPluginManager* Create(int format)
{
    std::lock_guard<std::mutex> hold(g_FactoryLock);
    if (g_Factories[format])
        return g_Factories[format]().release();
    return new Manager;
}

} // namespace

void SetPluginManagerFactoryForTesting(int format, std::function<std::unique_ptr<IPluginManager>()> factory)
{
    if (format < 0 || format > 3)
        return;
    std::lock_guard<std::mutex> hold(g_FactoryLock);
    g_Factories[format] = std::move(factory);
}

void SetAudioUnitPluginManagerFactoryForTesting(std::function<std::unique_ptr<IPluginManager>()> factory)
{
    SetPluginManagerFactoryForTesting(1, std::move(factory));
}

IPluginManager* CreateVSTPluginManager()
{
    return Create<VSTPluginManager>(0);
}

IPluginManager* CreateAudioUnitPluginManager()
{
    return Create<AudioUnitPluginManager>(1);
}

IPluginManager* CreateRTASPluginManager()
{
    return Create<RTASPluginManager>(2);
}

IPluginManager* CreateCubasePluginManager()
{
    return Create<CubasePluginManager>(3);
}
