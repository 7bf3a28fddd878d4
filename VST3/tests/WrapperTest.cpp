// The VST3 wrapper in a host's process: the test host loads the wrapper bundle beside the
// test module, with the staged client library and a fake server in the same process.
// The factory and what each created interface is, the controller's parameter list and
// reports on the host's run loop fired by hand, the states of a single-object plug-in,
// the server's requests, and the editor view with the focus helper.
#include "FakeServer.h"
#include "Vst3Host.h"
#include "VST3/WrapperModule.h"
#include "VST3/WrapperPluginFactory.h"
#include "WrappedModule.h"
#include "client/QuorvelConnection.h"
#include "common/Preferences.h"
#include "platform/hosts/vst3/IPlugView.h"
#include "platform/hosts/vst3/Utf16.h"
#include "platform/ui/NativeWindow.h"
#include "platform/ui/UiView.h"
#include "testing/RenameRace.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace Vst3WrapperTests;
using namespace Vst3Hosting;
using ClientTests::FakeServer;
using ClientTests::RunInChild;

namespace {

const std::string kProcessor(Vst3TestModule::kProcessorId, 16);
const std::string kController(Vst3TestModule::kControllerId, 16);
const std::string kExcluded(Vst3TestModule::kExcludedId, 16);
const std::string kExtra(Vst3TestModule::kExtraId, 16);

// Whether an interface pointer is a part of the wrapper: only the wrapper answers for the
// component handler.
bool IsWrapper(FUnknown* object)
{
    void* handler = nullptr;
    if (object->queryInterface(IComponentHandler::iid.bytes, &handler) != kResultOk)
        return false;
    static_cast<FUnknown*>(handler)->release();
    return true;
}

int UiEvents(FakeServer& server, std::int32_t type)
{
    const auto clients = server.Clients();
    if (clients.empty())
        return 0;
    int n = 0;
    for (const UIEvent& e : server.Received<UIEvent>(clients.back()))
        n += e.type == type;
    return n;
}

std::vector<int> Reports(FakeServer& server)
{
    std::vector<int> indices;
    for (const ParamEvent& e : server.Received<ParamEvent>(server.Clients().back()))
        indices.push_back(e.index);
    return indices;
}

// Waits until the server has everything the client sent before: a marker of a kind
// nothing else here sends follows it on the same socket.
void Sync(FakeServer& server, Quorvel::Client& client)
{
    EXPECT_TRUE(server.SyncWith(*client.GetConnection()));
}

class Vst3Wrapper : public ::testing::Test {
protected:
    // Step: body in a child process with a fake server and the test host, the wrapper
    // loaded in it and the test module's processor opened; first runs before them all.
    void RunWithInstance(const std::function<void(FakeServer&, Vst3Host&, Vst3Instance&)>& body,
                         const std::function<void()>& first = {})
    {
        RunInChild([&] {
            if (first)
                first();
            FakeServer server;
            Vst3Host host;
            ASSERT_TRUE(host.Load(wrapped.Wrapper()));
            Vst3Instance instance(host);
            ASSERT_TRUE(instance.Open(kProcessor));
            body(server, host, instance);
        });
    }

    WrappedModule wrapped;
    Vst3TestModule::Control& control = wrapped.Control();
};

} // namespace

TEST(Vst3WrapperNaming, FindsTheRealBundleOnlyForWrapperNames)
{
    const struct {
        const char* wrapper;
        const char* real;
    } cases[] = {
        {"/p/ Reverb (Quorvel).vst3", "/p/Reverb.vst3"},
        {"/p/ Reverb (Quorvel).vst3/", "/p/Reverb.vst3"},
        {"/p/ A B (Quorvel).vst3", "/p/A B.vst3"},
        {"/p/Reverb (Quorvel).vst3", ""},  // no leading space
        {"/p/ Reverb.vst3", ""},
        {"/p/  (Quorvel).vst3", ""},  // nothing between
        {"/p/ (Quorvel).vst3", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WrapperModule::RealBundleFor(c.wrapper), c.real) << c.wrapper;
}

TEST_F(Vst3Wrapper, ListsTheRealClassesAndWrapsAllButTheExcludedOne)
{
    Vst3Host host;
    ASSERT_TRUE(host.Load(wrapped.Wrapper())) << host.Error();
    EXPECT_EQ(control.CountOf("module ModuleEntry"), 1);
    const auto classes = host.Classes();
    ASSERT_EQ(classes.size(), 3u);
    EXPECT_EQ(classes[2].cid, kExcluded);
    EXPECT_EQ(classes[0].subCategories, "Fx|Delay");
    // Wrapped classes show ids of their own, different from the real ones and each other.
    const auto wrappedId = [](const std::string& real) {
        const auto id = WrapperPluginFactory::WrappedId(real.data());
        return std::string(id.begin(), id.end());
    };
    EXPECT_EQ(classes[0].cid, wrappedId(kProcessor));
    EXPECT_EQ(classes[1].cid, wrappedId(kController));
    EXPECT_NE(classes[0].cid, kProcessor);
    EXPECT_NE(classes[0].cid, classes[1].cid);

    IComponent* excluded = host.Create<IComponent>(kExcluded);
    ASSERT_NE(excluded, nullptr);
    EXPECT_FALSE(IsWrapper(excluded));
    excluded->release();

    // Either id makes the wrapped object; the controller's id is the one the host sees.
    for (const std::string& id : {classes[0].cid, kProcessor}) {
        IComponent* processor = host.Create<IComponent>(id);
        ASSERT_NE(processor, nullptr);
        EXPECT_TRUE(IsWrapper(processor));
        TUID controllerId{};
        EXPECT_EQ(processor->getControllerClassId(controllerId), kResultOk) << "reaches the real component";
        EXPECT_EQ(std::string(controllerId, 16), classes[1].cid);
        processor->release();
    }

    IEditController* controller = host.Create<IEditController>(kController);
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(IsWrapper(controller));
    EXPECT_EQ(controller->getParameterCount(), 10);
    controller->release();

    // Another interface is the real object's own, called through its own table.
    IConnectionPoint* point = host.Create<IConnectionPoint>(kController);
    ASSERT_NE(point, nullptr);
    EXPECT_FALSE(IsWrapper(point));
    EXPECT_EQ(point->connect(nullptr), kResultOk);
    EXPECT_EQ(control.CountOf("Foo Controller connect null"), 1);
    point->release();
    EXPECT_EQ(control.CountOf("Foo Controller destroyed"), 2);
    EXPECT_EQ(host.Create<IComponent>(wrappedId(kExcluded)), nullptr) << "an excluded class has its real id only";

    // A second factory request gives the same factory.
    IPluginFactory* again = reinterpret_cast<GetFactoryProc>(dlsym(
        dlopen(ModuleLibrary(wrapped.Wrapper()).c_str(), RTLD_NOW | RTLD_NOLOAD), "GetPluginFactory"))();
    EXPECT_EQ(again, host.Factory());
    const uint32 held = host.Factory()->addRef() - 1;
    host.Factory()->release();
    EXPECT_EQ(again->release(), held - 1);
    host.Unload();
    EXPECT_EQ(control.CountOf("module ModuleExit"), 1);
}

TEST_F(Vst3Wrapper, TypeIsVst3WithoutTheSecondFactoryAndTheContextAddsNewClasses)
{
    control.factoryVersion = 1;
    {
        Vst3Host host;
        ASSERT_TRUE(host.Load(wrapped.Wrapper()));
        EXPECT_EQ(host.Factory2(), nullptr);
        IComponent* processor = host.Create<IComponent>(kProcessor);
        char type[1024];
        ClientOf(processor).GetType(type);
        EXPECT_STREQ(type, "VST3");
        processor->release();
    }
    control.factoryVersion = 3;
    control.extraClass = true;
    Vst3Host host;
    ASSERT_TRUE(host.Load(wrapped.Wrapper()));
    IComponent* processor = host.Create<IComponent>(kProcessor);
    char type[1024];
    ClientOf(processor).GetType(type);
    EXPECT_STREQ(type, "Fx|Delay");
    processor->release();

    EXPECT_EQ(host.Classes().size(), 3u);
    EXPECT_EQ(host.SetHostContext(), kResultOk);
    EXPECT_EQ(control.CountOf("factory setHostContext"), 1);
    ASSERT_EQ(host.Classes().size(), 4u);
    IEditController* extra = host.Create<IEditController>(kExtra);
    ASSERT_NE(extra, nullptr);
    EXPECT_TRUE(IsWrapper(extra));
    char name[1024];
    ClientOf(extra).GetName(name);
    EXPECT_STREQ(name, "Foo Extra");
    extra->release();
    IEditController* controller = host.Create<IEditController>(kController);
    ClientOf(controller).GetName(name);
    EXPECT_STREQ(name, "Foo") << "the first entry stays";
    controller->release();
}

// A host lists each wrapped class under the real name marked, in all three class
// informations, cut to the 64-unit field; the excluded class keeps its own name, and the
// server gets the real names.
TEST_F(Vst3Wrapper, TheHostSeesTheRealNamesMarkedAndTheServerTheRealOnes)
{
    const std::string longName(60, 'L');
    control.extraClass = true;
    control.extraName = longName.c_str();
    Vst3Host host;
    ASSERT_TRUE(host.Load(wrapped.Wrapper()));
    ASSERT_EQ(host.SetHostContext(), kResultOk);
    const std::string cut = std::string(53, 'L') + " (Quorvel)";
    const std::vector<std::string> shown = {"Foo (Quorvel)", "Foo Controller (Quorvel)", "Foo Tune", cut};
    ASSERT_EQ(host.Factory()->countClasses(), 4);
    for (int32 i = 0; i < 4; ++i) {
        PClassInfo info{};
        PClassInfo2 info2{};
        PClassInfoW infoW{};
        ASSERT_EQ(host.Factory()->getClassInfo(i, &info), kResultOk);
        ASSERT_EQ(host.Factory2()->getClassInfo2(i, &info2), kResultOk);
        ASSERT_EQ(host.Factory3()->getClassInfoUnicode(i, &infoW), kResultOk);
        EXPECT_EQ(info.name, shown[std::size_t(i)]);
        EXPECT_EQ(info2.name, shown[std::size_t(i)]);
        EXPECT_EQ(Utf16ToAscii(infoW.name, PClassInfo::kNameSize), shown[std::size_t(i)]);
    }
    char name[1024];
    for (const auto& [id, real] : {std::pair{kController, std::string("Foo")}, std::pair{kExtra, longName}}) {
        IEditController* controller = host.Create<IEditController>(id);
        ASSERT_NE(controller, nullptr);
        ClientOf(controller).GetName(name);
        EXPECT_EQ(name, real) << "the server's name";
        controller->release();
    }
}

TEST_F(Vst3Wrapper, ListsAutomatableParametersAndReportsChanges)
{
    RunWithInstance([&](FakeServer& server, Vst3Host& host, Vst3Instance& instance) {
        // The processor alone has no connection; the controller's timer is the only one.
        EXPECT_EQ(ClientOf(instance.Component()).GetConnection(), nullptr);
        EXPECT_EQ(host.Context().TimerCount(), 1);

        Quorvel::Client& client = ClientOf(instance.Controller());
        ASSERT_TRUE(ClientTests::WaitUntil([&] { return !server.Opens().empty(); }));
        EXPECT_EQ(server.Opens()[0].fileName, "Foo") << "the controller class registers under the plug-in's name";
        EXPECT_EQ(client.GetNumParams(), 7);
        Quorvel::ParamInfo info;
        EXPECT_TRUE(client.GetParamInfo(3, info));
        EXPECT_STREQ(info.name, "Param 4") << "client index 3 is the fourth listed id";
        char text[33] = {};
        EXPECT_FLOAT_EQ(client.GetParamValue(3, text), 0.5f);
        EXPECT_STREQ(text, "112:0.50");
        EXPECT_TRUE(client.GetParamInfo(1, info));
        EXPECT_EQ(info.step, 4);

        host.Context().FireTimers();
        Sync(server, client);
        server.ClearReceived(server.Clients().back());
        // Unchanged value, unlisted edit: nothing; a new value: its client index.
        EXPECT_EQ(instance.Controller()->setParamNormalized(112, 0.5), kResultOk);
        ASSERT_NE(control.handler, nullptr);
        control.handler->performEdit(106, 0.9);
        EXPECT_EQ(host.Handler().CountOf("performEdit 106 0.900"), 1);
        Sync(server, client);
        EXPECT_TRUE(Reports(server).empty());
        instance.Controller()->setParamNormalized(112, 0.7);
        control.handler->performEdit(127, 0.1);
        Sync(server, client);
        EXPECT_EQ(Reports(server), (std::vector<int>{3, 6}));

        // Growing to 12 rebuilds once.
        const int countEvents = UiEvents(server, QuorvelConnection::UI_PARAM_COUNT);
        control.paramCount = 12;
        host.Context().FireTimers();
        host.Context().FireTimers();
        EXPECT_EQ(client.GetNumParams(), 9);
        Sync(server, client);
        EXPECT_EQ(UiEvents(server, QuorvelConnection::UI_PARAM_COUNT), countEvents + 1);
        control.paramCount = 10;

        // The server's request becomes an edit the host sees.
        ASSERT_TRUE(server.Send(server.Clients().back(), ParamRequest{3, 0.25f, 0}));
        EXPECT_TRUE(ClientTests::WaitUntil([&] {
            host.Context().FireTimers();
            return host.Handler().CountOf("performEdit 112 0.250") == 1;
        }));
        EXPECT_EQ(control.CountOf("Foo Controller setParamNormalized 112 0.250"), 1);
        client.TouchParam(3, true);
        client.TouchParam(3, false);
        EXPECT_EQ(host.Handler().CountOf("beginEdit 112"), 1);
        EXPECT_EQ(host.Handler().CountOf("endEdit 112"), 1);

        instance.Close();
        EXPECT_EQ(host.Context().TimerCount(), 0);
    });
}

TEST_F(Vst3Wrapper, SingleObjectKeepsProcessorAndControllerStatesApart)
{
    control.singleObject = true;
    RunWithInstance([&](FakeServer& server, Vst3Host& host, Vst3Instance& instance) {
        ASSERT_TRUE(instance.SingleObject());
        EXPECT_TRUE(IsWrapper(instance.Controller()));
        const auto processor = instance.SaveProcessor();
        const auto controller = instance.SaveController();
        const std::string p(processor.begin(), processor.end());
        const std::string c(controller.begin(), controller.end());
        EXPECT_EQ(p.rfind("processor ", 0), 0u) << p;
        EXPECT_EQ(c.rfind("controller ", 0), 0u) << c;
        control.Clear();
        EXPECT_EQ(instance.RestoreController(controller), kResultOk);
        EXPECT_EQ(instance.RestoreProcessor(processor), kResultOk);
        EXPECT_EQ(control.CountOf("Foo controller setState " + c), 1);
        EXPECT_EQ(control.CountOf("Foo processor setState " + p), 1);
        EXPECT_EQ(control.CountOf("Foo setComponentState " + p), 1);
    });
}

// The editor, with the preferences in the temporary home.
class Vst3WrapperView : public Vst3Wrapper {
protected:
    void SetUp() override
    {
        content->SetWindow(&window);
        window.SetTitle("Editor");
        window.Show();
    }
    void TearDown() override { content->SetWindow(nullptr); }

    Platform::NativeWindow window{{0, 0, 400, 300}};
    std::unique_ptr<Platform::UiView> content = std::make_unique<Platform::UiView>();
};

TEST_F(Vst3WrapperView, AutoFocusOffGivesTheRealView)
{
    RunWithInstance(
        [&](FakeServer& server, Vst3Host& host, Vst3Instance& instance) {
            Quorvel::Client& client = ClientOf(instance.Controller());
            IPlugView* view = instance.OpenView(content.get(), kPlatformTypeNSView);
            ASSERT_NE(view, nullptr);
            void* extra = nullptr;
            EXPECT_EQ(view->queryInterface(Vst3TestModule::kViewExtraIid.bytes, &extra), kResultOk) << "the real view";
            static_cast<FUnknown*>(extra)->release();
            Sync(server, client);
            EXPECT_EQ(UiEvents(server, QuorvelConnection::UI_AUTO_FOCUS), 0);
        },
        [] { Preferences::Write(AUTOFOCUS_KEY, 0); });
}

TEST_F(Vst3WrapperView, AutoFocusAsksAtCreationAndAtAttachToOurViewsAndX11Windows)
{
    RunWithInstance([&](FakeServer& server, Vst3Host& host, Vst3Instance& instance) {
        Quorvel::Client& client = ClientOf(instance.Controller());
        ASSERT_TRUE(ClientTests::WaitUntil([&] { return !server.Clients().empty(); }));
        const auto focus = [&] {
            Sync(server, client);
            return UiEvents(server, QuorvelConnection::UI_AUTO_FOCUS);
        };
        const struct {
            void* parent;
            const char* type;
            int requests;
        } cases[] = {
            {content.get(), kPlatformTypeNSView, 2},
            {content.get(), kPlatformTypeHWND, 1},
            // An X11 window id gets the helper too (this one is no window: no watch).
            {content.get(), kPlatformTypeX11EmbedWindowID, 2},
        };
        for (const auto& c : cases) {
            const int before = focus();
            IPlugView* view = instance.OpenView(c.parent, c.type);
            ASSERT_NE(view, nullptr);
            EXPECT_EQ(focus() - before, c.requests) << c.type;
            void* extra = nullptr;
            EXPECT_EQ(view->queryInterface(Vst3TestModule::kViewExtraIid.bytes, &extra), kNoInterface);
            EXPECT_EQ(extra, nullptr);
            // Focus in asks, focus out only passes on.
            const int beforeFocus = focus();
            view->onFocus(false);
            EXPECT_EQ(focus() - beforeFocus, 0);
            view->onFocus(true);
            EXPECT_EQ(focus() - beforeFocus, 1);
            EXPECT_EQ(control.CountOf("Foo Controller view onFocus 1"), 1);
            control.Clear();
            instance.CloseView();
        }
        // Each time the window becomes key while an editor of ours is in it.
        instance.OpenView(content.get(), kPlatformTypeNSView);
        const int before = focus();
        window.ResignKey();
        window.BecomeKey();
        EXPECT_EQ(focus() - before, 1);
        instance.CloseView();
        const int closed = focus();
        window.ResignKey();
        window.BecomeKey();
        EXPECT_EQ(focus() - closed, 0) << "removed: the helper is silent";
    });
}

TEST_F(Vst3WrapperView, WindowEventsAfterTheControllerIsGoneCallNothing)
{
    RunInChild([&] {
        FakeServer server;
        Vst3Host host;
        ASSERT_TRUE(host.Load(wrapped.Wrapper()));
        auto instance = std::make_unique<Vst3Instance>(host);
        ASSERT_TRUE(instance->Open(kProcessor));
        ASSERT_TRUE(ClientTests::WaitUntil([&] { return !server.Clients().empty(); }));
        IPlugView* view = instance->Controller()->createView("editor");
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->attached(content.get(), kPlatformTypeNSView), kResultOk);
        instance.reset();  // terminated and released by the host; the window stays
        EXPECT_TRUE(ClientTests::WaitUntil([&] { return server.Clients().empty(); })) << "the client is gone";
        // Neither reaches a freed connection or controller (the sanitizer build would stop).
        window.ResignKey();
        window.BecomeKey();
        view->onFocus(true);
        EXPECT_EQ(control.CountOf("Foo Controller view onFocus 1"), 1);
        EXPECT_EQ(control.CountOf("Foo Controller destroyed"), 0) << "the view holds it";
        view->removed();
        view->release();
        EXPECT_EQ(control.CountOf("Foo Controller destroyed"), 1);
        EXPECT_EQ(control.viewsAlive, 0);
    });
}

TEST_F(Vst3WrapperView, WindowTitleNamesTheInstanceButNotTheMaps)
{
    RunWithInstance([&](FakeServer& server, Vst3Host& host, Vst3Instance& instance) {
        Quorvel::Client& client = ClientOf(instance.Controller());
        ASSERT_TRUE(ClientTests::WaitUntil([&] { return !server.Clients().empty(); }));
        ASSERT_NE(instance.OpenView(content.get(), kPlatformTypeNSView), nullptr);
        window.SetTitle("Lead Delay");
        window.Update();
        char name[256];
        client.GetInstanceName(name);
        EXPECT_STREQ(name, "Lead Delay");
        client.GetSaveName(name);
        EXPECT_STREQ(name, "Foo") << "the maps keep their file";
        client.GetName(name);
        EXPECT_STREQ(name, "Foo");
        Sync(server, client);
        EXPECT_GE(UiEvents(server, QuorvelConnection::UI_INSTANCE_NAME), 1);
    });
}

// The editor's watch renames the instance on a thread of its own while the connection
// reads the name: each read is a whole name the watch gave (a short one and one too long
// to sit inside the text object).
TEST_F(Vst3Wrapper, ANameGivenOnTheWatchsThreadIsReadWhole)
{
    RunWithInstance([&](FakeServer& server, Vst3Host& host, Vst3Instance& instance) {
        Quorvel::Client& client = ClientOf(instance.Controller());
        const std::string names[2] = {"Lead", "The second verse's rhythm guitar, doubled"};
        const std::set<std::string> seen = Testing::NamesReadWhileRenamed(
            names, [&](const char* name) { client.SaveInstanceName(name); },
            [&](std::set<std::string>& found) {
                char name[256];
                client.GetInstanceName(name);
                found.insert(name);
            });
        EXPECT_EQ(seen, std::set<std::string>(names, names + 2));
    });
}

TEST_F(Vst3WrapperView, WithoutARunLoopInTheContextItsOwnThreadServesTheServer)
{
    RunInChild([&] {
        FakeServer server;
        Vst3Host host;
        ASSERT_TRUE(host.Load(wrapped.Wrapper()));
        IEditController* controller = host.Create<IEditController>(kController);
        ASSERT_NE(controller, nullptr);
        ASSERT_EQ(controller->initialize(nullptr), kResultOk);  // a context without a run loop
        ASSERT_EQ(controller->setComponentHandler(&host.Handler()), kResultOk);
        Quorvel::Client& client = ClientOf(controller);
        EXPECT_EQ(client.GetNumParams(), 7);

        // No timer anywhere, no editor: the server's requests still become edits.
        ASSERT_TRUE(ClientTests::WaitUntil([&] { return !server.Clients().empty(); }));
        ASSERT_TRUE(server.Send(server.Clients().back(), ParamRequest{3, 0.25f, 0}));
        EXPECT_TRUE(ClientTests::WaitUntil([&] { return host.Handler().CountOf("performEdit 112 0.250") == 1; }));
        EXPECT_EQ(control.CountOf("Foo Controller setParamNormalized 112 0.250"), 1);

        // Relative steps (128 + step) are no values: neither side sees one, the next
        // absolute request still goes through.
        for (const float step : {129.0f, 127.0f + 128.0f, 256.0f})
            ASSERT_TRUE(server.Send(server.Clients().back(), ParamRequest{3, step, 0}));
        ASSERT_TRUE(server.Send(server.Clients().back(), ParamRequest{3, 0.75f, 0}));
        EXPECT_TRUE(ClientTests::WaitUntil([&] { return host.Handler().CountOf("performEdit 112 0.750") == 1; }));
        EXPECT_EQ(control.CountOf("Foo Controller setParamNormalized 112 0.750"), 1);
        client.SetParamValue(3, 130.0f);
        client.SetParamValue(3, -1.0f);
        const auto starting = [](const std::vector<std::string>& calls, const std::string& text) {
            return std::count_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(text, 0) == 0; });
        };
        EXPECT_EQ(starting(host.Handler().Calls(), "performEdit"), 2) << "only the two values";
        EXPECT_EQ(starting(control.Calls(), "Foo Controller setParamNormalized"), 2);

        // The real controller announces a longer list; an editor's frame adds no timer.
        control.paramCount = 12;
        control.handler->restartComponent(0);
        EXPECT_EQ(client.GetNumParams(), 9);
        struct Frame final : IPlugFrame {
            FUnknown* loop;
            explicit Frame(FUnknown* loop) : loop(loop) {}
            tresult queryInterface(const TUID iid, void** obj) override { return loop->queryInterface(iid, obj); }
            uint32 addRef() override { return 2; }
            uint32 release() override { return 1; }
            tresult resizeView(IPlugView*, ViewRect*) override { return kResultOk; }
        } frame(&host.Context());
        IPlugView* view = controller->createView("editor");
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->setFrame(&frame), kResultOk);
        EXPECT_EQ(control.CountOf("Foo Controller view setFrame"), 1);
        EXPECT_EQ(host.Context().TimerCount(), 0);
        control.paramCount = 10;
        view->release();
        controller->setComponentHandler(nullptr);
        controller->terminate();
        EXPECT_TRUE(ClientTests::WaitUntil([&] { return server.Clients().empty(); }));
        controller->release();
    });
}
