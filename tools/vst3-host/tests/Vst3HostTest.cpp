// The VST3 test host with the project's test module: classes, the factory versions, the
// split and single-object forms, parameters through the handler, states and the editor.
#include "Vst3Host.h"
#include "Vst3TestModuleControl.h"
#include "platform/hosts/vst3/Utf16.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

using namespace Vst3Hosting;
using Vst3TestModule::Control;

namespace {

Control& ModuleControl()
{
    void* library = dlopen(ModuleLibrary(TEST_MODULE).c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(library, nullptr) << dlerror();
    return *reinterpret_cast<Vst3TestModule::ControlProc>(dlsym(library, "Vst3TestModuleControl"))();
}

class Vst3HostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        control.factoryVersion = 3;
        control.singleObject = false;
        control.paramCount = 10;
        control.Clear();
        ASSERT_TRUE(host.Load(TEST_MODULE)) << host.Error();
    }
    Control& control = ModuleControl();
    Vst3Host host;
};

TEST_F(Vst3HostTest, ListsClassesWithSubcategories)
{
    const auto classes = host.Classes();
    ASSERT_EQ(classes.size(), 3u);
    EXPECT_EQ(classes[0].name, "Foo");
    EXPECT_EQ(classes[0].subCategories, "Fx|Delay");
    EXPECT_EQ(classes[1].name, "Foo Controller");
    EXPECT_EQ(classes[2].cid, std::string(Vst3TestModule::kExcludedId, 16));
    EXPECT_EQ(control.CountOf("module ModuleEntry"), 1);

    PClassInfoW wide{};
    ASSERT_NE(host.Factory3(), nullptr);
    ASSERT_EQ(host.Factory3()->getClassInfoUnicode(1, &wide), kResultOk);
    EXPECT_EQ(Utf16ToAscii(wide.name, 64), "Foo Controller");
    EXPECT_EQ(Utf16ToAscii(wide.vendor, 64), "Test Vendor");
}

TEST_F(Vst3HostTest, FirstFactoryVersionOnlyOffersNoSubcategories)
{
    host.Unload();
    control.factoryVersion = 1;
    ASSERT_TRUE(host.Load(TEST_MODULE));
    EXPECT_EQ(host.Factory2(), nullptr);
    EXPECT_EQ(host.SetHostContext(), kNotImplemented);
    EXPECT_EQ(host.Classes()[0].subCategories, "");
}

TEST_F(Vst3HostTest, SplitInstanceIsLinkedAndEditsReachTheHandler)
{
    Vst3Instance instance(host);
    ASSERT_TRUE(instance.Open(std::string(Vst3TestModule::kProcessorId, 16)));
    EXPECT_FALSE(instance.SingleObject());
    ASSERT_NE(instance.Controller(), nullptr);
    EXPECT_EQ(control.CountOf("Foo connect peer"), 1);
    EXPECT_EQ(control.CountOf("Foo Controller connect peer"), 1);
    EXPECT_EQ(control.CountOf("Foo Controller setComponentState processor 1"), 1);
    EXPECT_EQ(instance.Controller()->getParameterCount(), 10);

    ASSERT_NE(control.handler, nullptr);
    control.handler->performEdit(Vst3TestModule::ParamId(3), 0.25);
    EXPECT_EQ(host.Handler().CountOf("performEdit 109 0.250"), 1);

    instance.Close();
    EXPECT_EQ(control.CountOf("Foo Controller terminate"), 1);
    EXPECT_EQ(control.CountOf("Foo Controller destroyed"), 1);
    EXPECT_EQ(control.CountOf("Foo destroyed"), 1);
}

TEST_F(Vst3HostTest, SingleObjectKeepsBothStatesApart)
{
    host.Unload();
    control.singleObject = true;
    ASSERT_TRUE(host.Load(TEST_MODULE));
    Vst3Instance instance(host);
    ASSERT_TRUE(instance.Open(std::string(Vst3TestModule::kProcessorId, 16)));
    EXPECT_TRUE(instance.SingleObject());
    const auto processor = instance.SaveProcessor();
    const auto controller = instance.SaveController();
    EXPECT_EQ(std::string(processor.begin(), processor.end()), "processor 2");
    EXPECT_EQ(std::string(controller.begin(), controller.end()), "controller 3");
    EXPECT_EQ(instance.RestoreController(controller), kResultOk);
    EXPECT_EQ(instance.RestoreProcessor(processor), kResultOk);
    EXPECT_EQ(control.CountOf("Foo controller setState controller 3"), 1);
    EXPECT_EQ(control.CountOf("Foo processor setState processor 2"), 1);
}

TEST_F(Vst3HostTest, ViewAndTimersOfTheHostContext)
{
    Vst3Instance instance(host);
    ASSERT_TRUE(instance.Open(std::string(Vst3TestModule::kProcessorId, 16)));
    int parent = 0;
    ASSERT_NE(instance.OpenView(&parent, kPlatformTypeX11EmbedWindowID), nullptr);
    EXPECT_EQ(control.CountOf("Foo Controller view attached X11EmbedWindowID"), 1);
    instance.CloseView();
    EXPECT_EQ(control.viewsAlive, 0);

    struct Ticker final : Linux::ITimerHandler {
        int ticks = 0;
        tresult queryInterface(const TUID, void**) override { return kNoInterface; }
        uint32 addRef() override { return 2; }
        uint32 release() override { return 1; }
        void onTimer() override { ++ticks; }
    } ticker;
    void* obj = nullptr;
    ASSERT_EQ(host.Context().queryInterface(Linux::IRunLoop::iid.bytes, &obj), kResultOk);
    auto* loop = static_cast<Linux::IRunLoop*>(obj);
    EXPECT_EQ(loop->registerTimer(&ticker, 1), kResultOk);
    EXPECT_EQ(host.Context().FireTimers(), 1);
    EXPECT_EQ(loop->unregisterTimer(&ticker), kResultOk);
    EXPECT_EQ(host.Context().FireTimers(), 0);
    EXPECT_EQ(ticker.ticks, 1);
}

} // namespace
