#pragma once
// The Audio Unit test host: registers the components of the Components folders, opens
// one, and plays the host's side of the format: initialising, the class info of its
// projects, parameters through fast dispatch, listening to the unit's parameters, and
// its editor through the CocoaUI property. It records every event its listener hears.
// WriteComponentBundle lays out a macOS-shaped component bundle for it.
//
// Thread contract: the host's thread (its main thread) only.
#include "platform/hosts/audiounit/AUCocoaViewFactory.h"
#include "platform/hosts/audiounit/AudioUnitInterface.h"

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace Platform {
class Bundle;
class UiView;
}

namespace AudioUnitHosting {

// One component of a bundle: its codes, its name (bytes after the length) and entry.
struct ComponentEntry {
    ComponentDescription description;
    std::string name;
    std::string entry;
};

// Writes folder/<name>.component with the code copied from executable and the
// resource file registering the components.
void WriteComponentBundle(const std::string& folder, const std::string& name, const std::string& executable,
                          const std::vector<ComponentEntry>& components);

// A host's saved class info as text: one entry a line, "<key>\tn\t<number>" or
// "<key>\ts\t<text>"; byte entries are not kept.
void WriteClassInfo(std::ostream& out, const AUClassInfo& info);
AUClassInfo ReadClassInfo(std::istream& in);

class AudioUnitHost {
public:
    struct HeardEvent {
        AudioUnitEvent event;
        float value;
    };

    AudioUnitHost();
    ~AudioUnitHost();
    AudioUnitHost(const AudioUnitHost&) = delete;
    AudioUnitHost& operator=(const AudioUnitHost&) = delete;

    // Opens the first component with these codes; false when there is none or it fails.
    bool Open(FourCharCode type, FourCharCode subtype, FourCharCode manufacturer);
    void Close();
    AudioUnit Unit() const { return m_Unit; }

    OSStatus Initialize() { return AudioUnitInitialize(m_Unit); }
    OSStatus Uninitialize() { return AudioUnitUninitialize(m_Unit); }
    OSStatus SaveClassInfo(AUClassInfo& info) const;
    OSStatus RestoreClassInfo(const AUClassInfo& info);
    // Sets a parameter as the host's automation does: through the fast-dispatch function
    // when the unit offers one, else through the Component Manager.
    OSStatus SetParameter(std::uint32_t id, float value);
    float GetParameter(std::uint32_t id) const;

    // Listens to changes and gestures of the parameter on unit (the opened one by default).
    void Listen(std::uint32_t id, AudioUnit unit = nullptr);
    const std::vector<HeardEvent>& Heard() const { return m_Heard; }
    void ClearHeard() { m_Heard.clear(); }

    // The editor: reads the CocoaUI property, makes the factory once and a view from it,
    // which goes into parent. False when the unit offers none.
    bool OpenEditor(Platform::UiView& parent);

    // Runs the event loop's due timers.
    void Idle() { RunCurrentEventLoop(0); }

private:
    static void Listener(void* self, void* object, const AudioUnitEvent* event, std::uint64_t time, float value);

    AudioUnit m_Unit = nullptr;
    AUEventListenerRef m_Listener = nullptr;
    std::vector<HeardEvent> m_Heard;
    std::unique_ptr<Platform::Bundle> m_ViewBundle;
    std::unique_ptr<AUCocoaViewFactory> m_ViewFactory;
};

} // namespace AudioUnitHosting
