#include "vst/PluginLoader.h"

#include "platform/core/Bundle.h"

#include <memory>
#include <mutex>
#include <vector>

namespace {

// Every library a loader opened: kept for the process.
const Platform::Bundle* Keep(std::unique_ptr<Platform::Bundle> bundle)
{
    static std::mutex lock;
    static auto* kept = new std::vector<std::unique_ptr<Platform::Bundle>>();
    std::lock_guard<std::mutex> hold(lock);
    kept->push_back(std::move(bundle));
    return kept->back().get();
}

} // namespace

bool PluginLoader::loadLibrary(const std::string& path)
{
    std::unique_ptr<Platform::Bundle> bundle = Platform::Bundle::Load(path);
    if (!bundle)
        return false;
    m_Bundle = Keep(std::move(bundle));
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
