// The wrapper ini file, which the VST 2 wrapper reads on load and the plug-in managers
// rewrite: load, look up, store (which saves), and load what was saved.
#include "common/PluginConfig.h"
#include "FuzzSupport.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = Fuzz::WriteInput("Quorvel.ini", data, size);
    CPluginConfig config;
    if (!config.Load(path))
        return 0;
    for (const bool is64 : {false, true}) {
        config.FindPluginData(is64, "Foo");
        config.FindPluginData(is64, "");
    }
    try {
        config.SetPluginData(true, "Fuzz", "/usr/lib/vst/Fuzz.so");
    } catch (...) {
        return 0;
    }
    CPluginConfig again;
    if (!again.Load(path) || again.FindPluginData(true, "Fuzz") != std::optional<std::string>("/usr/lib/vst/Fuzz.so"))
        __builtin_trap();
    return 0;
}
