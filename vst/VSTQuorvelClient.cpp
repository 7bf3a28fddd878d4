/*
 * Stands between a VST 2 host and a real plug-in and relays calls both ways. Main builds the
 * wrapper, whose constructor finds and loads the plug-in, copies its description and connects to
 * the server; without a connection the wrapper is deleted at once. Host calls enter through the S
 * functions, which find the wrapper in the effect's object field and hand on to the V functions.
 * Calls from the plug-in enter through HostCallback, which picks the wrapper by InstanceTable or,
 * during loading, by g_LoadingInstance. On effClose the real plug-in closes first, then the
 * wrapper is deleted.
 */
#include "vst/VSTQuorvelClient.h"

#include "SDK/ClientLib/ClientConnector.h"
#include "SDK/include/Connection.h"
#include "Snaptile/interface/ViewWrapper.h"
#include "common/Folders.h"
#include "common/NeverWrap.h"
#include "common/PluginConfig.h"
#include "common/WrapperName.h"
#include "midi/Process.h"
#include "platform/ui/UiView.h"
#include "vst/ConnectionThread.h"
#include "vst/InstanceTable.h"
#include "vst/PluginLoader.h"

#include <cstring>
#include <exception>

using namespace Vst2;

namespace {

constexpr std::size_t kMaxPath = 260;
constexpr char kWrapperMark[] = " (Quorvel)";
// The fields hosts give for the effect's and the product's name, the terminator included.
constexpr std::size_t kEffectNameBytes = 32;
constexpr std::size_t kProductNameBytes = 64;

// The own effect of the wrapper whose real plug-in's entry point is running; null otherwise.
std::atomic<AEffect*> g_LoadingInstance{nullptr};
// The host callback of the first wrapper made in this process.
std::atomic<Vst2::HostCallback> g_BestGuessHostCallback{nullptr};

// Valid only for a wrapper's own effect, whose object field the constructor sets; a real plug-in's
// effect has to go through InstanceTable::Find.
VSTQuorvelClient* WrapperOf(AEffect* e)
{
    return static_cast<VSTQuorvelClient*>(e->object);
}

} // namespace

// Entry and construction -----------------------------------------------------------------

AEffect* VSTQuorvelClient::Main(Vst2::HostCallback host)
{
    if (host == nullptr || host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
        return nullptr;
    // The constructor reports failure only by leaving m_Connection null, so the one check below
    // covers a missing path, a failed load and a failed connect; the unique_ptr then deletes the
    // wrapper.
    auto wrapper = std::make_unique<VSTQuorvelClient>(host);
    if (wrapper->GetConnection() == nullptr)
        return nullptr;
    return wrapper.release()->Effect();  // deleted at effClose
}

VSTQuorvelClient::VSTQuorvelClient(Vst2::HostCallback host) : m_HostCallback(host)
{
    m_Effect.magic = kEffectMagic;
    m_Effect.dispatcher = &Sdispatcher;
    m_Effect.process = &Sprocess;
    m_Effect.processReplacing = &SprocessReplacing;
    m_Effect.processDoubleReplacing = &SprocessDouble;
    m_Effect.setParameter = &SsetParameter;
    m_Effect.getParameter = &SgetParameter;
    m_Effect.object = this;
    m_Effect.version = 1;

    Vst2::HostCallback none = nullptr;
    // Stores the host only while the value is still null, so later wrappers leave the first
    // callback in place.
    g_BestGuessHostCallback.compare_exchange_strong(none, host);

    m_WrapperName = FindPluginName();
    const std::unique_ptr<CPluginConfig> config = CreatePluginConfig(GetVSTWrapperIniFile());
    const std::optional<std::string> path = config->FindPluginData(false, m_WrapperName);

    // Set before the real entry point runs, because the plug-in may call the host from inside it,
    // and cleared only after the InstanceTable entry exists, so that HostCallback can place such
    // calls throughout.
    g_LoadingInstance.store(&m_Effect);
    if (path && LoadPlugin(*path)) {
        // Has to precede Connect: GetGUID derives the client's id from m_Effect.uniqueID, which is
        // filled in here.
        ReadVSTStructure();
        // The ini lookup above needs the full file name, while the server gets the name without
        // the mark. Erasing runs to the end, so "Bass (Quorvel).so" becomes "Bass".
        const auto mark = m_WrapperName.find(kWrapperMark);
        if (mark != std::string::npos)
            m_WrapperName.erase(mark);
        ConnectionThread::Get().Run([this] { m_Connection = Quorvel::Connect(this, nullptr); });
        // Add takes the pointer that the lambda above stores, so Run has to come first.
        ConnectionThread::Get().Add(m_Connection);
        InstanceTable::Insert(m_RealEffect, this);
        m_InstanceGUID = Quorvel::GUID::Create();
    }
    g_LoadingInstance.store(nullptr);
}

VSTQuorvelClient::~VSTQuorvelClient()
{
    // An editor window kept open past this point must not reach the wrapper any more.
    ViewWrapper::Detach(this);
    // After effClose m_RealEffect is already null and its entry gone; this serves a wrapper
    // deleted without that call.
    if (m_RealEffect != nullptr)
        InstanceTable::Remove(m_RealEffect);
    if (m_Connection != nullptr) {
        // Taken off the connection thread's list before Disconnect, so that the thread does not go
        // on with a connection that has ended.
        ConnectionThread::Get().Remove(m_Connection);
        ConnectionThread::Get().Run([this] { Quorvel::Disconnect(m_Connection); });
    }
    m_Connection = nullptr;
}

std::string VSTQuorvelClient::FindPluginPath()
{
    return Process::GetBundleName().substr(0, kMaxPath);
}

std::string VSTQuorvelClient::FindPluginName()
{
    const std::string path = FindPluginPath();
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is the name.
    return path.substr(path.rfind('/') + 1).substr(0, kMaxPath);
}

bool VSTQuorvelClient::LoadPlugin(const std::string& path)
{
    try {
        m_Loader = std::make_unique<PluginLoader>();
        if (!m_Loader->loadLibrary(path))
            return false;
        const MainProc entry = m_Loader->getMainEntry();
        if (entry == nullptr)
            return false;
        // The plug-in gets the static HostCallback instead of the host's own, which is what lets
        // the wrapper see its calls. An exception thrown by the entry point ends in the catch
        // below and counts as a failed load.
        m_RealEffect = entry(&VSTQuorvelClient::HostCallback);
        return m_RealEffect != nullptr;
    } catch (...) {
        m_RealEffect = nullptr;
        return false;
    }
}

void VSTQuorvelClient::ReadVSTStructure()
{
    const AEffect& real = *m_RealEffect;
    m_Effect.numPrograms = real.numPrograms;
    // The hidden parameters follow the real ones: with 10 real parameters the host sees 16, and
    // indices 10 to 15 are hidden.
    m_Effect.numParams = real.numParams + kHiddenParams;
    m_Effect.numInputs = real.numInputs;
    m_Effect.numOutputs = real.numOutputs;
    m_Effect.flags = real.flags;
    m_Effect.initialDelay = real.initialDelay;
    m_Effect.realQualities = real.realQualities;
    m_Effect.offQualities = real.offQualities;
    m_Effect.ioRatio = real.ioRatio;
    m_Effect.uniqueID = WrappedUniqueId(real.uniqueID);
    m_Effect.version = real.version;
}

// Host to real plug-in -------------------------------------------------------------------

std::intptr_t VSTQuorvelClient::RealDispatch(std::int32_t opcode, std::int32_t index, std::intptr_t value, void* ptr,
                                             float opt) const
{
    return m_RealEffect->dispatcher(m_RealEffect, opcode, index, value, ptr, opt);
}

std::intptr_t VSTQuorvelClient::DispatchName(std::int32_t opcode, void* ptr) const
{
    // Plug-ins write past the nominal field now and then: the real answer lands here first.
    char real[1024] = {};
    const std::intptr_t result = RealDispatch(opcode, 0, 0, real);
    const std::size_t field = opcode == effGetEffectName ? kEffectNameBytes : kProductNameBytes;
    // At most field - 1 characters are taken, 31 for the effect name and 63 for the product, which
    // leaves room for the terminator.
    const std::string shown = WrappedDisplayName(std::string(real, strnlen(real, field - 1)), field);
    std::memcpy(ptr, shown.c_str(), shown.size() + 1);
    return result;
}

std::intptr_t VSTQuorvelClient::Vdispatcher(std::int32_t opcode, std::int32_t index, std::intptr_t value, void* ptr,
                                            float opt)
{
    if (m_RealEffect == nullptr)
        return 0;
    // LoadChunk reads the wrapper's tail and returns the size without it, so the real plug-in gets
    // the length it saved: 128 bytes with a 28-byte tail become 100.
    if (opcode == effSetChunk)
        value = LoadChunk(ptr, value);
    // Other opcodes use index differently or leave it 0, and with a plug-in that has no parameters
    // even 0 lands here, so only the parameter opcodes listed may stop.
    if (index >= RealParams()) {
        switch (opcode) {
        case effGetParamLabel:
        case effGetParamDisplay:
        case effGetParamName:
        case effCanBeAutomated:
        case effString2Parameter:
        case effGetParameterProperties:
            return 0;  // they would name the hidden parameters
        default:
            break;
        }
    }
    if (opcode == effClose && m_Connection != nullptr) {
        // The connection thread reaches the real plug-in through this wrapper: its updates
        // end before the plug-in goes.
        ConnectionThread::Get().Remove(m_Connection);
    }
    if (opcode == effEditOpen) {
        // Hosts on Linux hand an X11 window id here; a live view of our own tree is ours.
        const auto kind = Platform::UiView::IsLive(ptr) ? ViewWrapper::kNSView : ViewWrapper::kX11Window;
        ViewWrapper::Attach(kind, ptr, &OnViewEvent, this);
    }

    const bool name = (opcode == effGetEffectName || opcode == effGetProductString) && ptr != nullptr;
    std::intptr_t result = name ? DispatchName(opcode, ptr) : RealDispatch(opcode, index, value, ptr, opt);

    switch (opcode) {
    case effClose:
        // The entry stays until the real effClose returns, so that calls the plug-in makes while
        // closing still find this wrapper. The pointer serves only as a key here. Returning at
        // once matters, since ReadVSTStructure below would read through the null pointer.
        InstanceTable::Remove(m_RealEffect);
        m_RealEffect = nullptr;
        return result;
    case effGetChunk:
        // Points the host at a copy of the chunk with the tail added and returns the larger size:
        // 100 bytes become 128.
        result = SaveChunk(ptr, result);
        break;
    case effEditOpen:
        m_Connection->SetAutoFocus();
        break;
    case effEditClose:
        ViewWrapper::Detach(this);
        break;
    case effEditIdle:
    case effIdle:
        m_Connection->Update();
        break;
    case effMainsChanged:
        if (value != 0)
            Resumed();
        break;
    default:
        break;
    }
    // The call may have changed the plug-in's counts, delay or flags; copying them again keeps the
    // host's view current.
    ReadVSTStructure();
    return result;
}

void VSTQuorvelClient::Resumed()
{
    if (ShouldWrapVST(FindPluginPath())) {
        // SetHidden ignores the host's writes until this is true. Initialize runs again at later
        // resumes, but m_Registered limits the repeated GUID load to the first success.
        m_Initialized = m_Connection->Initialize();
        // A project restored before the first resume asked for its map before the server
        // knew the client: ask again now that it does.
        if (m_Initialized && !m_Registered) {
            m_Registered = true;
            if (m_GUIDRestored)
                m_Connection->LoadInstanceGUID(m_InstanceGUID);
        }
    }
    if (WantsMIDI())
        m_HostCallback(&m_Effect, audioMasterWantMidi, 0, 1, nullptr, 0.0f);
}

bool VSTQuorvelClient::WantsMIDI() const
{
    char canDo[] = "receiveVstMidiEvent";
    // A synth is taken to want MIDI without being asked. For others only the answer 1 counts; 0
    // (don't know) and -1 (no) do not.
    return (m_RealEffect->flags & effFlagsIsSynth) != 0 || RealDispatch(effCanDo, 0, 0, canDo) == 1;
}

void VSTQuorvelClient::Vprocess(float** inputs, float** outputs, std::int32_t frames)
{
    m_Connection->Update();
    if (m_RealEffect->process != nullptr)
        m_RealEffect->process(m_RealEffect, inputs, outputs, frames);
}

void VSTQuorvelClient::VprocessReplacing(float** inputs, float** outputs, std::int32_t frames)
{
    m_Connection->Update();
    if (m_RealEffect->processReplacing != nullptr)
        m_RealEffect->processReplacing(m_RealEffect, inputs, outputs, frames);
}

void VSTQuorvelClient::VprocessDouble(double** inputs, double** outputs, std::int32_t frames)
{
    // Unlike the two float versions, this returns before Update when the plug-in has no such
    // function.
    if (m_RealEffect->processDoubleReplacing == nullptr)
        return;
    m_Connection->Update();
    m_RealEffect->processDoubleReplacing(m_RealEffect, inputs, outputs, frames);
}

void VSTQuorvelClient::VsetParameter(std::int32_t index, float value)
{
    if (index >= 0 && index < RealParams()) {
        m_RealEffect->setParameter(m_RealEffect, index, value);
        m_Connection->SendEvent(index, false);
    } else {
        // With 10 real parameters, index 12 becomes hidden 2, the first GUID word. Index -1
        // becomes -11, which SetHidden ignores.
        SetHidden(index - RealParams(), value);
    }
}

float VSTQuorvelClient::VgetParameter(std::int32_t index)
{
    if (index >= 0 && index < RealParams())
        return m_RealEffect->getParameter(m_RealEffect, index);
    // GetHidden answers 0.0f for an index outside the six hidden parameters, negative ones
    // included.
    return GetHidden(index - RealParams());
}

// The own effect's entry points ------------------------------------------------------------

std::intptr_t VSTQuorvelClient::Sdispatcher(AEffect* e, std::int32_t opcode, std::int32_t index, std::intptr_t value,
                                            void* ptr, float opt)
{
    VSTQuorvelClient* wrapper = WrapperOf(e);
    const std::intptr_t result = wrapper->Vdispatcher(opcode, index, value, ptr, opt);
    if (opcode != effClose)
        return result;
    // e points into the wrapper itself, so neither may be used after this. The host gets 1,
    // whatever the real plug-in answered.
    delete wrapper;
    return 1;
}

void VSTQuorvelClient::Sprocess(AEffect* e, float** inputs, float** outputs, std::int32_t frames)
{
    WrapperOf(e)->Vprocess(inputs, outputs, frames);
}

void VSTQuorvelClient::SprocessReplacing(AEffect* e, float** inputs, float** outputs, std::int32_t frames)
{
    WrapperOf(e)->VprocessReplacing(inputs, outputs, frames);
}

void VSTQuorvelClient::SprocessDouble(AEffect* e, double** inputs, double** outputs, std::int32_t frames)
{
    WrapperOf(e)->VprocessDouble(inputs, outputs, frames);
}

void VSTQuorvelClient::SsetParameter(AEffect* e, std::int32_t index, float value)
{
    WrapperOf(e)->VsetParameter(index, value);
}

float VSTQuorvelClient::SgetParameter(AEffect* e, std::int32_t index)
{
    return WrapperOf(e)->VgetParameter(index);
}

// Real plug-in to host ---------------------------------------------------------------------

std::intptr_t VSTQuorvelClient::HostCallback(AEffect* effect, std::int32_t opcode, std::int32_t index,
                                             std::intptr_t value, void* ptr, float opt)
{
    AEffect* loading = g_LoadingInstance.load();
    // During loading this query goes to the loading wrapper whatever effect comes with it, because
    // a plug-in can ask for the id before it has an effect.
    if (opcode == audioMasterCurrentId && loading != nullptr)
        return WrapperOf(loading)->HostCallbackHook(effect, opcode, index, value, ptr, opt);
    if (effect != nullptr) {
        if (VSTQuorvelClient* wrapper = InstanceTable::Find(effect))
            return wrapper->HostCallbackHook(effect, opcode, index, value, ptr, opt);
        // Plug-ins call with their own effect before their entry point returns it.
        if (loading != nullptr)
            effect = loading;
    }
    // Reached with a null effect or one not in the table: no wrapper is known, so the first
    // wrapper's host has to do.
    const Vst2::HostCallback host = g_BestGuessHostCallback.load();
    return host ? host(effect, opcode, index, value, ptr, opt) : 0;
}

std::intptr_t VSTQuorvelClient::HostCallbackHook(AEffect*, std::int32_t opcode, std::int32_t index,
                                                 std::intptr_t value, void* ptr, float opt)
{
    // The connection is made only after the real entry point returns.
    Quorvel::Connection* connection = m_Connection;
    switch (opcode) {
    case audioMasterAutomate:
    case audioMasterBeginEdit:
        // Remembered so that audioMasterIdle can report the parameter again while it is being
        // edited.
        m_TouchedIndex = index;
        if (connection)
            connection->SendEvent(index, false);
        break;
    case audioMasterIdle: {
        // One read into a local, as another thread may reset the index to -1 between the check and
        // the use.
        const std::int32_t touched = m_TouchedIndex;
        if (touched != -1 && connection)
            connection->SendEvent(touched, false);
        break;
    }
    case audioMasterIOChanged:
        if (m_RealEffect != nullptr) {
            // Copied before the call is forwarded, so that a host reading the wrapper's effect in
            // response finds the new counts.
            m_Effect.numInputs = m_RealEffect->numInputs;
            m_Effect.numOutputs = m_RealEffect->numOutputs;
        }
        break;
    case audioMasterEndEdit: {
        // Takes and clears the index in one step, so two ends arriving together report it once.
        // The event names the remembered parameter, not the index passed in.
        const std::int32_t touched = m_TouchedIndex.exchange(-1);
        if (touched != -1 && connection)
            connection->SendEvent(touched, false);
        break;
    }
    default:
        break;
    }
    // The host knows only the wrapper's effect, so that replaces the one the plug-in passed.
    return m_HostCallback(&m_Effect, opcode, index, value, ptr, opt);
}

void VSTQuorvelClient::OnViewEvent(void* userData, unsigned int event, void* data)
{
    // userData is the wrapper that Vdispatcher gave to ViewWrapper::Attach.
    auto* wrapper = static_cast<VSTQuorvelClient*>(userData);
    if (wrapper == nullptr || wrapper->m_Connection == nullptr)
        return;
    if (event == ViewWrapper::kInstanceName) {
        // A title without an ASCII form comes without text: the name stays.
        if (data == nullptr)
            return;
        // Keeps the first eight bytes, so "Lead Synth" becomes "Lead Syn". Stored before the
        // notification, so that a name read in response is the new one.
        wrapper->SaveInstanceName(static_cast<const char*>(data));
        wrapper->m_Connection->InstanceNameChanged();
    } else if (event == ViewWrapper::kAutoFocus) {
        wrapper->m_Connection->SetAutoFocus();
    }
}
