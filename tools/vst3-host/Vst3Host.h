#pragma once
// A VST3 host for tests: loads a module bundle (its Linux library, ModuleEntry and the
// factory), lists and creates classes, and plays the host's side for plug-in instances:
// the host context with the run loop Linux hosts offer, the component handler that
// records every call, the link between processor and controller, parameters, states
// and an editor view.
//
// Thread contract: one thread drives a host and its instances; the run loop's timers
// fire on that thread, when the test calls FireTimers or the program runs its loop.
#include "platform/hosts/vst3/IConnectionPoint.h"
#include "platform/hosts/vst3/IEditController.h"
#include "platform/hosts/vst3/IPlugView.h"
#include "platform/hosts/vst3/IPluginFactory.h"
#include "platform/hosts/vst3/IRunLoop.h"
#include "platform/hosts/vst3/ModuleBundle.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Platform {
class Bundle;
}

namespace Vst3Hosting {

using namespace Steinberg;

// The host context: it offers the run loop. Timers fire on FireTimers, or also on the
// calling thread's platform run loop once Automatic is set.
class HostContext final : public Linux::IRunLoop {
public:
    HostContext() = default;
    ~HostContext();
    tresult queryInterface(const TUID iid, void** obj) override;
    uint32 addRef() override { return 2; }
    uint32 release() override { return 1; }
    tresult registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) override;
    tresult unregisterEventHandler(Linux::IEventHandler* handler) override;
    tresult registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) override;
    tresult unregisterTimer(Linux::ITimerHandler* handler) override;

    // Fires every registered timer once; how many fired.
    int FireTimers();
    int TimerCount() const { return int(m_Timers.size()); }
    void SetAutomatic(bool on) { m_Automatic = on; }

private:
    struct Timer {
        Linux::ITimerHandler* handler;
        int source;
    };
    std::vector<Timer> m_Timers;
    bool m_Automatic = false;
};

// The host's component handler: records "beginEdit <id>", "performEdit <id> <value>" (three
// decimals), "endEdit <id>" and "restartComponent <flags>", and answers kResultOk.
class RecordingHandler final : public Vst::IComponentHandler {
public:
    tresult queryInterface(const TUID iid, void** obj) override;
    uint32 addRef() override { return 2; }
    uint32 release() override { return 1; }
    tresult beginEdit(Vst::ParamID id) override;
    tresult performEdit(Vst::ParamID id, Vst::ParamValue value) override;
    tresult endEdit(Vst::ParamID id) override;
    tresult restartComponent(int32 flags) override;

    std::vector<std::string> Calls();
    int CountOf(const std::string& call);
    void Clear();

private:
    void Record(const std::string& call);
    std::mutex m_Lock;
    std::vector<std::string> m_Calls;
};

struct ClassEntry {
    std::string cid;  // 16 bytes
    std::string category;
    std::string name;
    std::string subCategories;  // empty without IPluginFactory2
};

class Vst3Host {
public:
    Vst3Host();
    // Releases the factory and leaves the module (ModuleExit); the library stays loaded.
    ~Vst3Host();
    Vst3Host(const Vst3Host&) = delete;
    Vst3Host& operator=(const Vst3Host&) = delete;

    // Loads the bundle, calls ModuleEntry and GetPluginFactory; false with Error() set
    // when any step fails.
    bool Load(const std::string& bundlePath);
    void Unload();
    // Hosts a factory of code linked into this program (no module to enter or leave); the
    // host takes the caller's reference. False for null.
    bool Adopt(IPluginFactory* factory);
    const std::string& Error() const { return m_Error; }
    IPluginFactory* Factory() const { return m_Factory; }
    // The factory's further interfaces, queried now; null when absent. Owned by the host.
    IPluginFactory2* Factory2();
    IPluginFactory3* Factory3();

    std::vector<ClassEntry> Classes();
    // A new object of the class as interface T (one reference for the caller), or null.
    template <class T>
    T* Create(const std::string& cid)
    {
        void* obj = nullptr;
        if (m_Factory == nullptr || m_Factory->createInstance(cid.data(), T::iid.bytes, &obj) != kResultOk)
            return nullptr;
        return static_cast<T*>(obj);
    }
    // setHostContext with the host's context; kNotImplemented without IPluginFactory3.
    tresult SetHostContext();

    HostContext& Context() { return m_Context; }
    RecordingHandler& Handler() { return m_Handler; }

private:
    std::unique_ptr<Platform::Bundle> m_Module;
    IPluginFactory* m_Factory = nullptr;
    IPluginFactory2* m_Factory2 = nullptr;
    IPluginFactory3* m_Factory3 = nullptr;
    HostContext m_Context;
    RecordingHandler m_Handler;
    std::string m_Error;
};

// One plug-in instance as a host keeps it: the component and its controller (the same
// object for a single-object plug-in, a second class otherwise), initialized, linked and
// given the host's handler.
class Vst3Instance {
public:
    explicit Vst3Instance(Vst3Host& host) : m_Host(host) {}
    // Terminates and releases everything.
    ~Vst3Instance();
    Vst3Instance(const Vst3Instance&) = delete;
    Vst3Instance& operator=(const Vst3Instance&) = delete;

    // Creates the class as a component, finds or creates its controller, initializes
    // both, links them, sets the handler and hands the controller the processor's state.
    bool Open(const std::string& cid);
    void Close();

    Vst::IComponent* Component() const { return m_Component; }
    Vst::IEditController* Controller() const { return m_Controller; }
    bool SingleObject() const { return m_Single; }

    // The state as bytes, from getState of one side; setState / setComponentState from bytes.
    std::vector<uint8> SaveProcessor();
    std::vector<uint8> SaveController();
    tresult RestoreProcessor(const std::vector<uint8>& bytes);
    tresult RestoreController(const std::vector<uint8>& bytes);

    // The editor: createView("editor"), attached to parent with the platform type.
    IPlugView* OpenView(void* parent, const char* type);
    void CloseView();

private:
    Vst3Host& m_Host;
    Vst::IComponent* m_Component = nullptr;
    Vst::IEditController* m_Controller = nullptr;
    bool m_Single = false;
    Vst::IConnectionPoint* m_ComponentPoint = nullptr;
    Vst::IConnectionPoint* m_ControllerPoint = nullptr;
    IPlugView* m_View = nullptr;
};

} // namespace Vst3Hosting
