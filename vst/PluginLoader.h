#pragma once
// Loads the real VST 2 plug-in behind a wrapper: its shared library and its entry point.
// On Linux the entry point is "VSTPluginMain", or "main" in older plug-ins. A library
// once loaded stays loaded for the life of the process, as plug-ins may leave code
// behind (threads, callbacks) that outlives their effects.
//
// Thread contract: one thread per loader.
#include "platform/hosts/vst2/Vst2Interface.h"

#include <string>

namespace Platform {
class Bundle;
}

class PluginLoader {
public:
    PluginLoader() = default;
    // Releases the loader's reference; the library stays loaded.
    ~PluginLoader() = default;
    PluginLoader(const PluginLoader&) = delete;
    PluginLoader& operator=(const PluginLoader&) = delete;

    // False when the file cannot be loaded.
    bool loadLibrary(const std::string& path);
    // The entry point, or null.
    Vst2::MainProc getMainEntry() const;

private:
    const Platform::Bundle* m_Bundle = nullptr;
};
