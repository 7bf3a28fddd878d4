#include "VST3/WrapperEditController.h"

#include "SDK/ClientLib/ClientConnector.h"
#include "SDK/include/Connection.h"
#include "VST3/WrapperModule.h"
#include "VST3/WrapperPlugView.h"
#include "VST3/WrapperPluginFactory.h"
#include "common/NeverWrap.h"
#include "common/Preferences.h"
#include "platform/hosts/vst3/IPlugView.h"
#include "platform/hosts/vst3/Utf16.h"
#include "vst/ConnectionThread.h"

#include <cstring>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

constexpr std::size_t kNameBuffer = 1024;
constexpr std::size_t kSaveNameBuffer = 256;
constexpr int kTimerMs = 1;

void CopyOut(const std::string& text, char* buffer, std::size_t size)
{
    if (buffer == nullptr)
        return;
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

// Plug-ins whose own editor must reach the host unwrapped.
bool KeepsOwnView(const std::string& name)
{
    return name == "Groove Agent One VST3" || name == "LoopMash";
}

} // namespace

WrapperEditController::WrapperEditController(FUnknown* real, const char* name, const char* vendor, const char* type,
                                             const char* classId)
    : m_Real(real), m_Name(name ? name : ""), m_Type(type ? type : ""), m_Vendor(vendor ? vendor : "")
{
    m_Timer.owner = this;
    static_assert(sizeof(_QuorvelGUID) == 16);
    _QuorvelGUID raw{};
    std::memcpy(&raw, classId, 16);
    m_GUID = Quorvel::GUID(raw);

    m_RealBase = QueryInterface<IPluginBase>(m_Real);
    m_RealComponent = QueryInterface<IComponent>(m_Real);
    m_RealController = QueryInterface<IEditController>(m_Real);

    // A separate controller class then carries the plug-in's own name.
    const auto controller = m_Name.find(" Controller");
    if (controller != std::string::npos)
        m_Name.erase(controller, std::strlen(" Controller"));
    if (m_Name == "Groove Agent One VST3" || m_Name == "LoopMash" || m_Name == "LoopMash_x64")
        m_Type = "Instrument";
    if (m_Type.empty())
        m_Type = "VST3";
    m_InstanceName = m_Name;
}

WrapperEditController::~WrapperEditController()
{
    Disconnect();
    ReleaseInterface(m_RealBase);
    ReleaseInterface(m_RealComponent);
    ReleaseInterface(m_Real);
    ReleaseInterface(m_RealController);
    ReleaseInterface(m_HostHandler);
}

tresult WrapperEditController::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    void* found = nullptr;
    if (FUnknown::iid.Matches(iid))
        found = static_cast<IEditController*>(this);
    else if (IComponentHandler::iid.Matches(iid))
        found = static_cast<IComponentHandler*>(this);
    else if (IEditController::iid.Matches(iid) && m_RealController != nullptr)
        found = static_cast<IEditController*>(this);
    else if ((IPluginBase::iid.Matches(iid) && m_RealBase != nullptr) ||
             (IComponent::iid.Matches(iid) && m_RealComponent != nullptr))
        found = static_cast<IComponent*>(this);
    if (found == nullptr)
        return m_Real->queryInterface(iid, obj);  // the host then holds the real interface
    addRef();
    *obj = found;
    return kResultOk;
}

uint32 WrapperEditController::addRef()
{
    return ++m_RefCount;
}

uint32 WrapperEditController::release()
{
    const uint32 count = --m_RefCount;
    if (count == 0)
        delete this;
    return count;
}

tresult WrapperEditController::initialize(FUnknown* context)
{
    const tresult result = m_RealBase != nullptr ? m_RealBase->initialize(context) : kResultOk;
    if (result != kResultOk)
        return result;
    if (m_RealController == nullptr)
        m_RealController = QueryInterface<IEditController>(m_Real);
    if (m_RealController == nullptr || m_Connection != nullptr)
        return result;
    UpdateParameterList();
    Connect(context);
    return result;
}

tresult WrapperEditController::terminate()
{
    Disconnect();
    return m_RealBase != nullptr ? m_RealBase->terminate() : kResultOk;
}

void WrapperEditController::Connect(FUnknown* context)
{
    if (auto* loop = QueryInterface<Linux::IRunLoop>(context)) {
        if (loop->registerTimer(&m_Timer, kTimerMs) == kResultOk) {
            m_HostRunLoop = loop;
            MakeConnection();
            return;
        }
        loop->release();
    }
    // No run loop offered (most hosts offer one only through an open editor's frame, if
    // at all): the connection lives on the wrappers' own thread, which updates it.
    ConnectionThread& thread = ConnectionThread::Get();
    thread.Run([this] { MakeConnection(); });
    thread.Add(m_Connection);
    m_OnThread = true;
}

void WrapperEditController::MakeConnection()
{
    m_Connection = Quorvel::Connect(this, nullptr);
    if (ShouldWrapVST3(WrapperModule::TargetPath()))
        m_Connection->Initialize();
}

void WrapperEditController::Disconnect()
{
    if (m_HostRunLoop != nullptr) {
        m_HostRunLoop->unregisterTimer(&m_Timer);
        ReleaseInterface(m_HostRunLoop);
    }
    if (m_Connection == nullptr)
        return;
    if (m_OnThread) {
        // The thread reaches the real controller through this object: its updates end
        // before the controller goes.
        ConnectionThread& thread = ConnectionThread::Get();
        thread.Remove(m_Connection);
        thread.Run([this] { Quorvel::Disconnect(m_Connection); });
    } else {
        Quorvel::Disconnect(m_Connection);
    }
    m_Connection = nullptr;
    m_OnThread = false;
}

tresult WrapperEditController::TimerHandler::queryInterface(const TUID iid, void** obj)
{
    if (FUnknown::iid.Matches(iid) || Linux::ITimerHandler::iid.Matches(iid)) {
        *obj = static_cast<Linux::ITimerHandler*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

void WrapperEditController::timerProc(WrapperEditController* self)
{
    self->UpdateParameterList();
    if (self->m_Connection != nullptr)
        self->m_Connection->Update();
}

void WrapperEditController::UpdateParameterList()
{
    if (m_RealController == nullptr)
        return;
    const int32 count = m_RealController->getParameterCount();
    if (int32(m_ParamIds.size()) + m_LeftOut == count)
        return;
    m_ParamIds.clear();
    m_ParamIndexes.clear();
    m_LeftOut = 0;
    for (int32 i = 0; i < count; ++i) {
        ParameterInfo info{};
        if (m_RealController->getParameterInfo(i, info) == kResultOk && (info.flags & ParameterInfo::kCanAutomate) &&
            !(info.flags & ParameterInfo::kIsReadOnly)) {
            m_ParamIds.push_back(info.id);
            m_ParamIndexes.push_back(i);
        } else {
            ++m_LeftOut;
        }
    }
    if (m_Connection != nullptr)
        m_Connection->ParamCountChanged();
}

int WrapperEditController::GetParamIndex(ParamID id) const
{
    for (std::size_t i = 0; i < m_ParamIds.size(); ++i)
        if (m_ParamIds[i] == id)
            return int(i);
    return -1;
}

// Component side: to the real component.

tresult WrapperEditController::getControllerClassId(TUID classId)
{
    if (m_RealComponent == nullptr)
        return kNotImplemented;
    const tresult result = m_RealComponent->getControllerClassId(classId);
    // The host creates the controller through this factory, under the id it shows.
    if (result == kResultOk && !WrapperPluginFactory::IsExcluded(classId))
        std::memcpy(classId, WrapperPluginFactory::WrappedId(classId).data(), 16);
    return result;
}

tresult WrapperEditController::setIoMode(IoMode mode)
{
    return m_RealComponent ? m_RealComponent->setIoMode(mode) : kNotImplemented;
}

int32 WrapperEditController::getBusCount(MediaType type, BusDirection dir)
{
    return m_RealComponent ? m_RealComponent->getBusCount(type, dir) : 0;
}

tresult WrapperEditController::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus)
{
    return m_RealComponent ? m_RealComponent->getBusInfo(type, dir, index, bus) : kNotImplemented;
}

tresult WrapperEditController::getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo)
{
    return m_RealComponent ? m_RealComponent->getRoutingInfo(inInfo, outInfo) : kNotImplemented;
}

tresult WrapperEditController::activateBus(MediaType type, BusDirection dir, int32 index, TBool state)
{
    return m_RealComponent ? m_RealComponent->activateBus(type, dir, index, state) : kNotImplemented;
}

tresult WrapperEditController::setActive(TBool state)
{
    return m_RealComponent ? m_RealComponent->setActive(state) : kNotImplemented;
}

// Each interface's state goes to the same interface of the real object: one object that
// is both keeps two states.

tresult WrapperEditController::ComponentSetState(IBStream* state)
{
    return m_RealComponent ? m_RealComponent->setState(state) : kResultFalse;
}

tresult WrapperEditController::ComponentGetState(IBStream* state)
{
    return m_RealComponent ? m_RealComponent->getState(state) : kResultFalse;
}

tresult WrapperEditController::ControllerSetState(IBStream* state)
{
    return m_RealController ? m_RealController->setState(state) : kResultFalse;
}

tresult WrapperEditController::ControllerGetState(IBStream* state)
{
    return m_RealController ? m_RealController->getState(state) : kResultFalse;
}

// Edit-controller side.

tresult WrapperEditController::setComponentState(IBStream* state)
{
    const tresult result = m_RealController ? m_RealController->setComponentState(state) : kResultOk;
    if (m_Connection != nullptr)
        for (int i = 0; i < GetNumParams(); ++i)
            m_Connection->SendEvent(i, false);
    return result;
}

int32 WrapperEditController::getParameterCount()
{
    return m_RealController ? m_RealController->getParameterCount() : 0;
}

tresult WrapperEditController::getParameterInfo(int32 paramIndex, ParameterInfo& info)
{
    return m_RealController ? m_RealController->getParameterInfo(paramIndex, info) : kNotImplemented;
}

tresult WrapperEditController::getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string)
{
    return m_RealController ? m_RealController->getParamStringByValue(id, valueNormalized, string) : kNotImplemented;
}

tresult WrapperEditController::getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized)
{
    return m_RealController ? m_RealController->getParamValueByString(id, string, valueNormalized) : kNotImplemented;
}

ParamValue WrapperEditController::normalizedParamToPlain(ParamID id, ParamValue valueNormalized)
{
    return m_RealController ? m_RealController->normalizedParamToPlain(id, valueNormalized) : valueNormalized;
}

ParamValue WrapperEditController::plainParamToNormalized(ParamID id, ParamValue plainValue)
{
    return m_RealController ? m_RealController->plainParamToNormalized(id, plainValue) : plainValue;
}

ParamValue WrapperEditController::getParamNormalized(ParamID id)
{
    return m_RealController ? m_RealController->getParamNormalized(id) : 0;
}

tresult WrapperEditController::setParamNormalized(ParamID id, ParamValue value)
{
    if (m_RealController == nullptr)
        return kNotImplemented;
    const ParamValue old = m_RealController->getParamNormalized(id);
    const tresult result = m_RealController->setParamNormalized(id, value);
    if (m_Connection != nullptr && value != old)
        m_Connection->SendEvent(GetParamIndex(id), false);
    return result;
}

tresult WrapperEditController::setComponentHandler(IComponentHandler* handler)
{
    if (handler != nullptr)
        handler->addRef();
    ReleaseInterface(m_HostHandler);
    m_HostHandler = handler;
    if (m_RealController == nullptr)
        return kResultOk;
    return m_RealController->setComponentHandler(handler != nullptr ? static_cast<IComponentHandler*>(this) : nullptr);
}

IPlugView* WrapperEditController::createView(FIDString name)
{
    if (m_RealController == nullptr)
        return nullptr;
    if (KeepsOwnView(m_Name))
        return m_RealController->createView(name);
    const bool autoFocus = Preferences::Read(AUTOFOCUS_KEY, 1) == 1;
    IPlugView* real = m_RealController->createView(name);
    if (!autoFocus || real == nullptr)
        return real;
    IPlugView* view = new WrapperPlugView(real, this);
    if (m_Connection != nullptr)
        m_Connection->SetAutoFocus();
    return view;
}

// Component-handler side: the real controller's edits.

tresult WrapperEditController::beginEdit(ParamID id)
{
    return m_HostHandler ? m_HostHandler->beginEdit(id) : kResultOk;
}

tresult WrapperEditController::performEdit(ParamID id, ParamValue valueNormalized)
{
    const tresult result = m_HostHandler ? m_HostHandler->performEdit(id, valueNormalized) : kResultOk;
    if (m_Connection != nullptr)
        m_Connection->SendEvent(GetParamIndex(id), false);
    return result;
}

tresult WrapperEditController::endEdit(ParamID id)
{
    return m_HostHandler ? m_HostHandler->endEdit(id) : kResultOk;
}

tresult WrapperEditController::restartComponent(int32 flags)
{
    // The real controller announces a changed parameter list here; without the host's
    // run loop no timer would see it. The list is rebuilt where the connection reads it.
    if (m_OnThread)
        ConnectionThread::Get().Run([this] { UpdateParameterList(); });
    else
        UpdateParameterList();
    return m_HostHandler ? m_HostHandler->restartComponent(flags) : kResultOk;
}

// Client side.

void WrapperEditController::GetName(char* buffer) const
{
    CopyOut(m_Name, buffer, kNameBuffer);
}

void WrapperEditController::GetMfr(char* buffer) const
{
    CopyOut(m_Vendor, buffer, kNameBuffer);
}

void WrapperEditController::GetType(char* buffer) const
{
    CopyOut(m_Type, buffer, kNameBuffer);
}

void WrapperEditController::GetSaveName(char* buffer) const
{
    CopyOut(m_Name, buffer, kSaveNameBuffer);
}

void WrapperEditController::GetInstanceName(char* buffer) const
{
    const std::lock_guard<std::mutex> lock(m_InstanceNameLock);
    CopyOut(m_InstanceName, buffer, kSaveNameBuffer);
}

void WrapperEditController::SaveInstanceName(const char* name)
{
    // The save name names the client's map files: it stays the plug-in's.
    if (name == nullptr)
        return;
    std::string text(name);
    const std::lock_guard<std::mutex> lock(m_InstanceNameLock);
    m_InstanceName.swap(text);
}

bool WrapperEditController::GetParamInfo(int index, Quorvel::ParamInfo& info)
{
    if (!IsListed(index) || m_RealController == nullptr)
        return false;
    ParameterInfo real{};
    if (m_RealController->getParameterInfo(m_ParamIndexes[std::size_t(index)], real) != kResultOk)
        return false;
    info.step = real.stepCount;
    char title[32];
    Utf16ToAscii(real.title, title, sizeof title);
    info.SetName(title);
    return (real.flags & ParameterInfo::kCanAutomate) != 0;
}

float WrapperEditController::GetParamValue(int index, char* text)
{
    if (!IsListed(index) || m_RealController == nullptr)
        return 0;
    const ParamID id = ListedId(index);
    const ParamValue value = m_RealController->getParamNormalized(id);
    String128 string{};
    if (text != nullptr && m_RealController->getParamStringByValue(id, value, string) == kResultOk)
        Utf16ToAscii(string, text, 32);
    return float(value);
}

void WrapperEditController::SetParamValue(int index, float value)
{
    // A relative step (above 1) is no normalized value: neither the plug-in nor the host
    // may see it.
    if (!IsListed(index) || m_RealController == nullptr || !(value >= 0.0f && value <= 1.0f))
        return;
    const ParamID id = ListedId(index);
    m_RealController->setParamNormalized(id, value);
    if (m_HostHandler != nullptr)
        m_HostHandler->performEdit(id, value);
}

void WrapperEditController::TouchParam(int index, bool touch)
{
    if (!IsListed(index) || m_HostHandler == nullptr)
        return;
    if (touch)
        m_HostHandler->beginEdit(ListedId(index));
    else
        m_HostHandler->endEdit(ListedId(index));
}
