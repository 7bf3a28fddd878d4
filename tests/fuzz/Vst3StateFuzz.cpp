// The VST3 wrapper's saved states as a host restores them from a project: the processor's
// state to the component's setState and the controller's setComponentState, the
// controller's state to its setState. The wrapper keeps no data of its own in either: it
// hands each stream to the same side of the real object, which here is the test module of
// a single object holding both sides. The wrapper's code in this program wraps the test
// module laid out beside a wrapper bundle in a private home.
#include "FuzzSupport.h"
#include "VST3/WrapperModule.h"
#include "Vst3Host.h"
#include "Vst3TestModuleControl.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>

using namespace Steinberg;
using namespace Vst3Hosting;

namespace {

Vst3Host* g_Host = nullptr;
Vst3Instance* g_Instance = nullptr;
Vst3TestModule::Control* g_Control = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    namespace fs = std::filesystem;
    Fuzz::UsePrivateHomeAndRoot();
    const fs::path folder = fs::path(getenv("HOME")) / "vst3";
    fs::create_directories(folder);
    fs::copy(fs::path(VST3_TEST_MODULE).lexically_normal(), folder / "Foo.vst3", fs::copy_options::recursive);
    // The same file the wrapper loads, so the same module.
    void* real = dlopen(ModuleLibrary((folder / "Foo.vst3").string()).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (real == nullptr)
        std::abort();
    g_Control = reinterpret_cast<Vst3TestModule::ControlProc>(dlsym(real, "Vst3TestModuleControl"))();
    g_Control->singleObject = true;
    // The wrapper's code stands where its library lies in the wrapper bundle.
    if (!WrapperModule::Enter(ModuleLibrary((folder / " Foo (Quorvel).vst3").string())))
        std::abort();
    g_Host = new Vst3Host;  // for the whole run
    g_Instance = new Vst3Instance(*g_Host);
    if (!g_Host->Adopt(WrapperModule::GetFactory()) || !g_Instance->Open(std::string("FooTestProcessor", 16)))
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const std::vector<uint8> controller = input.ConsumeBytes<uint8>(input.ConsumeIntegralInRange<std::size_t>(0, size));
    const std::vector<uint8> processor = input.ConsumeRemainingBytes<uint8>();
    // In a project's order: the processor's state (also to the controller), then the controller's.
    g_Instance->RestoreProcessor(processor);
    g_Instance->RestoreController(controller);
    g_Instance->SaveProcessor();
    g_Instance->SaveController();
    g_Control->Clear();  // the module's record of calls
    return 0;
}
