#include "WrappedModule.h"

#include "VST3/WrapperEditController.h"
#include "platform/hosts/vst3/ModuleBundle.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>

namespace Vst3WrapperTests {

namespace fs = std::filesystem;

WrappedModule::WrappedModule()
{
    setenv("HOME", (folder / "home").c_str(), 1);
    setenv("QUORVEL_ROOT", QUORVEL_TEST_STAGE_ROOT, 1);
    fs::create_directories(folder / "home");
    fs::create_directories(folder / "vst3");
    real = folder / "vst3/Foo.vst3";
    wrapper = folder / "vst3/ Foo (Quorvel).vst3";
    fs::copy(fs::path(TEST_MODULE).lexically_normal(), real, fs::copy_options::recursive);
    const std::string library = Steinberg::ModuleLibrary(wrapper);
    fs::create_directories(fs::path(library).parent_path());
    fs::copy_file(VST3_WRAPPER, library);
}

Vst3TestModule::Control& WrappedModule::Control()
{
    void* library = dlopen(Steinberg::ModuleLibrary(real).c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(library, nullptr) << dlerror();
    return *reinterpret_cast<Vst3TestModule::ControlProc>(dlsym(library, "Vst3TestModuleControl"))();
}

Quorvel::Client& ClientOf(Steinberg::Vst::IEditController* controller)
{
    return *static_cast<WrapperEditController*>(controller);
}

Quorvel::Client& ClientOf(Steinberg::Vst::IComponent* component)
{
    return *static_cast<WrapperEditController*>(component);
}

} // namespace Vst3WrapperTests
