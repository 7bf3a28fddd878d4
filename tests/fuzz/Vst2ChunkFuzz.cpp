// The VST 2 wrapper's chunk as a host restores it from a project: the real plug-in's
// chunk with the wrapper's tail (instance name, magic, GUID) or the older shorter tail.
// The wrapper's code in this program wraps the test plug-in named for it in the wrapper
// ini file of a private home; the host opens it, resumes it, sets the chunk and saves it
// again, through the wrapper's own dispatcher.
#include "FuzzSupport.h"
#include "common/Folders.h"
#include "common/PluginConfig.h"
#include "midi/Process.h"
#include "vst/VSTQuorvelClient.h"
#include "TestPluginControl.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace Vst2;

namespace {

AEffect* g_Effect = nullptr;
TestPluginControl* g_Control = nullptr;

std::intptr_t Host(AEffect*, std::int32_t opcode, std::int32_t, std::intptr_t, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

std::intptr_t Dispatch(std::int32_t opcode, std::intptr_t value = 0, void* ptr = nullptr)
{
    return g_Effect->dispatcher(g_Effect, opcode, 0, value, ptr, 0.0f);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::UsePrivateHomeAndRoot();
    // This program is the wrapper file: the ini file names the test plug-in for it.
    const std::string bundle = Process::GetBundleName();
    const std::string name = bundle.substr(bundle.rfind('/') + 1);
    const std::string ini = GetVSTWrapperIniFile();
    Fuzz::WriteFile(ini, nullptr, 0);
    if (!CreatePluginConfig(ini)->SetPluginData(false, name, VST2_TEST_PLUGIN))
        std::abort();
    // The same file the wrapper loads, so the same module.
    void* real = dlopen(VST2_TEST_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    if (real == nullptr)
        std::abort();
    g_Control = reinterpret_cast<TestPluginControlProc>(dlsym(real, "Vst2TestPluginControl"))();
    g_Effect = VSTQuorvelClient::Main(&Host);
    if (g_Effect == nullptr)
        std::abort();
    Dispatch(effOpen);
    Dispatch(effMainsChanged, 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The host's copy of the project's bytes, exactly as long.
    std::vector<std::uint8_t> chunk(data, data + size);
    Dispatch(effSetChunk, std::intptr_t(size), size > 0 ? chunk.data() : nullptr);
    {
        // The real plug-in gets the front of the host's bytes, never more.
        std::lock_guard<std::mutex> hold(g_Control->lock);
        const std::vector<std::uint8_t>& restored = g_Control->restored;
        if (restored.size() > size || !std::equal(restored.begin(), restored.end(), data))
            __builtin_trap();
        g_Control->calls.clear();
    }
    void* saved = nullptr;
    const std::intptr_t savedSize = Dispatch(effGetChunk, 0, &saved);
    if (savedSize < std::intptr_t(VSTQuorvelClient::kTailSize) || saved == nullptr)
        __builtin_trap();
    return 0;
}
