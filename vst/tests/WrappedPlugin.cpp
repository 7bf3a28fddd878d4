/*
 * Builds a wrapped plug-in on disk and reaches into it from the test. The constructor points the
 * environment at its own folder before it asks for the ini path, so the entry lands in the
 * temporary home.
 */
#include "WrappedPlugin.h"

#include "common/Folders.h"
#include "common/PluginConfig.h"
#include "midi/FileSystem.h"
#include "vst/VSTQuorvelClient.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>

namespace WrapperTests {

namespace fs = std::filesystem;

WrappedPlugin::WrappedPlugin(const std::string& realPlugin, bool iniEntry)
{
    setenv("HOME", (folder / "home").c_str(), 1);
    setenv("QUORVEL_ROOT", QUORVEL_TEST_STAGE_ROOT, 1);
    fs::create_directories(folder / "home");
    fs::create_directories(folder / "vst");
    real = folder / "vst/Foo.so";
    wrapper = folder / "vst/Foo (Quorvel).so";
    fs::copy_file(realPlugin, real);
    fs::copy_file(VST2_WRAPPER, wrapper);

    const std::string ini = GetVSTWrapperIniFile();
    fs::create_directories(GetDirectory(ini));
    auto config = CreatePluginConfig(ini);
    // The ini file holds an entry either way; without iniEntry it is for another wrapper's file
    // name, so this one has none.
    if (iniEntry)
        EXPECT_TRUE(config->SetPluginData(false, "Foo (Quorvel).so", real));
    else
        EXPECT_TRUE(config->SetPluginData(false, "Bar (Quorvel).so", real));
}

TestPluginControl& WrappedPlugin::Control()
{
    // The same file the wrapper loads, so the same module.
    void* library = dlopen(real.c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(library, nullptr) << dlerror();
    return *reinterpret_cast<TestPluginControlProc>(dlsym(library, "Vst2TestPluginControl"))();
}

Quorvel::Client& ClientOf(Vst2::AEffect* effect)
{
    // The cast is unchecked: pass only an effect the wrapper made, not the real plug-in's.
    return *static_cast<VSTQuorvelClient*>(effect->object);
}

} // namespace WrapperTests
