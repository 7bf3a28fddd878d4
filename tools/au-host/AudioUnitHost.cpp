/*
 * Lays out component bundles on disk, turns class info into text lines and back, and drives one
 * opened unit through the Audio Unit calls. Open puts the unit in m_Unit and Close clears it, so
 * Open has to succeed before parameters, class info or the editor are used. The event listener
 * belongs to the host object instead and lasts across units; its callback appends to m_Heard.
 */
#include "AudioUnitHost.h"
#include "platform/core/Bundle.h"
#include "platform/core/ResourceFile.h"
#include "platform/ui/UiView.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <istream>
#include <ostream>

namespace AudioUnitHosting {

namespace fs = std::filesystem;

namespace {

// Appends the highest byte first, whatever the machine's byte order: 0x53545220 becomes 53 54 52
// 20.
void PutWord(std::vector<std::uint8_t>& out, std::uint32_t word)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(std::uint8_t(word >> shift));
}

void PutId(std::vector<std::uint8_t>& out, std::int16_t id)
{
    out.push_back(std::uint8_t(std::uint16_t(id) >> 8));
    out.push_back(std::uint8_t(id));
}

} // namespace

void WriteComponentBundle(const std::string& folder, const std::string& name, const std::string& executable,
                          const std::vector<ComponentEntry>& components)
{
    const fs::path bundle = fs::path(folder) / (name + ".component");
    fs::create_directories(bundle / "Contents/MacOS");
    fs::create_directories(bundle / "Contents/Resources");
    fs::copy_file(executable, bundle / "Contents/MacOS" / name, fs::copy_options::overwrite_existing);
    std::vector<Platform::ResourceFile::Resource> resources;
    // One id per component, shared by its three resources: the second component's "thng", "dlle"
    // and "STR " are all 129.
    std::int16_t id = 128;
    for (const ComponentEntry& c : components) {
        // The "thng" data is 32 bytes: five description words (20), then two references of type
        // and id (6 each), which lead to the entry name and the component's name.
        std::vector<std::uint8_t> thing;
        for (std::uint32_t word : {c.description.componentType, c.description.componentSubType,
                                   c.description.componentManufacturer, c.description.componentFlags,
                                   c.description.componentFlagsMask})
            PutWord(thing, word);
        PutWord(thing, AUCode("dlle"));
        PutId(thing, id);
        PutWord(thing, AUCode("STR "));
        PutId(thing, id);
        resources.push_back({AUCode("thng"), id, thing});
        resources.push_back({AUCode("dlle"), id, std::vector<std::uint8_t>(c.entry.begin(), c.entry.end())});
        // The entry name is stored as a C string, so its terminating zero is part of the data.
        resources.back().data.push_back(0);
        // The name is a Pascal string, a count byte and then the characters; one byte can count no
        // more than 255.
        std::vector<std::uint8_t> text{std::uint8_t(c.name.size())};
        text.insert(text.end(), c.name.begin(), c.name.end());
        resources.push_back({AUCode("STR "), id, text});
        ++id;
    }
    const auto bytes = Platform::ResourceFile::Build(resources);
    std::ofstream(bundle / "Contents/Resources" / (name + ".rsrc"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void WriteClassInfo(std::ostream& out, const AUClassInfo& info)
{
    for (const auto& [key, value] : info) {
        if (const auto* number = std::get_if<std::int64_t>(&value))
            out << key << "\tn\t" << *number << "\n";
        else if (const auto* text = std::get_if<std::string>(&value))
            out << key << "\ts\t" << *text << "\n";
    }
}

AUClassInfo ReadClassInfo(std::istream& in)
{
    AUClassInfo info;
    std::string line;
    while (std::getline(in, line)) {
        const auto first = line.find('\t');
        // Skips lines without a one-character kind between two tabs. For "gain\tn\t5" the first
        // tab is at 4, the second must be at 6, and the value starts at 7. An empty value passes,
        // as the line is then exactly first + 3 long.
        if (first == std::string::npos || line.size() < first + 3 || line[first + 2] != '\t')
            continue;
        const std::string key = line.substr(0, first);
        const std::string value = line.substr(first + 3);
        // Any kind other than 'n' is read as text. A repeated key keeps its last value.
        if (line[first + 1] == 'n')
            info[key] = std::int64_t(std::strtoll(value.c_str(), nullptr, 10));
        else
            info[key] = value;
    }
    return info;
}

AudioUnitHost::AudioUnitHost()
{
    AUEventListenerCreate(&Listener, this, 0.001, 0.01, &m_Listener);
}

AudioUnitHost::~AudioUnitHost()
{
    Close();
    AUListenerDispose(m_Listener);
}

bool AudioUnitHost::Open(FourCharCode type, FourCharCode subtype, FourCharCode manufacturer)
{
    Close();
    // The zero flags mask leaves the flags out of the match.
    const ComponentDescription looking{type, subtype, manufacturer, 0, 0};
    const Component component = FindNextComponent(nullptr, &looking);
    return component != nullptr && OpenAComponent(component, &m_Unit) == noErr;
}

void AudioUnitHost::Close()
{
    // The factory goes first: it may hold what the unit's bundle made.
    m_ViewFactory.reset();
    if (m_Unit != nullptr)
        CloseComponent(m_Unit);
    // Cleared so that a second Close, or the destructor after one, does not close the unit twice.
    m_Unit = nullptr;
}

OSStatus AudioUnitHost::SaveClassInfo(AUClassInfo& info) const
{
    return AudioUnitGetProperty(m_Unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &info, nullptr);
}

OSStatus AudioUnitHost::RestoreClassInfo(const AUClassInfo& info)
{
    // The value passed is the address of the map object itself, so the size is that of the object,
    // not of its entries.
    return AudioUnitSetProperty(m_Unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &info,
                                sizeof info);
}

OSStatus AudioUnitHost::SetParameter(std::uint32_t id, float value)
{
    // The property's element argument carries the selector of the wanted routine. The returned
    // function takes the instance's storage where AudioUnitSetParameter takes the unit.
    AudioUnitSetParameterProc fast = nullptr;
    if (AudioUnitGetProperty(m_Unit, kAudioUnitProperty_FastDispatch, kAudioUnitScope_Global,
                             kAudioUnitSetParameterSelect, &fast, nullptr) == noErr &&
        fast != nullptr)
        return fast(GetComponentInstanceStorage(m_Unit), id, kAudioUnitScope_Global, 0, value, 0);
    return AudioUnitSetParameter(m_Unit, id, kAudioUnitScope_Global, 0, value, 0);
}

float AudioUnitHost::GetParameter(std::uint32_t id) const
{
    float value = 0.0f;
    AudioUnitGetParameter(m_Unit, id, kAudioUnitScope_Global, 0, &value);
    return value;
}

void AudioUnitHost::Listen(std::uint32_t id, AudioUnit unit)
{
    for (std::uint32_t type : {kAudioUnitEvent_ParameterValueChange, kAudioUnitEvent_BeginParameterChangeGesture,
                               kAudioUnitEvent_EndParameterChangeGesture}) {
        const AudioUnitEvent event{type, {unit != nullptr ? unit : m_Unit, id, kAudioUnitScope_Global, 0}};
        AUEventListenerAddEventType(m_Listener, this, &event);
    }
}

bool AudioUnitHost::OpenEditor(Platform::UiView& parent)
{
    AudioUnitCocoaViewInfo info;
    if (AudioUnitGetProperty(m_Unit, kAudioUnitProperty_CocoaUI, kAudioUnitScope_Global, 0, &info, nullptr) != noErr)
        return false;
    // The factory is kept for later editors until Close; after a failed load it stays null and the
    // next call tries again.
    if (!m_ViewFactory)
        m_ViewFactory = AUCocoaViewFactoryLoad(info, m_ViewBundle);
    auto view = m_ViewFactory ? m_ViewFactory->uiViewForAudioUnit(m_Unit, 400, 300) : nullptr;
    if (!view)
        return false;
    parent.AddSubview(std::move(view));
    return true;
}

void AudioUnitHost::Listener(void* self, void*, const AudioUnitEvent* event, std::uint64_t, float value)
{
    // The first argument is the host that the constructor registered. The event is copied because
    // Heard is read after this call has returned.
    static_cast<AudioUnitHost*>(self)->m_Heard.push_back({*event, value});
}

} // namespace AudioUnitHosting
