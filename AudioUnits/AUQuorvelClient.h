#pragma once
// The Audio Unit wrapper: one component bundle that stands for every wrapped unit. Each
// of its registered components carries in its name the codes of the real unit (the
// target); an opened instance opens the target, hands it every call it does not take
// over, and is the target's client of the server. It takes over the parameter calls,
// the private properties, the class info (where the instance's name and identifier ride
// in the host's project) and the editor's view class.
// AUQuorvelClient.cpp holds the component and its dispatch; AUQuorvelClientParams.cpp
// the client operations, parameters and listener.
//
// Thread contract: component calls on the host's threads, Open serialised by the
// component base's lock; the listener and the timer on the main thread's event loop;
// Render and MIDI on the audio thread, straight to the target. The connection guards
// itself; the ID array and map change only inside Initialize.
#include "SDK/include/Client.h"
#include "platform/hosts/audiounit/ComponentBase.h"

#include <cstdint>
#include <map>
#include <vector>

class AUQuorvelClient : public ComponentBase, public Quorvel::Client {
public:
    // The private scope ('LC') and properties.
    static constexpr std::uint32_t kScope = 19523;
    static constexpr std::uint32_t kPropertyTarget = 64000;       // get: the target unit
    static constexpr std::uint32_t kPropertyClient = 64001;       // get: the Quorvel::Client*
    static constexpr std::uint32_t kPropertyAutoFocus = 64005;    // set: focus request
    static constexpr std::uint32_t kPropertyInstanceName = 64006; // set: const char* name
    static constexpr const char* kNameKey = "QuorvelInstanceName";
    static constexpr const char* kGUIDKey = "QuorvelInstanceGUID";
    static constexpr const char* kBundleIdentifier = "com.haldmere.audiounit.AUQuorvelClient";
    static constexpr const char* kViewClass = "AUQuorvelClientCocoaView";

    explicit AUQuorvelClient(ComponentInstance instance);
    ~AUQuorvelClient() override;

    void PreDestructor() override;
    static OSStatus ComponentEntryDispatch(ComponentParameters* params, AUQuorvelClient* object);

    // Quorvel::Client
    void GetName(char* buffer) const override;
    void GetMfr(char* buffer) const override;
    void GetType(char* buffer) const override;
    Quorvel::GUID GetGUID() const override;
    void GetSaveName(char* buffer) const override;
    void GetInstanceName(char* buffer) const override;
    void SaveInstanceName(const char* name) override;
    int GetNumParams() const override;
    bool GetParamInfo(int index, Quorvel::ParamInfo& info) override;
    float GetParamValue(int index, char* text) override;
    void SetParamValue(int index, float value) override;
    int GetNumPresets() const override;
    int GetCurrentPreset(char* name) const override;
    void SetCurrentPreset(int preset) override;
    Quorvel::Connection* GetConnection() override { return m_Connection; }
    void TouchParam(int index, bool touch) override;

    // Fast dispatch (the host calls them with the instance's storage).
    static OSStatus AudioUnitBaseGetParameter(void* storage, std::uint32_t id, std::uint32_t scope,
                                              std::uint32_t element, float* value);
    static OSStatus AudioUnitBaseSetParameter(void* storage, std::uint32_t id, std::uint32_t scope,
                                              std::uint32_t element, float value, std::uint32_t offset);
    static OSStatus AudioUnitBaseRender(void* storage, std::uint32_t* flags, const void* timeStamp,
                                        std::uint32_t bus, std::uint32_t frames, void* buffers);
    static OSStatus AudioUnitMIDIEventProc(void* storage, std::uint32_t status, std::uint32_t data1,
                                           std::uint32_t data2, std::uint32_t offset);

private:
    OSStatus GetProperty(ComponentParameters* params);
    OSStatus SetProperty(ComponentParameters* params);
    OSStatus SetParameter(std::uint32_t id, std::uint32_t scope, std::uint32_t element, float value,
                          std::uint32_t offset);

    void ExtractNameAndMfr(const std::string& text);
    void GetAudioUnitDesc(FourCharCode type, FourCharCode subtype, FourCharCode manufacturer);
    void SetTargetUnit();
    void CloseTarget();
    void OnSaveHook(AUClassInfo& info);
    void OnLoadHook(const AUClassInfo& info);

    bool Initialize();
    void SetupParameterListener();
    void BuildIDMaps();
    void DisposeListener();
    void Cleanup();
    // The target's parameter information for the client's index; false outside the ID
    // array or when the target gives none.
    bool ParameterInfo(int index, AudioUnitParameterInfo& info) const;
    // The client's index of a target parameter ID; -1 when it is not one.
    int IndexOf(std::uint32_t id) const;
    static void TheTimerProc(EventLoopTimerRef timer, void* object);
    static void ParameterListener(void* object, void* sender, const AudioUnitEvent* event, std::uint64_t time,
                                  float value);

    AUEventListenerRef m_EventListener = nullptr;
    Quorvel::Connection* m_Connection = nullptr;
    ComponentDescription m_TargetDesc{};
    AudioUnit m_Target = nullptr;
    std::intptr_t m_Private[3] = {0, 0, 0};  // properties 64002 to 64004, never read
    EventLoopTimerRef m_Timer = nullptr;
    bool m_TimerInstalled = false;
    char m_InstanceName[64] = {};
    char m_PluginName[64] = {};
    char m_MfrName[64] = {};
    bool m_Instrument = false;
    FourCharCode m_TargetSubtype = 0;
    std::vector<std::uint32_t> m_ParamIDs;
    std::map<std::uint32_t, int> m_IDMap;
    Quorvel::GUID m_InstanceGUID;
    std::int32_t m_TouchCount = 0;
    bool m_GUIDRestored = false;  // by a class info read before the server knew the client
    bool m_Registered = false;    // the connection initialised once
};
