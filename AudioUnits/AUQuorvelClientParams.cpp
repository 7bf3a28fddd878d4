// The wrapper as the target's client: its operations, the mapping between the client's
// parameter indices and the target's IDs, the listener that carries the target's
// changes and gestures to the server and the host, the timer that drives the connection,
// and Initialize, which registers the unit with the server.
#include "AUQuorvelClient.h"
#include "SDK/include/Connection.h"
#include "SDK/include/ParamInfo.h"
#include "common/NeverWrap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Counts characters without the terminator, so a text buffer filled up to this limit needs 33
// bytes.
constexpr std::size_t kParamText = 32;
// Both bits are needed: a parameter that can only be read or only be written is neither described
// to the server nor listened to.
constexpr std::uint32_t kReadWrite = kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable;

// Copies text as ASCII, at most max characters and a terminator; false (and an empty
// text) when it has no ASCII form.
bool CopyAscii(char* out, const std::string& text, std::size_t max)
{
    out[0] = '\0';
    if (std::any_of(text.begin(), text.end(), [](char c) { return (unsigned char)c >= 0x80; }))
        return false;
    const std::size_t n = std::min(max, text.size());
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return true;
}

} // namespace

// The caller's buffer must have room for 64 bytes, the size of the stored name; GetMfr and
// GetInstanceName need the same.
void AUQuorvelClient::GetName(char* buffer) const
{
    std::strcpy(buffer, m_PluginName);
}

void AUQuorvelClient::GetMfr(char* buffer) const
{
    std::strcpy(buffer, m_MfrName);
}

void AUQuorvelClient::GetType(char* buffer) const
{
    std::strcpy(buffer, m_Instrument ? "AU Inst" : "AU FX");
}

// Names the kind of unit, not the instance: the first three words are fixed and the last is the
// target's subtype. The instance's own identifier is m_InstanceGUID.
Quorvel::GUID AUQuorvelClient::GetGUID() const
{
    return {0x2335612C, 0x567A72BE, 0xB643E9A0, m_TargetSubtype};
}

void AUQuorvelClient::GetSaveName(char* buffer) const
{
    // The caller must provide 256 bytes. The longest result takes 130: two names of 63, the
    // separator of 3 and the terminator.
    std::snprintf(buffer, 256, "%s - %s", m_MfrName, m_PluginName);
}

void AUQuorvelClient::GetInstanceName(char* buffer) const
{
    std::strcpy(buffer, m_InstanceName);
}

void AUQuorvelClient::SaveInstanceName(const char* name)
{
    if (name == nullptr)
        return;
    std::strncpy(m_InstanceName, name, sizeof m_InstanceName - 1);
    // strncpy writes no terminator when the name fills the space, so the last byte is set by hand.
    m_InstanceName[sizeof m_InstanceName - 1] = '\0';
}

// Takes the count from the size of the target's ID list, four bytes an ID: 40 bytes are 10
// parameters. It asks the target each time, so before the first Initialize it can exceed the
// indices ParameterInfo accepts.
int AUQuorvelClient::GetNumParams() const
{
    std::uint32_t size = 0;
    if (AudioUnitGetPropertyInfo(m_Target, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, &size,
                                 nullptr) != noErr)
        return 0;
    return int(size / 4);
}

bool AUQuorvelClient::ParameterInfo(int index, AudioUnitParameterInfo& info) const
{
    if (index < 0 || std::size_t(index) >= m_ParamIDs.size())
        return false;
    // For this property the element argument carries the parameter ID, not an element number.
    return AudioUnitGetProperty(m_Target, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global,
                                m_ParamIDs[std::size_t(index)], &info, nullptr) == noErr;
}

int AUQuorvelClient::IndexOf(std::uint32_t id) const
{
    const auto it = m_IDMap.find(id);
    return it == m_IDMap.end() ? -1 : it->second;
}

bool AUQuorvelClient::GetParamInfo(int index, Quorvel::ParamInfo& info)
{
    AudioUnitParameterInfo target{};
    if (!ParameterInfo(index, target) || (target.flags & kReadWrite) != kReadWrite)
        return false;
    // The long name is preferred. When it is missing or has no ASCII form, the fixed-size name is
    // used, its length bounded in case the array is full and has no terminator.
    const bool named = (target.flags & kAudioUnitParameterFlag_HasCFNameString) != 0 &&
                       CopyAscii(info.name, target.cfNameString, kParamText);
    if (!named)
        CopyAscii(info.name, std::string(target.name, strnlen(target.name, sizeof target.name)), kParamText);
    info.min = int(target.minValue);
    info.max = int(target.maxValue);
    // The limits lose their fractions above, so a range of 0.0 to 0.9 becomes 0 to 0. Such a range
    // is given as 0 to 127, so that it does not look like one without any width.
    if (info.min == 0 && info.max == 0)
        info.max = 127;
    info.step = 1;
    return true;
}

// Returns the value scaled to 0 to 1 and writes its display text, at most 32 characters. The text
// comes from the first source that has one: the target's own string for the value, then the name
// list of an indexed parameter, then a formatted number.
float AUQuorvelClient::GetParamValue(int index, char* text)
{
    text[0] = '\0';
    AudioUnitParameterInfo info{};
    if (!ParameterInfo(index, info))
        return 0.0f;
    const std::uint32_t id = m_ParamIDs[std::size_t(index)];
    float value = 0.0f;
    AudioUnitGetParameter(m_Target, id, kAudioUnitScope_Global, 0, &value);

    AudioUnitParameterStringFromValue fromValue{id, &value, {}};
    AUValueStrings strings;
    // The branch is empty because CopyAscii has already written the text inside the condition. If
    // that string is not ASCII, CopyAscii leaves the text empty and the next source is tried.
    if (AudioUnitGetProperty(m_Target, kAudioUnitProperty_ParameterStringFromValue, kAudioUnitScope_Global, 0,
                             &fromValue, nullptr) == noErr &&
        !fromValue.outString.empty() && CopyAscii(text, fromValue.outString, kParamText)) {
    } else if (info.unit == kAudioUnitParameterUnit_Indexed &&
               AudioUnitGetProperty(m_Target, kAudioUnitProperty_ParameterValueStrings, kAudioUnitScope_Global, id,
                                    &strings, nullptr) == noErr &&
               !strings.empty()) {
        // The list starts at the minimum: with a minimum of 1, a value of 3 picks entry 2. The
        // clamp keeps a value past the range, or a list shorter than it, inside the strings.
        const long at = std::clamp(long(value - info.minValue), 0L, long(strings.size()) - 1);
        CopyAscii(text, strings[std::size_t(at)], kParamText);
    } else {
        const AudioUnitParameter parameter{m_Target, id, kAudioUnitScope_Global, 0};
        char formatted[64] = {};
        AUParameterFormatValue(value, &parameter, formatted, 32);
        CopyAscii(text, formatted, kParamText);
    }
    // A parameter without a range has nothing to scale by.
    const float range = info.maxValue - info.minValue;
    // A value of 0 in a range of -20 to 20 gives 20 / 40 = 0.5.
    return range == 0.0f ? 0.0f : (value - info.minValue) / range;
}

void AUQuorvelClient::SetParamValue(int index, float value)
{
    AudioUnitParameterInfo info{};
    // A value outside 0 to 1 is dropped, not clamped.
    if (value > 1.0f || value < 0.0f || !ParameterInfo(index, info))
        return;
    const std::uint32_t id = m_ParamIDs[std::size_t(index)];
    // Undoes the scaling of GetParamValue: 0.75 in a range of -20 to 20 sets 10.
    AudioUnitSetParameter(m_Target, id, kAudioUnitScope_Global, 0,
                          info.minValue + (info.maxValue - info.minValue) * value, 0);
    const AudioUnitParameter own{mComponentInstance, id, kAudioUnitScope_Global, 0};
    // Two notices go out, as listeners may watch either unit: the host the wrapper's, the target's
    // editor the target's. Naming m_EventListener as the sender keeps ParameterListener from
    // hearing them and sending the change back to the server.
    AUParameterListenerNotify(m_EventListener, nullptr, &own);
    const AudioUnitParameter target{m_Target, id, kAudioUnitScope_Global, 0};
    AUParameterListenerNotify(m_EventListener, nullptr, &target);
}

void AUQuorvelClient::TouchParam(int index, bool touch)
{
    if (index < 0 || std::size_t(index) >= m_ParamIDs.size())
        return;
    // The gesture names the wrapper, the only unit the host has opened itself.
    const AudioUnitParameter parameter{mComponentInstance, m_ParamIDs[std::size_t(index)], kAudioUnitScope_Global, 0};
    if (touch) {
        ++m_TouchCount;
        const AudioUnitEvent begin{kAudioUnitEvent_BeginParameterChangeGesture, parameter};
        AUEventListenerNotify(m_EventListener, nullptr, &begin);
        return;
    }
    // The count stops at zero; below it, the next touch would only bring it back to zero and the
    // test that follows would go wrong.
    if (m_TouchCount > 0)
        --m_TouchCount;
    if (m_TouchCount == 0) {
        const AudioUnitEvent end{kAudioUnitEvent_EndParameterChangeGesture, parameter};
        AUEventListenerNotify(m_EventListener, nullptr, &end);
    }
}

int AUQuorvelClient::GetNumPresets() const
{
    AUPresetList presets;
    if (AudioUnitGetProperty(m_Target, kAudioUnitProperty_FactoryPresets, kAudioUnitScope_Global, 0, &presets,
                             nullptr) != noErr)
        return 0;
    return int(presets.size());
}

// Takes a position in the target's factory list and hands the target the entry found there. A
// negative position, one past the end or a target without a list changes nothing.
void AUQuorvelClient::SetCurrentPreset(int preset)
{
    AUPresetList presets;
    if (preset < 0 || AudioUnitGetProperty(m_Target, kAudioUnitProperty_FactoryPresets, kAudioUnitScope_Global, 0,
                                           &presets, nullptr) != noErr ||
        std::size_t(preset) >= presets.size())
        return;
    AudioUnitSetProperty(m_Target, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0,
                         &presets[std::size_t(preset)], sizeof(AUPreset));
}

// Returns the number the preset itself carries, or -1 when the target gives no answer, in which
// case the name is not touched. A name buffer needs 33 bytes.
int AUQuorvelClient::GetCurrentPreset(char* name) const
{
    AUPreset preset{};
    if (AudioUnitGetProperty(m_Target, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, &preset,
                             nullptr) != noErr)
        return -1;
    if (name != nullptr)
        CopyAscii(name, preset.presetName, 32);
    return preset.presetNumber;
}

OSStatus AUQuorvelClient::AudioUnitBaseGetParameter(void* storage, std::uint32_t id, std::uint32_t scope,
                                                    std::uint32_t element, float* value)
{
    return AudioUnitGetParameter(static_cast<AUQuorvelClient*>(storage)->m_Target, id, scope, element, value);
}

OSStatus AUQuorvelClient::AudioUnitBaseSetParameter(void* storage, std::uint32_t id, std::uint32_t scope,
                                                    std::uint32_t element, float value, std::uint32_t offset)
{
    // Goes through SetParameter, as the dispatched call does, so that a write by either route
    // reaches the server.
    return static_cast<AUQuorvelClient*>(storage)->SetParameter(id, scope, element, value, offset);
}

OSStatus AUQuorvelClient::AudioUnitBaseRender(void* storage, std::uint32_t* flags, const void* timeStamp,
                                              std::uint32_t bus, std::uint32_t frames, void* buffers)
{
    // Called on the audio thread: it does nothing but pass the call to the target, and should gain
    // no locks or allocations.
    return AudioUnitRender(static_cast<AUQuorvelClient*>(storage)->m_Target, flags, timeStamp, bus, frames, buffers);
}

OSStatus AUQuorvelClient::AudioUnitMIDIEventProc(void* storage, std::uint32_t status, std::uint32_t data1,
                                                 std::uint32_t data2, std::uint32_t offset)
{
    return MusicDeviceMIDIEvent(static_cast<AUQuorvelClient*>(storage)->m_Target, status, data1, data2, offset);
}

OSStatus AUQuorvelClient::SetParameter(std::uint32_t id, std::uint32_t scope, std::uint32_t element, float value,
                                       std::uint32_t offset)
{
    const AudioUnitParameter target{m_Target, id, scope, element};
    // With the wrapper's listener as the sender, ParameterListener does not get this change; the
    // server is told directly below, once and not twice.
    AUParameterListenerNotify(m_EventListener, nullptr, &target);
    const OSStatus result = AudioUnitSetParameter(m_Target, id, scope, element, value, offset);
    // The host's write is the host's, as with every other wrapper: the server tests
    // pick-up again after host automation.
    const int index = IndexOf(id);
    // An ID outside the map has no index the server could know, so it is set on the target without
    // an event.
    if (m_Connection != nullptr && index >= 0)
        m_Connection->SendEvent(index, false);
    return result;
}

// Readies the instance for the server and may run many times in its life: the listener and the ID
// map are rebuilt on each run, while the timer, the identifier and the registration are kept once
// made. A false result reaches the host as a failed initialisation.
bool AUQuorvelClient::Initialize()
{
    if (m_Target == nullptr)
        return false;
    SetupParameterListener();
    // Checked before the timer is installed, because TheTimerProc uses the connection without a
    // test.
    if (m_Connection == nullptr) {
        Cleanup();
        return false;
    }
    // A second timer would overwrite m_Timer, and the first could then no longer be removed. The
    // timer fires at once and then every millisecond.
    if (!m_TimerInstalled) {
        if (InstallEventLoopTimer(0.0, 0.001, &TheTimerProc, this, &m_Timer) != noErr)
            return false;
        m_TimerInstalled = true;
    }
    // One identifier for the instance's life, unless a project brings back its own.
    if (m_InstanceGUID.IsNULL())
        m_InstanceGUID = Quorvel::GUID::Create();
    // A unit that is not to be wrapped still initialises and works for the host; it is just not
    // registered with the server.
    if (!ShouldWrapAudioUnit(m_TargetSubtype, m_TargetDesc.componentManufacturer, m_TargetDesc.componentType))
        return true;
    const bool initialized = m_Connection->Initialize();
    // The restored identifier is sent again only after the first success. From then on
    // OnLoadHook's own call reaches a connection that is initialised.
    if (initialized && !m_Registered) {
        m_Registered = true;
        if (m_GUIDRestored)
            m_Connection->LoadInstanceGUID(m_InstanceGUID);
    }
    return initialized;
}

void AUQuorvelClient::SetupParameterListener()
{
    // The ID array must be fresh before the loop below, which registers by its indices.
    BuildIDMaps();
    // The last Initialize's listener would go on hearing the target.
    DisposeListener();
    // The two times are in seconds: notices are delivered about every millisecond, and value
    // changes of one parameter closer than 10 milliseconds may be merged.
    AUEventListenerCreate(&ParameterListener, this, 0.001, 0.01, &m_EventListener);
    for (std::size_t k = 0; k < m_ParamIDs.size(); ++k) {
        AudioUnitParameterInfo info{};
        // The same test as in GetParamInfo, so only parameters the server can be told about are
        // heard.
        if (!ParameterInfo(int(k), info) || (info.flags & kReadWrite) != kReadWrite)
            continue;
        for (std::uint32_t type : {kAudioUnitEvent_ParameterValueChange, kAudioUnitEvent_BeginParameterChangeGesture,
                                   kAudioUnitEvent_EndParameterChangeGesture}) {
            const AudioUnitEvent event{type, {m_Target, m_ParamIDs[k], kAudioUnitScope_Global, 0}};
            AUEventListenerAddEventType(m_EventListener, this, &event);
        }
    }
}

void AUQuorvelClient::BuildIDMaps()
{
    // Stays 0 if the target does not answer, which leaves both the array and the map empty.
    std::uint32_t size = 0;
    AudioUnitGetPropertyInfo(m_Target, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, &size, nullptr);
    const std::size_t n = size / 4;
    m_ParamIDs.assign(n, 0);
    std::uint32_t read = size;
    // When the list has a size but cannot be read, the IDs are taken to be 0 to n - 1, replacing
    // whatever the failed read left in the array.
    if (n == 0 || AudioUnitGetProperty(m_Target, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0,
                                       m_ParamIDs.data(), &read) != noErr)
        for (std::size_t k = 0; k < n; ++k)
            m_ParamIDs[k] = std::uint32_t(k);
    // emplace does not replace an entry, so without this the indices of an earlier Initialize
    // would survive. For the IDs 7, 9, 7 the map holds 7 at 0 and 9 at 1, while index 2 still
    // leads to ID 7 through the array.
    m_IDMap.clear();
    for (std::size_t k = 0; k < n; ++k)
        m_IDMap.emplace(m_ParamIDs[k], int(k));  // an ID listed twice keeps its first index
}

// Disposing of the listener drops its registrations with it. The pointer is cleared so that the
// destructor can call this whether or not Initialize ever ran.
void AUQuorvelClient::DisposeListener()
{
    if (m_EventListener != nullptr)
        AUListenerDispose(m_EventListener);
    m_EventListener = nullptr;
}

// Stops the timer only. The flag makes repeated calls harmless, and clearing it lets the next
// Initialize install a new timer.
void AUQuorvelClient::Cleanup()
{
    if (m_TimerInstalled)
        RemoveEventLoopTimer(m_Timer);
    m_Timer = nullptr;
    m_TimerInstalled = false;
}

void AUQuorvelClient::TheTimerProc(EventLoopTimerRef, void* object)
{
    // The object is the instance given to InstallEventLoopTimer, so the timer must be removed
    // before the instance goes.
    static_cast<AUQuorvelClient*>(object)->m_Connection->Update();
}

void AUQuorvelClient::ParameterListener(void* object, void*, const AudioUnitEvent* event, std::uint64_t, float)
{
    auto* self = static_cast<AUQuorvelClient*>(object);
    // Only value changes go to the server; the begin and end of a gesture are just passed on to
    // the host below.
    if (event->mEventType == kAudioUnitEvent_ParameterValueChange) {
        Quorvel::Client* client = nullptr;
        AudioUnitGetProperty(self->mComponentInstance, kPropertyClient, kScope, 0, &client, nullptr);
        const int index = self->IndexOf(event->mArgument.mParameterID);
        // The index is -1 for an ID the map does not hold, and no event is sent for it.
        if (client != nullptr && client->GetConnection() != nullptr && index >= 0)
            client->GetConnection()->SendEvent(index, false);
    }
    AudioUnitEvent own = *event;
    // The event came in under the target's name, which the host does not listen to, so a copy is
    // sent out under the wrapper's.
    own.mArgument.mAudioUnit = self->mComponentInstance;
    // The listener and object are those of the registration in SetupParameterListener, which marks
    // this instance as the sender and keeps the notice from coming back here.
    AUEventListenerNotify(self->m_EventListener, self, &own);
}
