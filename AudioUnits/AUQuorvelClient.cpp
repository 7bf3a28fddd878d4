// The wrapper component: finding and opening the target from the component's own name,
// the dispatch of the Component Manager's calls, the private properties and the class
// info that carries the instance through the host's project.
#include "AUQuorvelClient.h"
#include "AUQuorvelClientCocoaView.h"
#include "SDK/ClientLib/ClientConnector.h"
#include "SDK/include/Connection.h"
#include "Snaptile/interface/ViewWrapper.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// The name is a Pascal string: one length byte, then at most 127 bytes of text.
constexpr std::size_t kNameHandleSize = 128;
constexpr const char* kWrapperMark = " (Quorvel)";

// Reads four bytes, highest first, whatever the machine's byte order: 61 75 6D 75 gives
// 0x61756D75, the code 'aumu'. Each byte is widened before its shift so that the top one cannot
// run into a sign bit.
std::uint32_t BigEndian(const std::uint8_t* bytes)
{
    return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 | std::uint32_t(bytes[2]) << 8 | bytes[3];
}

bool IsAscii(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return (unsigned char)c < 0x80; });
}

// The text of a string entry, when it is one with an ASCII form.
const std::string* AsciiEntry(const AUClassInfo& info, const char* key)
{
    const auto it = info.find(key);
    if (it == info.end())
        return nullptr;
    // get_if gives null when the entry holds another type, so a number under this key counts as
    // missing.
    const auto* text = std::get_if<std::string>(&it->second);
    return text != nullptr && IsAscii(*text) ? text : nullptr;
}

// Cuts the text to capacity - 1 bytes and always terminates it: a capacity of 64 keeps 63
// characters. The capacity must be at least 1, as 0 would wrap to a huge count.
void CopyText(char* out, std::size_t capacity, const std::string& text)
{
    const std::size_t n = std::min(capacity - 1, text.size());
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

// Overwrites the three codes that say which unit a class info belongs to. GetProperty puts in the
// wrapper's codes on the way to the host, SetProperty the target's on the way back.
void SetCodes(AUClassInfo& info, const ComponentDescription& codes)
{
    info["type"] = std::int64_t(codes.componentType);
    info["subtype"] = std::int64_t(codes.componentSubType);
    info["manufacturer"] = std::int64_t(codes.componentManufacturer);
}

} // namespace

AUQuorvelClient::AUQuorvelClient(ComponentInstance instance) : ComponentBase(instance)
{
    ComponentDescription own{};
    std::uint8_t name[kNameHandleSize] = {};
    GetComponentInfo(GetComponentOf(instance), &own, name, sizeof name);
    // A length beyond the handle is cut to what the handle holds.
    const std::size_t length = std::min<std::size_t>(name[0], sizeof name - 1);
    const std::uint8_t* text = name + 1;
    // The visible name ends at the first NUL. Without one, find returns the end of the text and
    // the whole of it is the name.
    const std::uint8_t* nul = std::find(text, text + length, std::uint8_t(0));
    ExtractNameAndMfr(std::string(reinterpret_cast<const char*>(text), std::size_t(nul - text)));
    m_Instrument = own.componentType == AUCode("aumu");
    // The target's codes follow the NUL; both must lie inside the name.
    if (nul != text + length && std::size_t(nul - text) + 9 <= length) {
        // The 9 in the test is the NUL and two codes of four bytes. With a visible name of 5
        // characters the NUL sits at offset 5, the manufacturer at 6 to 9 and the subtype at 10 to
        // 13, so the length must be at least 14. The type is not stored: the wrapper is registered
        // under the target's own type.
        const FourCharCode manufacturer = BigEndian(nul + 1);
        m_TargetSubtype = BigEndian(nul + 5);
        GetAudioUnitDesc(own.componentType, m_TargetSubtype, manufacturer);
        SetTargetUnit();
    }
    // Connecting comes last, so the names, the type and the target are settled before the
    // connection is handed this client. It happens without a target too; Initialize is what then
    // fails.
    m_Connection = Quorvel::Connect(this, nullptr);
}

AUQuorvelClient::~AUQuorvelClient()
{
    // An editor still open hears nothing more of this unit.
    ViewWrapper::Detach(mComponentInstance);
    Quorvel::Disconnect(m_Connection);
    m_Connection = nullptr;
    m_ParamIDs.clear();
    DisposeListener();
    Cleanup();
    // The target is closed after the listener is disposed of, because the listener's registrations
    // name the target unit.
    CloseTarget();
    m_IDMap.clear();
}

// TheTimerProc uses m_Connection unchecked, and the destructor clears that pointer before its own
// Cleanup, so the timer has to go here first. The second Cleanup then finds the flag cleared and
// does nothing.
void AUQuorvelClient::PreDestructor()
{
    Cleanup();
}

// Splits at the first colon and drops the wrapper's mark with all that follows it: "Maker:Verb
// (Quorvel)" gives "Maker" and "Verb". Without a colon both names are taken from the whole text.
void AUQuorvelClient::ExtractNameAndMfr(const std::string& text)
{
    const auto colon = text.find(':');
    CopyText(m_MfrName, sizeof m_MfrName, text.substr(0, colon));
    std::string plugin = colon == std::string::npos ? text : text.substr(colon + 1);
    const auto mark = plugin.find(kWrapperMark);
    if (mark != std::string::npos)
        plugin.erase(mark);
    CopyText(m_PluginName, sizeof m_PluginName, plugin);
}

// Looks the target up by its three codes; the zero flags and mask leave the flags out of the
// match. If no such component is installed, m_TargetDesc still holds the codes searched for.
void AUQuorvelClient::GetAudioUnitDesc(FourCharCode type, FourCharCode subtype, FourCharCode manufacturer)
{
    const ComponentDescription search{type, subtype, manufacturer, 0, 0};
    m_TargetDesc = search;
    if (CountComponents(&search) > 0)
        GetComponentInfo(FindNextComponent(nullptr, &search), &m_TargetDesc, nullptr, 0);
}

// Closes the present target first, so a repeated call does not leak an open instance. Every
// failure leaves m_Target null, which Initialize turns into an error.
void AUQuorvelClient::SetTargetUnit()
{
    CloseTarget();
    const Component found = FindNextComponent(nullptr, &m_TargetDesc);
    // The wrapper's own components carry the same codes only when the target is missing;
    // a wrapper never opens itself.
    if (found == nullptr || found == GetComponentOf(mComponentInstance) || OpenAComponent(found, &m_Target) != noErr)
        m_Target = nullptr;
}

void AUQuorvelClient::CloseTarget()
{
    if (m_Target != nullptr)
        CloseComponent(m_Target);
    m_Target = nullptr;
}

OSStatus AUQuorvelClient::ComponentEntryDispatch(ComponentParameters* params, AUQuorvelClient* object)
{
    switch (params->what) {
    case kComponentVersionSelect:
    // Version and close concern the wrapper's own instance, so the base answers them. The target
    // is closed by the destructor, not by passing this call on.
    case kComponentCloseSelect:
        return ComponentBase::ComponentEntryDispatch(params, object);
    case kAudioUnitInitializeSelect: {
        // The target goes first, since Initialize then reads its parameter list. The wrapper's
        // failure replaces the target's result; otherwise the host gets the target's own answer.
        const OSStatus result = DelegateComponentCall(params, object->m_Target);
        return object->Initialize() ? result : kAudioUnitErr_FailedInitialization;
    }
    case kAudioUnitUninitializeSelect:
        // Only the timer stops here; the listener and the ID map stay until the next Initialize or
        // the destructor.
        object->Cleanup();
        return DelegateComponentCall(params, object->m_Target);
    case kAudioUnitGetPropertySelect:
        return object->GetProperty(params);
    case kAudioUnitSetPropertySelect:
        return object->SetProperty(params);
    case kAudioUnitSetParameterSelect: {
        float value;
        const auto bits = std::uint32_t(params->params[3]);
        // The float travels as its bit pattern in the low 32 bits of an integer slot. Copying the
        // bits turns 0x3F000000 into 0.5; a numeric conversion would give 1056964608.
        std::memcpy(&value, &bits, 4);
        return object->SetParameter(std::uint32_t(params->params[0]), std::uint32_t(params->params[1]),
                                    std::uint32_t(params->params[2]), value, std::uint32_t(params->params[4]));
    }
    default:
        return DelegateComponentCall(params, object->m_Target);
    }
}

OSStatus AUQuorvelClient::GetProperty(ComponentParameters* params)
{
    const auto id = std::uint32_t(params->params[0]);
    const auto scope = std::uint32_t(params->params[1]);
    const auto element = std::uint32_t(params->params[2]);
    void* data = reinterpret_cast<void*>(params->params[3]);

    if (id == kAudioUnitProperty_CocoaUI) {
        // The target is asked first, so a target without a Cocoa view makes the wrapper report
        // none as well. Its answer is then overwritten with the wrapper's bundle and class, whose
        // factory fetches the target's view later.
        const OSStatus result = DelegateComponentCall(params, m_Target);
        if (result != noErr)
            return result;
        m_Connection->SetAutoFocus();
        if (data != nullptr)
            *static_cast<AudioUnitCocoaViewInfo*>(data) = {OwnBundleURL(), kViewClass};
        return noErr;
    }
    // The element holds the selector the host wants a direct function for. Parameter writes need
    // the wrapper's own function, or those made this way would bypass SetParameter and the server
    // would not hear of them.
    if (id == kAudioUnitProperty_FastDispatch) {
        void* function = nullptr;
        switch (element) {
        case kAudioUnitGetParameterSelect:
            function = reinterpret_cast<void*>(&AudioUnitBaseGetParameter);
            break;
        case kAudioUnitSetParameterSelect:
            function = reinterpret_cast<void*>(&AudioUnitBaseSetParameter);
            break;
        case kAudioUnitRenderSelect:
            function = reinterpret_cast<void*>(&AudioUnitBaseRender);
            break;
        case kMusicDeviceMIDIEventSelect:
            function = reinterpret_cast<void*>(&AudioUnitMIDIEventProc);
            break;
        default:
            return DelegateComponentCall(params, m_Target);
        }
        if (data != nullptr)
            *static_cast<void**>(data) = function;
        return noErr;
    }
    if (scope == kScope && (id == kPropertyTarget || id == kPropertyClient)) {
        if (data != nullptr) {
            // The client is stored as a Quorvel::Client*, and must be read back as one: with two
            // base classes that address can differ from the object's own.
            if (id == kPropertyTarget)
                *static_cast<AudioUnit*>(data) = m_Target;
            else
                *static_cast<Quorvel::Client**>(data) = this;
        }
        return noErr;
    }
    if (id == kAudioUnitProperty_ClassInfo) {
        // Read into a copy: the target's own dictionary is never handed on changed.
        AUClassInfo info;
        // The hook and the new codes follow only a successful read, so on failure the host's data
        // and the connection are left alone.
        const OSStatus result = AudioUnitGetProperty(m_Target, id, scope, element, &info, nullptr);
        if (result != noErr)
            return result;
        ComponentDescription own{};
        GetComponentInfo(GetComponentOf(mComponentInstance), &own, nullptr, 0);
        SetCodes(info, own);
        OnSaveHook(info);
        if (data != nullptr)
            *static_cast<AUClassInfo*>(data) = std::move(info);
        return noErr;
    }
    return DelegateComponentCall(params, m_Target);
}

OSStatus AUQuorvelClient::SetProperty(ComponentParameters* params)
{
    const auto id = std::uint32_t(params->params[0]);
    const auto scope = std::uint32_t(params->params[1]);
    const auto element = std::uint32_t(params->params[2]);
    const void* data = reinterpret_cast<const void*>(params->params[3]);

    // Class info is caught before the general hand-over below, because its codes must be changed
    // and the name and identifier taken out first.
    if (id == kAudioUnitProperty_ClassInfo && scope != kScope) {
        if (data == nullptr)
            return kAudioUnitErr_InvalidPropertyValue;
        // The host's dictionary is const and stays as it was; the codes are changed in a copy.
        AUClassInfo info = *static_cast<const AUClassInfo*>(data);
        SetCodes(info, m_TargetDesc);
        // Runs before the target sees the data, so the name and identifier are restored even if
        // the target refuses the rest.
        OnLoadHook(info);
        return AudioUnitSetProperty(m_Target, id, scope, element, &info, std::uint32_t(params->params[4]));
    }
    if (scope != kScope)
        return DelegateComponentCall(params, m_Target);
    switch (id) {
    case 64002:
    case 64003:
    case 64004:
        // The value is kept as it came, in slots 0 to 2: 64004 lands in slot 2.
        m_Private[id - 64002] = params->params[3];
        break;
    case kPropertyAutoFocus:
        m_Connection->SetAutoFocus();
        break;
    case kPropertyInstanceName:
        // A null name leaves the old one in place, yet the connection is still told.
        SaveInstanceName(static_cast<const char*>(data));
        m_Connection->InstanceNameChanged();
        break;
    default:
        break;
    }
    return noErr;
}

void AUQuorvelClient::OnSaveHook(AUClassInfo& info)
{
    // A name without an ASCII form is saved empty rather than left out.
    const std::string name = m_InstanceName;
    info[kNameKey] = IsAscii(name) ? name : std::string();
    // The project and the connection get the same identifier, which is what lets OnLoadHook ask
    // for it again.
    info[kGUIDKey] = m_InstanceGUID.ToString();
    m_Connection->SaveInstanceGUID(m_InstanceGUID);
}

void AUQuorvelClient::OnLoadHook(const AUClassInfo& info)
{
    if (const std::string* name = AsciiEntry(info, kNameKey)) {
        char text[64];
        CopyText(text, sizeof text, *name);
        SaveInstanceName(text);
    }
    // A loaded name keeps at most 32 characters, so one of 40 loses its last 8. This also applies
    // to the present name when the class info has no usable entry.
    m_InstanceName[32] = '\0';
    if (const std::string* text = AsciiEntry(info, kGUIDKey)) {
        Quorvel::GUID restored;
        // Parsing into a local keeps the present identifier when the text is malformed.
        if (Quorvel::GUID::Parse(text->substr(0, 63).c_str(), restored)) {
            m_InstanceGUID = restored;
            // Before the first Initialize the server does not know the client yet: the
            // load is sent again once it does.
            m_GUIDRestored = true;
            m_Connection->LoadInstanceGUID(m_InstanceGUID);
        }
    }
}
