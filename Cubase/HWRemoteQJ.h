#pragma once
// The remote device that shows the host's mixer to the server: towards the host it
// declares a fixed layout of 1024 controls (transport, 128 channel strips with their
// name cells, the master fader and the track-select controls) and receives their values
// and the channel names; towards the server it is the client "Cubase" (or "Nuendo") of
// 772 parameters.
//
// Thread contract: the host's thread for remote devices. The connection calls the
// client operations back from inside onIdle (its Update), on that same thread.
#include "HWRemote.sdk/public.sdk/source/hwremote/HWRemoteBase.h"
#include "SDK/include/Client.h"

namespace Quorvel {
class Connection;
}

class HWRemoteQJ : public HWRemote::HWRemoteBase, public Quorvel::Client {
public:
    using int32 = Steinberg::int32;

    // Control addresses of the layout.
    static constexpr int kTransportControls = 6;
    static constexpr int kFirstChannelControl = 6;
    static constexpr int kFirstNameCell = 774;
    static constexpr int kMasterFader = 902;
    static constexpr int kFirstSelect = 903;
    static constexpr int kTracks = 121;
    static constexpr int kNumControls = 1024;
    // The channels' names: 128 cells of 25 characters.
    static constexpr int kChannels = 128;
    static constexpr int kCellWidth = 25;
    static constexpr int kDisplaySize = kChannels * kCellWidth;
    // Server parameters.
    static constexpr int kChannelParams = 768;
    static constexpr int kMasterParam = 768;
    static constexpr int kNextTrackParam = 769;
    static constexpr int kPreviousTrackParam = 770;
    static constexpr int kCurrentTrackParam = 771;
    static constexpr int kNumParams = 772;
    static constexpr int kSends = 8;
    // What PullCtrlValue gives for a control without a value.
    static constexpr float kNoValue = -239876288.0f;

    // The factory's create function: a new device with one reference.
    static Steinberg::FUnknown* createInstance(void* context);

    HWRemoteQJ() = default;

    // Host-facing operations.
    bool init(HWRemote::IHWRemoteStandard* standard) override;
    bool term() override;
    bool open() override;
    bool close() override;
    void sendController(const HWRemote::HWRemoteControl* control, int32 address, int32 value) override;
    void sendText(const char* text, int32 offset, int32 flag) override;
    void onIdle() override;
    ~HWRemoteQJ() override;

    // Quorvel::Client.
    void GetName(char* buffer) const override;
    void GetMfr(char* buffer) const override;
    void GetType(char* buffer) const override;
    Quorvel::GUID GetGUID() const override;
    void GetSaveName(char* buffer) const override { GetName(buffer); }
    void GetInstanceName(char* buffer) const override { GetName(buffer); }
    void SaveInstanceName(const char* name) override {}
    int GetNumParams() const override { return kNumParams; }
    bool GetParamInfo(int index, Quorvel::ParamInfo& info) override;
    float GetParamValue(int index, char* text) override;
    void SetParamValue(int index, float value) override;
    int GetNumPresets() const override { return kSends; }
    int GetCurrentPreset(char* name) const override;
    void SetCurrentPreset(int preset) override;
    bool SupportsTransport(_Transport transport) const override;
    void OnTransport(_Transport transport, float value) override;
    Quorvel::Connection* GetConnection() override { return m_Connection; }
    int GetParamControlHint(int index) const override;

    // The host's value of a control in 0..1 (kNoValue when it has none), and its text
    // (at most 8 characters, terminated; text may be null).
    float PullCtrlValue(int address, char* text);
    // The selected track 0-120, or -1.
    int GetCurrentTrack();
    void ChangeTrack(int delta);
    void SetCurrentTrack(int track);
    void UpdateSends();

    // Whether the host application is the post-production one.
    static bool IsNuendo();
    // The host control of a server parameter (0-768), or -1.
    static int ControlOfParam(int index);

private:
    bool DeclareTransport(HWRemote::IHWRemoteBank& bank);
    bool DeclareChannels();
    bool DeclareNameCells();
    bool DeclareMaster(HWRemote::IHWRemoteBank& bank);
    bool DeclareSelects();
    // Adds a control and maps it in layer "Mixer" of the group to function of channel.
    bool AddMapped(HWRemote::IHWRemoteGroup* group, const HWRemote::HWRemoteControl& control, int channel,
                   const char* function);
    void SelectLayer(HWRemote::IHWRemoteGroup* group, const char* layer);
    // The host value a server value x in 0..1 is sent as.
    static int HostValue(int index, float x);

    HWRemote::IHWRemoteGroup* m_FaderGroup = nullptr;
    HWRemote::IHWRemoteGroup* m_PanGroup = nullptr;
    HWRemote::IHWRemoteGroup* m_SendGroup = nullptr;
    Quorvel::Connection* m_Connection = nullptr;
    int m_SendLayer = 0;
    char m_Display[kDisplaySize + 1] = {};
};
