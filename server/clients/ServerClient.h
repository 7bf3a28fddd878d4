#pragma once
// The server-side proxy of one registered client: built on the client's registry slot
// when its add request is served, it owns the server's two socket ends for that client,
// keeps a cache of the client's parameters (description, value, text, hint, touch),
// turns the client's messages into calls on the device list, and sets, touches and
// refreshes parameters for the rest of the server.
//
// Thread contract:
// - Built, opened, ticked and destroyed on the server thread (its socket reader is a
//   source of that thread's run loop); every operation runs there, except:
// - GetClientName, GetMfrName, GetTypeName, GetNumParameters, GetUniqueID,
//   ShouldShowInBrowser, GetID, GetCurrentPresetName, GetInstanceName and GetFileName
//   may be called from the main thread (QuorvelServer::GetAllClientInfo, under the
//   client-list lock while the proxy lives). The texts the server thread changes are
//   kept under the proxy's own lock; the slot's texts are read with their bounds.
// - The static connection list and callback: any thread, under the callback lock. The
//   callback runs on the server thread, inside OnClientConnection.
#include "SDK/include/GUID.h"
#include "SDK/include/ParamInfo.h"
#include "server/clients/IViewClient.h"
#include "server/clients/ParamState.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct ClientData;
struct UIEvent;
struct TransportEvent;
class IQuorvelServer;
class HeteroQueueReader;
class HeteroQueueWriter;
class QuorvelDevice;

class ServerClient : public IViewClient {
public:
    // Parameters beyond this many are not served.
    static constexpr int kMaxParameters = 2048;
    // A client that has not connected to the server's socket this long after its slot
    // was taken died during registration.
    static constexpr std::int64_t kProcessIdGraceMs = 30000;
    static constexpr int kLockWaitMs = 2000;
    // What may wait for room in the client's socket: far more than all the requests of
    // opening a client of kMaxParameters, so only a client that stopped reading reaches it.
    static constexpr std::size_t kSendBacklogBytes = 256 * 1024;
    // Messages of one type kept from the client between ticks; beyond it the client's
    // bytes wait in its socket, so a client that floods holds its own data.
    static constexpr std::size_t kMaxQueuedMessages = 2048;

    // Creates the server's listening socket (published in the slot), the writer towards
    // the client's socket, and writes id into the slot last.
    ServerClient(int id, ClientData& slot, IQuorvelServer& server);
    // Reports the disconnection, frees the slot (id -1), destroys the client's control
    // maps and closes the sockets (removing the socket file).
    ~ServerClient() override;
    ServerClient(const ServerClient&) = delete;
    ServerClient& operator=(const ServerClient&) = delete;

    // The client type; the Nuendo client of the Cubase/Nuendo plug-in answers as its
    // Cubase client, so that both hosts share control maps.
    Quorvel::GUID GetUniqueID() const override;
    // The slot's counts, the parameter count within 0..kMaxParameters.
    int GetNumParameters() const override;
    int GetNumPresets() const override;
    std::string GetParameterName(int index) const override;
    std::string GetClientName() const override;
    std::string GetCurrentPresetName() const override;
    int GetCurrentPreset() const override { return m_CurrentPreset; }

    // The id the server gave the client; what the client writes into the slot's id
    // changes nothing (the slot's id is put back on the next tick).
    int GetID() const { return m_Id; }
    bool HoldsSlot(const ClientData& slot) const { return m_Slot == &slot; }
    // Whether the slot still names this client: its id, and the process that connected
    // to the server's socket (once one did). A request for a slot that does not is not
    // the client's own.
    bool SlotIsItsOwn() const;
    std::string GetMfrName() const;
    std::string GetTypeName() const;
    // The name the client's control maps are stored under; "Nuendo" answers as "Cubase".
    std::string GetFileName() const;
    std::string GetInstanceName() const;
    // Null until the client reported a valid one.
    Quorvel::GUID GetInstanceGUID() const { return m_InstanceGUID; }
    // False for a client without parameters, the ReWire transport client and "Klopfgeist".
    bool ShouldShowInBrowser() const;

    // Completes the connection when the client's open request is served: gathers the
    // control hints that have come, asks for every parameter's description, has every
    // device build a control map and reports the connection.
    void Open(const char* fileName, Quorvel::GUID type);
    bool IsOpen() const { return m_Open; }
    // One tick's work. When the client's process is gone the proxy asks the server to
    // remove it and returns at once: by then it no longer exists.
    void ProcessEvents();
    // Before the client is removed (its request, or its process gone): what it sent
    // before it left (a host that saves its project and closes the plug-in at once) may
    // still be in its socket or parsed and not served, and is carried out first.
    void ProcessLastEvents();

    // The cached state of a parameter, growing the table up to index. Indices of
    // kMaxParameters or more are reported on standard error and share the state at
    // kMaxParameters; a negative index gets a scratch state outside the table.
    ParamState& GetParameter(int index);
    void RequestParameterInfo(int index);
    // Asks the client for the parameter's value unless a request is outstanding.
    void UpdateParameter(int index);
    // The cached value (0 for a negative index), asking for a fresh one when it is not valid.
    float GetParameterValue(int index);
    // Copies the cached text into out (kMaxText + 1 bytes) when the value is valid;
    // otherwise empties out, asks for a fresh value and returns false.
    bool GetParameterValueString(int index, char* out);
    // Sets the parameter (value 0..1, or 128 plus a relative step with noStore); unless
    // noStore the value is cached as the server's. True when the request went out.
    bool SetParameterValue(int index, float value, const std::uint64_t& time, bool noStore);
    // Tells the client that the user touches (513) or releases (512) the parameter;
    // unless noStore the touch is recorded, and holds off the client's values meanwhile.
    void TouchParameter(int index, bool touch, const std::uint64_t& time, bool noStore);
    // Sets the first parameter carrying hint to 1; false when none carries it.
    bool SetParamIfPossible(int hint);
    bool SupportsMixerTrackFeedback() const;
    bool IsBankingMixer() const;
    // The index of the parameter the client reported last (-1: none); its description
    // into out when there is one.
    int GetLearnParameter(Quorvel::ParamInfo& out) const;
    // Forgets it: a control map that starts learning waits for the next report.
    void ClearLearnParameter() { m_LearnIndex = -1; }

    void PresetChanged(int preset, const char* name);
    // Invalidates every cached value and refreshes the client's control maps.
    void InvalidateAll();
    // Has the client select that preset.
    void SetCurPreset(int preset);
    // Pushes a user-interface message to the client (a device telling it whether it is
    // mapped now); true when it went out.
    bool SendUIEvent(const UIEvent& event);
    // The slot's transport mask: bit t set when the client takes transport command t.
    std::uint32_t GetTransportMask() const;
    // Pushes a transport command to the client; true when it went out.
    bool SendTransportEvent(const TransportEvent& event);
    // Keeps a non-empty name; an empty one is ignored.
    void StoreInstanceName(const std::string& name);
    // Stores the name and sends it to the client to keep in the host's project.
    void SetInstanceName(const std::string& name);
    // Follows the slot's parameter count and asks for every description again.
    void ParamCountChanged();
    // Applies the queued control hints; how many were applied.
    int ProcessParamHints();

    // The application delegate's function, called after every connection and
    // disconnection of a client.
    static void SetConnectionCallback(void* refcon, void (*callback)(void*));
    static void OnClientConnection(const Quorvel::GUID& type, bool connected);
    // Whether a client of that type is open.
    static bool IsConnected(const Quorvel::GUID& type);

private:
    struct Readers;

    bool IsProcessGone() const;
    void RequestValue(ParamState& param, int index);
    void ProcessTransportEvents();
    void ProcessUIEvents();
    void HandleUIEvent(const UIEvent& event, const std::vector<QuorvelDevice*>& focusDevices);
    void ProcessParamEvents();
    void ProcessParamInfoEvents();
    void InvalidateValues();
    bool HasHint(int hint) const;

    std::vector<ParamState> m_Params;
    const int m_Id;
    IQuorvelServer& m_Server;
    int m_LivenessCounter = 0;
    Quorvel::GUID m_InstanceGUID;
    Quorvel::GUID m_TypeGUID;          // under m_TextLock
    int m_CurrentPreset = -1;
    std::string m_CurrentPresetName;   // under m_TextLock
    std::string m_FileName;            // under m_TextLock
    std::string m_InstanceName;        // under m_TextLock
    int m_LearnIndex = -1;
    Quorvel::ParamInfo m_LearnInfo;
    ClientData* m_Slot;
    std::unique_ptr<HeteroQueueReader> m_Reader;
    std::unique_ptr<HeteroQueueWriter> m_Writer;
    std::unique_ptr<Readers> m_Readers;
    bool m_Open = false;
    std::int64_t m_BuiltAtMs;
    ParamState m_Scratch;
    mutable std::mutex m_TextLock;
};
