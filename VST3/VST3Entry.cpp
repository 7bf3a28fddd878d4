// The wrapper module's entry points as hosts on Linux call them: ModuleEntry and
// ModuleExit in place of the bundle entry and exit of other platforms, and the factory.
#include "VST3/WrapperModule.h"

#include <dlfcn.h>

#define MODULE_EXPORT extern "C" __attribute__((visibility("default")))

MODULE_EXPORT bool ModuleEntry(void*)
{
    // The own library's path tells where the wrapper bundle lies.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ModuleEntry), &info) == 0 || info.dli_fname == nullptr)
        return false;
    return WrapperModule::Enter(info.dli_fname);
}

MODULE_EXPORT bool ModuleExit()
{
    return WrapperModule::Exit();
}

MODULE_EXPORT Steinberg::IPluginFactory* GetPluginFactory()
{
    return WrapperModule::GetFactory();
}
