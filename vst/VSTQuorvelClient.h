#pragma once
// The VST 2 wrapper: one object per plug-in instance in the host. The host sees only the
// wrapper's own effect; behind it the wrapper loads the real plug-in named in the wrapper
// ini file, mirrors its description with six hidden parameters added, forwards every
// host call to it, watches every call it makes to the host, and reports it to the server
// as a client. It keeps the instance's name and identifier in the host's project through
// the hidden parameters and a tail on the real plug-in's chunk.
// VSTQuorvelClient.cpp holds loading and forwarding; VSTQuorvelClientData.cpp the client
// operations, the hidden parameters and the chunk tail.
//
// Thread contract: the host calls dispatcher opcodes on its main thread, processing on its
// audio thread, parameters on either; the real plug-in calls the host from any thread. The
// connection guards itself; the instance table is guarded (InstanceTable.h); the touched
// index, the name and the initialized flag are atomic. Nothing here throws out of a
// host entry point.
#include "SDK/include/Client.h"
#include "platform/hosts/vst2/Vst2Interface.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class PluginLoader;

class VSTQuorvelClient : public Quorvel::Client {
public:
    // The chunk tail: 8 name bytes, the magic, the GUID's four little-endian words.
    static constexpr std::size_t kTailSize = 28;
    static constexpr std::size_t kOldTailSize = 12;
    static constexpr std::uint8_t kMagic[4] = {0x5B, 0x3F, 0x6A, 0xCD};
    static constexpr int kHiddenParams = 6;
    // The wrapper shows the host an id of its own, derived from the real plug-in's, so a
    // host lists both side by side and a saved project reopens with the one it was saved
    // with; the server still knows the plug-in by the real id.
    static constexpr std::int32_t WrappedUniqueId(std::int32_t real) { return real ^ 0x5172766C; }

    // The entry point's work: the wrapper's effect, or null when the host is too old
    // (answers 0 to its version), nothing is wrapped here, or the real plug-in fails.
    static Vst2::AEffect* Main(Vst2::HostCallback host);

    explicit VSTQuorvelClient(Vst2::HostCallback host);
    ~VSTQuorvelClient() override;
    VSTQuorvelClient(const VSTQuorvelClient&) = delete;
    VSTQuorvelClient& operator=(const VSTQuorvelClient&) = delete;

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

    // The host's calls, through the own effect's entry points.
    virtual std::intptr_t Vdispatcher(std::int32_t opcode, std::int32_t index, std::intptr_t value, void* ptr,
                                      float opt);
    virtual void Vprocess(float** inputs, float** outputs, std::int32_t frames);
    virtual void VprocessReplacing(float** inputs, float** outputs, std::int32_t frames);
    virtual void VprocessDouble(double** inputs, double** outputs, std::int32_t frames);
    virtual void VsetParameter(std::int32_t index, float value);
    virtual float VgetParameter(std::int32_t index);

    // The chunk tail: after the real effGetChunk (dataPointer is the host's void**), and
    // before the real effSetChunk; each returns the size to hand on.
    std::intptr_t SaveChunk(void* dataPointer, std::intptr_t size);
    std::intptr_t LoadChunk(const void* data, std::intptr_t size);
    static bool CheckMagic(const std::uint8_t* data, std::intptr_t position);

    Vst2::AEffect* Effect() { return &m_Effect; }
    const Quorvel::GUID& InstanceGUID() const { return m_InstanceGUID; }

private:
    static std::intptr_t Sdispatcher(Vst2::AEffect* e, std::int32_t opcode, std::int32_t index, std::intptr_t value,
                                     void* ptr, float opt);
    static void Sprocess(Vst2::AEffect* e, float** inputs, float** outputs, std::int32_t frames);
    static void SprocessReplacing(Vst2::AEffect* e, float** inputs, float** outputs, std::int32_t frames);
    static void SprocessDouble(Vst2::AEffect* e, double** inputs, double** outputs, std::int32_t frames);
    static void SsetParameter(Vst2::AEffect* e, std::int32_t index, float value);
    static float SgetParameter(Vst2::AEffect* e, std::int32_t index);

    // The real plug-in's calls to the host.
    static std::intptr_t HostCallback(Vst2::AEffect* effect, std::int32_t opcode, std::int32_t index,
                                      std::intptr_t value, void* ptr, float opt);
    std::intptr_t HostCallbackHook(Vst2::AEffect* effect, std::int32_t opcode, std::int32_t index,
                                   std::intptr_t value, void* ptr, float opt);
    static void OnViewEvent(void* userData, unsigned int event, void* data);

    static std::string FindPluginPath();
    static std::string FindPluginName();
    bool LoadPlugin(const std::string& path);
    void ReadVSTStructure();
    bool WantsMIDI() const;
    void Resumed();
    std::intptr_t RealDispatch(std::int32_t opcode, std::int32_t index = 0, std::intptr_t value = 0,
                               void* ptr = nullptr, float opt = 0.0f) const;
    // The host's name of the plug-in (effGetEffectName, effGetProductString): the real one
    // marked as wrapped, so that hosts list the two apart; the server gets the real one.
    std::intptr_t DispatchName(std::int32_t opcode, void* ptr) const;
    int RealParams() const { return m_RealEffect ? m_RealEffect->numParams : 0; }

    // The hidden parameters (index relative to the first one).
    void SetHidden(int hidden, float value);
    float GetHidden(int hidden);

    Vst2::AEffect m_Effect{};
    std::unique_ptr<PluginLoader> m_Loader;
    Vst2::AEffect* m_RealEffect = nullptr;
    Quorvel::Connection* m_Connection = nullptr;
    // The instance name's eight bytes in one value: the editor's watch renames the instance
    // on its own thread, and no reader may see half of one name and half of another.
    std::atomic<std::uint64_t> m_Name{0};
    Quorvel::GUID m_InstanceGUID;
    bool m_GUIDRestored = false;  // by a project: loaded again once the server knows the client
    bool m_Registered = false;    // Initialize succeeded once
    std::unique_ptr<std::uint8_t[]> m_ChunkBuffer;
    std::atomic<std::int32_t> m_TouchedIndex{-1};
    std::string m_WrapperName;
    Vst2::HostCallback m_HostCallback;
    std::atomic<bool> m_Initialized{false};
};
