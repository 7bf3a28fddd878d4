// The VST 2 test host around our own test plug-in and around real plug-ins installed on
// this machine: loading by either entry name, the calls in both directions, chunks,
// parameter sets and processing.
#include "TestPluginControl.h"
#include "Vst2Host.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>

using namespace Vst2;

namespace {

TestPluginControl& Control()
{
    void* library = dlopen(TEST_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(library, nullptr) << dlerror();
    return *reinterpret_cast<TestPluginControlProc>(dlsym(library, "Vst2TestPluginControl"))();
}

} // namespace

TEST(Vst2Host, LoadsTheTestPluginAndRecordsItsCallsToTheHost)
{
    Vst2Host host;
    ASSERT_TRUE(host.Load(TEST_PLUGIN)) << host.Error();
    AEffect* effect = host.Effect();
    EXPECT_EQ(effect->numParams, 5);
    EXPECT_EQ(effect->numInputs, 2);
    EXPECT_EQ(host.CallsOf(audioMasterVersion).size(), 1u);
    ASSERT_EQ(host.CallsOf(audioMasterCurrentId).size(), 1u);
    EXPECT_EQ(host.CallsOf(audioMasterCurrentId)[0].effect, effect);

    host.Open();
    host.Resume(true);
    EXPECT_EQ(host.Text(effGetParamName, 3), "Pitch");
    host.SetParameter(0, 0.25f);
    EXPECT_FLOAT_EQ(host.GetParameter(0), 0.25f);
    host.Process(32);
    host.Process(32, true);

    // Host calls on demand arrive with the plug-in's own effect and arguments.
    EXPECT_EQ(host.Dispatch(effVendorSpecific, audioMasterVersion, 0, nullptr, 0.0f), 2400);
    host.Dispatch(effVendorSpecific, audioMasterAutomate, 2, nullptr, 0.5f);
    const auto automated = host.CallsOf(audioMasterAutomate);
    ASSERT_EQ(automated.size(), 1u);
    EXPECT_EQ(automated[0].index, 2);
    EXPECT_FLOAT_EQ(automated[0].opt, 0.5f);
    host.Close();
    EXPECT_EQ(host.Effect(), nullptr);
}

TEST(Vst2Host, SavesAndRestoresChunksAndParameterSets)
{
    TestPluginControl& control = Control();
    Vst2Host host;
    ASSERT_TRUE(host.Load(TEST_PLUGIN));
    const auto chunk = host.SaveChunk();
    ASSERT_EQ(chunk.size(), 100u);
    EXPECT_EQ(chunk[42], 42);
    EXPECT_EQ(host.RestoreChunk(chunk), 1);
    EXPECT_EQ(control.restored, chunk);

    host.SetParameter(1, 0.75f);
    const auto values = host.SaveParameters();
    Vst2Host other;
    ASSERT_TRUE(other.Load(TEST_PLUGIN));
    other.RestoreParameters(values);
    EXPECT_FLOAT_EQ(other.GetParameter(1), 0.75f);
}

TEST(Vst2Host, AnEntryPointThatGivesNothingFailsTheLoad)
{
    TestPluginControl& control = Control();
    control.returnsNull = true;
    Vst2Host host;
    EXPECT_FALSE(host.Load(TEST_PLUGIN));
    EXPECT_FALSE(host.Error().empty());
    EXPECT_FALSE(Vst2Host().Load("/nonexistent/None.so"));
}

// Debian's dragonfly plug-ins (scripts/setup installs them) export only the older name.
TEST(Vst2Host, AnInstalledPluginLoadsProcessesAndCloses)
{
    const std::filesystem::path folder = "/usr/lib/lxvst";
    const auto plugin = folder / "DragonflyRoomReverb-vst.so";
    if (!std::filesystem::exists(plugin))
        GTEST_SKIP() << "dragonfly-reverb-vst is not installed";
    Vst2Host host;
    ASSERT_TRUE(host.Load(plugin)) << host.Error();
    EXPECT_GT(host.Effect()->numParams, 0);
    host.Open();
    host.Resume(true);
    for (int i = 0; i < 4; ++i)
        host.Process(512);
    EXPECT_FALSE(host.Text(effGetParamName, 0).empty());
    host.Resume(false);
    host.Close();
}
