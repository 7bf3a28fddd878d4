#include "shell/AudioUnitPluginManager.h"

#include "shell/ShellBridge.h"

#include <mutex>

namespace {

std::mutex g_FactoryLock;
std::function<std::unique_ptr<IPluginManager>()> g_Factory;

} // namespace

void AudioUnitPluginManager::FindPlugins(bool) {}

int AudioUnitPluginManager::GetPlugCount() const
{
    return 0;
}

bool AudioUnitPluginManager::IsQuorvelped(int) const
{
    return false;
}

void AudioUnitPluginManager::DisablePlugin(int) {}

void AudioUnitPluginManager::EnablePlugin(int) {}

void AudioUnitPluginManager::Update() {}

void SetAudioUnitPluginManagerFactoryForTesting(std::function<std::unique_ptr<IPluginManager>()> factory)
{
    std::lock_guard<std::mutex> hold(g_FactoryLock);
    g_Factory = std::move(factory);
}

IPluginManager* CreateAudioUnitPluginManager()
{
    std::lock_guard<std::mutex> hold(g_FactoryLock);
    if (g_Factory)
        return g_Factory().release();
    return new AudioUnitPluginManager;
}
