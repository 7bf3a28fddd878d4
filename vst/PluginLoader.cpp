/*
 * Loads a plug-in library into m_Bundle and looks up its entry point there, so getMainEntry
 * returns null until loadLibrary has succeeded.
 */
#include "vst/PluginLoader.h"

#include "platform/core/Bundle.h"

#include <memory>

bool PluginLoader::loadLibrary(const std::string& path)
{
    std::unique_ptr<Platform::Bundle> bundle = Platform::Bundle::Load(path);
    // A failed load leaves m_Bundle as it was.
    if (!bundle)
        return false;
    m_Bundle = Platform::Bundle::KeepLoaded(std::move(bundle));
    return true;
}

Vst2::MainProc PluginLoader::getMainEntry() const
{
    if (m_Bundle == nullptr)
        return nullptr;
    for (const char* name : {"VSTPluginMain", "main"})
        if (void* entry = m_Bundle->GetFunction(name))
            return reinterpret_cast<Vst2::MainProc>(entry);
    return nullptr;
}
