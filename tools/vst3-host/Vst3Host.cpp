/*
 * Loads a plug-in module or adopts a linked-in factory, then plays the host towards the objects
 * that factory makes. Control runs from Load or Adopt through Create to Vst3Instance::Open, which
 * wires up component and controller; Close and Unload take this apart again. The context and the
 * handler are members of Vst3Host that plug-ins receive as plain pointers, and their reference
 * counts are fixed. An instance therefore has to be closed before its host is unloaded or
 * destroyed. Pointers passed to ReleaseInterface are expected to be null afterwards, and repeated
 * Close and Unload calls rely on that.
 */
#include "Vst3Host.h"

#include "platform/core/Bundle.h"
#include "platform/core/RunLoop.h"
#include "platform/hosts/vst3/ModuleBundle.h"
#include "platform/hosts/vst3/MemoryStream.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>

namespace Vst3Hosting {

namespace {

using ModuleEntryProc = bool (*)(void*);
using ModuleExitProc = bool (*)();

} // namespace

HostContext::~HostContext()
{
    for (const Timer& timer : m_Timers)
        if (timer.source != 0)
            Platform::RunLoop::Current().RemoveSource(timer.source);
}

tresult HostContext::queryInterface(const TUID iid, void** obj)
{
    if (FUnknown::iid.Matches(iid) || Linux::IRunLoop::iid.Matches(iid)) {
        *obj = static_cast<Linux::IRunLoop*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

tresult HostContext::registerEventHandler(Linux::IEventHandler*, Linux::FileDescriptor)
{
    return kNotImplemented;
}

tresult HostContext::unregisterEventHandler(Linux::IEventHandler*)
{
    return kNotImplemented;
}

tresult HostContext::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
    if (handler == nullptr || milliseconds == 0)
        return kInvalidArgument;
    int source = 0;
    // Without automatic mode the source stays 0 and only FireTimers reaches the handler. Switching
    // the mode later does not change timers already registered.
    if (m_Automatic)
        source = Platform::RunLoop::Current().AddTimer(int(milliseconds), int(milliseconds),
                                                       [handler] { handler->onTimer(); });
    // The callback captures a bare pointer, so this reference keeps the handler alive until
    // unregisterTimer gives it back.
    handler->addRef();
    m_Timers.push_back({handler, source});
    return kResultOk;
}

tresult HostContext::unregisterTimer(Linux::ITimerHandler* handler)
{
    const auto found = std::find_if(m_Timers.begin(), m_Timers.end(), [&](const Timer& t) { return t.handler == handler; });
    if (found == m_Timers.end())
        return kInvalidArgument;
    if (found->source != 0)
        Platform::RunLoop::Current().RemoveSource(found->source);
    // Erase comes before release: release may destroy the handler, and the list must not name it
    // by then. One call removes one entry, so a handler registered twice needs two.
    m_Timers.erase(found);
    handler->release();
    return kResultOk;
}

int HostContext::FireTimers()
{
    // A timer may unregister itself or another while firing.
    const std::vector<Timer> timers = m_Timers;
    int fired = 0;
    // Walks the copy but checks the live list before each call: if A unregisters B, B is skipped
    // and the result is 1. Timers added meanwhile wait for the next round.
    for (const Timer& timer : timers) {
        const bool still = std::any_of(m_Timers.begin(), m_Timers.end(),
                                       [&](const Timer& t) { return t.handler == timer.handler; });
        if (still) {
            timer.handler->onTimer();
            ++fired;
        }
    }
    return fired;
}

tresult RecordingHandler::queryInterface(const TUID iid, void** obj)
{
    if (FUnknown::iid.Matches(iid) || Vst::IComponentHandler::iid.Matches(iid)) {
        *obj = static_cast<Vst::IComponentHandler*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

tresult RecordingHandler::beginEdit(Vst::ParamID id)
{
    Record("beginEdit " + std::to_string(id));
    return kResultOk;
}

tresult RecordingHandler::performEdit(Vst::ParamID id, Vst::ParamValue value)
{
    char text[64];
    // Id 3 at 0.5 gives "performEdit 3 0.500". CountOf compares this exact text, so a value of
    // 0.50004 counts as the same edit.
    std::snprintf(text, sizeof text, "performEdit %u %.3f", unsigned(id), value);
    Record(text);
    return kResultOk;
}

tresult RecordingHandler::endEdit(Vst::ParamID id)
{
    Record("endEdit " + std::to_string(id));
    return kResultOk;
}

tresult RecordingHandler::restartComponent(int32 flags)
{
    Record("restartComponent " + std::to_string(flags));
    return kResultOk;
}

std::vector<std::string> RecordingHandler::Calls()
{
    std::lock_guard<std::mutex> hold(m_Lock);
    return m_Calls;
}

int RecordingHandler::CountOf(const std::string& call)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    return int(std::count(m_Calls.begin(), m_Calls.end(), call));
}

void RecordingHandler::Clear()
{
    std::lock_guard<std::mutex> hold(m_Lock);
    m_Calls.clear();
}

void RecordingHandler::Record(const std::string& call)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    m_Calls.push_back(call);
}

Vst3Host::Vst3Host() = default;

Vst3Host::~Vst3Host()
{
    Unload();
}

bool Vst3Host::Load(const std::string& bundlePath)
{
    Unload();
    const std::string library = ModuleLibrary(bundlePath);
    m_Module = Platform::Bundle::Load(library);
    if (!m_Module) {
        m_Error = "cannot load " + library + ": " + Platform::Bundle::LastError();
        return false;
    }
    const auto entry = reinterpret_cast<ModuleEntryProc>(m_Module->GetFunction("ModuleEntry"));
    const auto getFactory = reinterpret_cast<GetFactoryProc>(m_Module->GetFunction("GetPluginFactory"));
    if (getFactory == nullptr) {
        m_Error = "no GetPluginFactory in " + library;
        m_Module.reset();
        return false;
    }
    // The module's own handle, as the format passes it on this platform.
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
    // RTLD_NOLOAD yields a handle only if the library is already loaded, and adds a reference that
    // dlclose returns after the call. ModuleEntry is optional: a module without it counts as
    // entered.
    const bool entered = entry == nullptr || entry(handle);
    if (handle != nullptr)
        dlclose(handle);
    if (!entered) {
        m_Error = "ModuleEntry failed";
        // This is a reset rather than Unload, since ModuleExit must not follow an entry that
        // failed.
        m_Module.reset();
        return false;
    }
    m_Factory = getFactory();
    if (m_Factory == nullptr) {
        m_Error = "GetPluginFactory gave nothing";
        // The module has been entered by now, so it leaves through Unload, which calls ModuleExit.
        Unload();
        return false;
    }
    return true;
}

// With m_Module left empty, a later Unload releases the factory and calls no ModuleExit.
bool Vst3Host::Adopt(IPluginFactory* factory)
{
    Unload();
    m_Factory = factory;
    if (m_Factory == nullptr)
        m_Error = "no factory";
    return m_Factory != nullptr;
}

// A loaded factory's code lives in the module, so its interfaces go before ModuleExit.
void Vst3Host::Unload()
{
    ReleaseInterface(m_Factory3);
    ReleaseInterface(m_Factory2);
    ReleaseInterface(m_Factory);
    if (m_Module) {
        if (const auto exitProc = reinterpret_cast<ModuleExitProc>(m_Module->GetFunction("ModuleExit")))
            exitProc();
        Platform::Bundle::KeepLoaded(std::move(m_Module));
    }
}

IPluginFactory2* Vst3Host::Factory2()
{
    if (m_Factory2 == nullptr)
        m_Factory2 = QueryInterface<IPluginFactory2>(m_Factory);
    return m_Factory2;
}

IPluginFactory3* Vst3Host::Factory3()
{
    if (m_Factory3 == nullptr)
        m_Factory3 = QueryInterface<IPluginFactory3>(m_Factory);
    return m_Factory3;
}

std::vector<ClassEntry> Vst3Host::Classes()
{
    std::vector<ClassEntry> classes;
    if (m_Factory == nullptr)
        return classes;
    IPluginFactory2* factory2 = Factory2();
    for (int32 i = 0; i < m_Factory->countClasses(); ++i) {
        PClassInfo info{};
        // A class that cannot be read is skipped, so a position in the result may differ from the
        // factory's index.
        if (m_Factory->getClassInfo(i, &info) != kResultOk)
            continue;
        // The class id is 16 raw bytes that may contain zeros, so it is copied whole; the text
        // fields stop at their terminator or, when full, at their size.
        ClassEntry entry{std::string(info.cid, sizeof info.cid), std::string(info.category, strnlen(info.category, sizeof info.category)),
                         std::string(info.name, strnlen(info.name, sizeof info.name)), {}};
        PClassInfo2 info2{};
        if (factory2 != nullptr && factory2->getClassInfo2(i, &info2) == kResultOk)
            entry.subCategories.assign(info2.subCategories, strnlen(info2.subCategories, sizeof info2.subCategories));
        classes.push_back(entry);
    }
    return classes;
}

tresult Vst3Host::SetHostContext()
{
    IPluginFactory3* factory3 = Factory3();
    return factory3 == nullptr ? kNotImplemented : factory3->setHostContext(&m_Context);
}

Vst3Instance::~Vst3Instance()
{
    Close();
}

bool Vst3Instance::Open(const std::string& cid)
{
    Close();
    m_Component = m_Host.Create<Vst::IComponent>(cid);
    if (m_Component == nullptr || m_Component->initialize(&m_Host.Context()) != kResultOk)
        return false;
    // A component that also answers IEditController is the whole plug-in: both pointers then name
    // one object, with a reference each.
    m_Controller = QueryInterface<Vst::IEditController>(m_Component);
    m_Single = m_Controller != nullptr;
    if (!m_Single) {
        TUID controllerId{};
        if (m_Component->getControllerClassId(controllerId) == kResultOk) {
            m_Controller = m_Host.Create<Vst::IEditController>(std::string(controllerId, sizeof controllerId));
            // A controller that fails to initialize is dropped, and Open goes on to succeed as
            // with a processor alone.
            if (m_Controller != nullptr && m_Controller->initialize(&m_Host.Context()) != kResultOk)
                ReleaseInterface(m_Controller);
        }
    }
    if (m_Controller == nullptr)
        return true;  // a processor alone
    if (!m_Single) {
        m_ComponentPoint = QueryInterface<Vst::IConnectionPoint>(m_Component);
        m_ControllerPoint = QueryInterface<Vst::IConnectionPoint>(m_Controller);
        if (m_ComponentPoint != nullptr && m_ControllerPoint != nullptr) {
            m_ComponentPoint->connect(m_ControllerPoint);
            m_ControllerPoint->connect(m_ComponentPoint);
        }
    }
    m_Controller->setComponentHandler(&m_Host.Handler());
    // A separate controller may not know the processor's values until this copy, so skipping it
    // could leave the two showing different parameters.
    const std::vector<uint8> state = SaveProcessor();
    MemoryStream* stream = MemoryStream::Create(state);
    m_Controller->setComponentState(stream);
    stream->release();
    return true;
}

// The view goes first, since it came from the controller, then the link, the handler, the
// controller and last the component.
void Vst3Instance::Close()
{
    CloseView();
    if (m_ComponentPoint != nullptr && m_ControllerPoint != nullptr) {
        m_ComponentPoint->disconnect(m_ControllerPoint);
        m_ControllerPoint->disconnect(m_ComponentPoint);
    }
    ReleaseInterface(m_ComponentPoint);
    ReleaseInterface(m_ControllerPoint);
    if (m_Controller != nullptr) {
        m_Controller->setComponentHandler(nullptr);
        // In a single object the component's terminate below ends both roles; calling it here too
        // would terminate the object twice.
        if (!m_Single)
            m_Controller->terminate();
    }
    ReleaseInterface(m_Controller);
    if (m_Component != nullptr)
        m_Component->terminate();
    ReleaseInterface(m_Component);
    m_Single = false;
}

std::vector<uint8> Vst3Instance::SaveProcessor()
{
    MemoryStream* stream = MemoryStream::Create();
    if (m_Component != nullptr)
        m_Component->getState(stream);
    // The bytes are copied out before release, which may destroy the stream. Without a component
    // nothing has been written to it.
    std::vector<uint8> bytes = stream->Bytes();
    stream->release();
    return bytes;
}

std::vector<uint8> Vst3Instance::SaveController()
{
    MemoryStream* stream = MemoryStream::Create();
    if (m_Controller != nullptr)
        m_Controller->getState(stream);
    std::vector<uint8> bytes = stream->Bytes();
    stream->release();
    return bytes;
}

tresult Vst3Instance::RestoreProcessor(const std::vector<uint8>& bytes)
{
    if (m_Component == nullptr)
        return kNotInitialized;
    MemoryStream* stream = MemoryStream::Create(bytes);
    tresult result = m_Component->setState(stream);
    if (result == kResultOk && m_Controller != nullptr) {
        // setState has moved the read position, so without the rewind the controller would start
        // reading where the processor stopped. The controller follows only when the processor
        // accepted the bytes, and its own result is not returned.
        stream->Rewind();
        m_Controller->setComponentState(stream);
    }
    stream->release();
    return result;
}

tresult Vst3Instance::RestoreController(const std::vector<uint8>& bytes)
{
    if (m_Controller == nullptr)
        return kNotInitialized;
    MemoryStream* stream = MemoryStream::Create(bytes);
    const tresult result = m_Controller->setState(stream);
    stream->release();
    return result;
}

IPlugView* Vst3Instance::OpenView(void* parent, const char* type)
{
    CloseView();
    if (m_Controller == nullptr)
        return nullptr;
    m_View = m_Controller->createView("editor");
    // A view that refused the parent was never attached, so it is released without removed(). On
    // success the instance keeps the reference until CloseView, so the caller must not release it.
    if (m_View != nullptr && m_View->attached(parent, type) != kResultOk) {
        ReleaseInterface(m_View);
        return nullptr;
    }
    return m_View;
}

void Vst3Instance::CloseView()
{
    if (m_View != nullptr)
        m_View->removed();
    ReleaseInterface(m_View);
}

} // namespace Vst3Hosting
