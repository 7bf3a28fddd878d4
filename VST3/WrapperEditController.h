#pragma once
// The object a VST3 host receives in place of each object the real plug-in's factory
// makes for a wrapped class. It passes every host call to the real object and, when the
// real object has an edit controller, it is the client of that plug-in instance: it
// lists the automatable parameters, reports edits of the host and of the plug-in's
// editor to the server, applies the server's requests as edits the host sees, and asks
// for focus when its editor opens.
//
// The connection is driven every millisecond on the host's user-interface thread when the
// host's context offers the Linux run loop. Hosts that offer none there (most offer one
// only through an open editor's frame, if at all) get the connection made, updated and
// given back on the wrappers' own connection thread, as the VST 2 wrapper does, so the
// plug-in reaches the server with no editor open.
//
// Thread contract: host calls on the host's controller thread; the timer or the
// connection thread, and so every SetParamValue, on the user-interface thread or that
// thread. The parameter list changes only where the connection runs; the connection
// serialises itself; the count is atomic; the instance name is locked.
#include "SDK/include/Client.h"
#include "platform/hosts/vst3/IRunLoop.h"
#include "platform/hosts/vst3/StateSides.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class WrapperEditController final : public Steinberg::Vst::ComponentStateSide<WrapperEditController>,
                                    public Steinberg::Vst::IComponentHandler,
                                    public Steinberg::Vst::ControllerStateSide<WrapperEditController>,
                                    public Quorvel::Client {
public:
    using tresult = Steinberg::tresult;
    using uint32 = Steinberg::uint32;
    using int32 = Steinberg::int32;
    using ParamID = Steinberg::Vst::ParamID;
    using ParamValue = Steinberg::Vst::ParamValue;

    // Takes over the caller's reference to the real object; one reference for the caller.
    WrapperEditController(Steinberg::FUnknown* real, const char* name, const char* vendor, const char* type,
                          const char* classId);

    // FUnknown
    tresult queryInterface(const Steinberg::TUID iid, void** obj) override;
    uint32 addRef() override;
    uint32 release() override;

    // IPluginBase
    tresult initialize(Steinberg::FUnknown* context) override;
    tresult terminate() override;

    // IComponent
    tresult getControllerClassId(Steinberg::TUID classId) override;
    tresult setIoMode(Steinberg::Vst::IoMode mode) override;
    int32 getBusCount(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir) override;
    tresult getBusInfo(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir, int32 index,
                       Steinberg::Vst::BusInfo& bus) override;
    tresult getRoutingInfo(Steinberg::Vst::RoutingInfo& inInfo, Steinberg::Vst::RoutingInfo& outInfo) override;
    tresult activateBus(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir, int32 index,
                        Steinberg::TBool state) override;
    tresult setActive(Steinberg::TBool state) override;
    tresult ComponentSetState(Steinberg::IBStream* state);
    tresult ComponentGetState(Steinberg::IBStream* state);

    // IEditController
    tresult setComponentState(Steinberg::IBStream* state) override;
    tresult ControllerSetState(Steinberg::IBStream* state);
    tresult ControllerGetState(Steinberg::IBStream* state);
    int32 getParameterCount() override;
    tresult getParameterInfo(int32 paramIndex, Steinberg::Vst::ParameterInfo& info) override;
    tresult getParamStringByValue(ParamID id, ParamValue valueNormalized, Steinberg::Vst::String128 string) override;
    tresult getParamValueByString(ParamID id, Steinberg::Vst::TChar* string, ParamValue& valueNormalized) override;
    ParamValue normalizedParamToPlain(ParamID id, ParamValue valueNormalized) override;
    ParamValue plainParamToNormalized(ParamID id, ParamValue plainValue) override;
    ParamValue getParamNormalized(ParamID id) override;
    tresult setParamNormalized(ParamID id, ParamValue value) override;
    tresult setComponentHandler(Steinberg::Vst::IComponentHandler* handler) override;
    Steinberg::IPlugView* createView(Steinberg::FIDString name) override;

    // IComponentHandler (the real controller's calls)
    tresult beginEdit(ParamID id) override;
    tresult performEdit(ParamID id, ParamValue valueNormalized) override;
    tresult endEdit(ParamID id) override;
    tresult restartComponent(int32 flags) override;

    // Quorvel::Client
    void GetName(char* buffer) const override;
    void GetMfr(char* buffer) const override;
    void GetType(char* buffer) const override;
    Quorvel::GUID GetGUID() const override { return m_GUID; }
    void GetSaveName(char* buffer) const override;
    void GetInstanceName(char* buffer) const override;
    void SaveInstanceName(const char* name) override;
    int GetNumParams() const override { return int(m_ParamIds.size()); }
    bool GetParamInfo(int index, Quorvel::ParamInfo& info) override;
    float GetParamValue(int index, char* text) override;
    void SetParamValue(int index, float value) override;
    void TouchParam(int index, bool touch) override;
    Quorvel::Connection* GetConnection() override { return m_Connection; }

    // Rebuilds the list when the real parameter count changed.
    void UpdateParameterList();
    // The list position of a parameter id, -1 when it is not listed.
    int GetParamIndex(ParamID id) const;
    // One timer period: the list, then the connection.
    static void timerProc(WrapperEditController* self);
    const std::string& Name() const { return m_Name; }

private:
    // The timer's handler for the host's run loop; it lives inside the controller.
    struct TimerHandler final : Steinberg::Linux::ITimerHandler {
        WrapperEditController* owner = nullptr;
        tresult queryInterface(const Steinberg::TUID iid, void** obj) override;
        uint32 addRef() override { return 2; }
        uint32 release() override { return 1; }
        void onTimer() override { timerProc(owner); }
    };

    ~WrapperEditController();
    // Makes the connection where it will run: on the host's run loop in the context, or
    // else on the connection thread.
    void Connect(Steinberg::FUnknown* context);
    void MakeConnection();
    void Disconnect();
    ParamID ListedId(int index) const { return m_ParamIds[std::size_t(index)]; }
    bool IsListed(int index) const { return index >= 0 && std::size_t(index) < m_ParamIds.size(); }

    std::atomic<uint32> m_RefCount{1};
    TimerHandler m_Timer;
    Steinberg::Linux::IRunLoop* m_HostRunLoop = nullptr;  // owned reference while the timer runs there
    bool m_OnThread = false;                                // the connection runs on the connection thread
    Steinberg::FUnknown* m_Real;
    Steinberg::Vst::IEditController* m_RealController = nullptr;
    Steinberg::Vst::IComponentHandler* m_HostHandler = nullptr;
    Steinberg::IPluginBase* m_RealBase = nullptr;
    Steinberg::Vst::IComponent* m_RealComponent = nullptr;
    Quorvel::Connection* m_Connection = nullptr;
    std::string m_Name;          // also the save name
    // Follows the editor window's title, which the editor's watch reports on a thread of
    // its own while the connection reads the name.
    mutable std::mutex m_InstanceNameLock;
    std::string m_InstanceName;
    std::string m_Type;
    std::string m_Vendor;
    Quorvel::GUID m_GUID;
    std::vector<ParamID> m_ParamIds;
    std::vector<int32> m_ParamIndexes;
    int32 m_LeftOut = 0;
};
