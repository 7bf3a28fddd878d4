#pragma once
// The client library's connection of one client to the server: one registered slot of
// the client registry, one socket pair, the client's learn and mapping state, and the
// translation between the client's operations and the socket messages.
// QuorvelConnection.cpp holds construction, Initialize and the announcements;
// QuorvelConnectionExchange.cpp holds Update, the value and transport reports and the
// learn state.
//
// Thread contract:
// - Construct and destroy on one thread: the socket reader is a source of that thread's
//   run loop, which parses what the server sends while the loop runs. When no one else
//   runs that loop (the program does not share its run loops with the library), Update
//   runs it whenever it is called on that thread.
// - Update and SendEvent may run on any thread: they exclude each other with a critical
//   section entered without waiting (re-entrant, so a SendEvent from inside the client's
//   SetParamValue goes through). The parsed messages are handed over through the
//   reader's guarded queues, so Update on another thread than the loop's is safe.
// - A SendEvent that finds another thread inside Update keeps its index, and the next
//   Update reports it.
// - The other operations take no lock of their own; the socket writer's mutex keeps
//   their frames whole. A frame never waits for the server: what its socket has no room
//   for, or what was pushed before the registration ended, waits in the writer, in
//   order, and goes out first at the next push or Update.
// - No operation waits on the server for longer than RegistryCalls::kHostWait: the
//   server's start, the registration and the open call end on the registry worker when
//   the server comes or answers late. The worker reaches the connection through its link,
//   which the destructor cuts first; it never calls the client. The user-interface
//   messages of the client from Initialize until the open call ended wait and follow the
//   open request, and the server's requests answered before it ended are answered again
//   at the next Update.
#include "SDK/include/Client.h"
#include "SDK/include/Connection.h"
#include "client/ServerConnected.h"
#include "platform/core/RunLoop.h"
#include "server/protocol/HeteroQueueReader.h"
#include "server/protocol/HeteroQueueWriter.h"
#include "server/protocol/Messages.h"
#include "server/protocol/QueueInfo.h"
#include "server/protocol/QueueReader.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class QuorvelConnection final : public Quorvel::Connection, public ServerConnected {
public:
    static constexpr int kMaxAnnouncedParams = 2048;
    // What may wait for room in the server's socket: four frames of the largest size per
    // parameter, more than the opening of the largest client (each parameter's hint,
    // description and value) while the server is busy elsewhere.
    static constexpr std::size_t kSendBacklogBytes = std::size_t(kMaxAnnouncedParams) * 4 * (2 + 255);
    // How long the open call lets the hints leave before its request (10 ms polls).
    static constexpr int kHintFlushPolls = 200;
    static constexpr int kPresetPollInterval = 11;
    // The current preset between a preset set by the server and the next poll.
    static constexpr int kPresetSetByServer = -2;
    // The preset count of clients whose presets are not counted.
    static constexpr int kUncountedPresets = -67;

    // The user-interface messages (UIEvent types) that the connection sends or handles.
    enum UIEventType : std::int32_t {
        UI_QUORVEL = 0,
        UI_LEARN = 1,
        UI_PRESET = 2,
        UI_PARAM_COUNT = 3,
        UI_AUTO_FOCUS = 4,
        UI_INSTANCE_NAME = 5,
        UI_INSTANCE_GUID = 6,
        UI_DEFAULT_MAPPINGS = 7,
        UI_CLIENT_NAMES = 8,
    };

    // Registers the client (may start the server, off this thread); throws on any failure
    // seen within RegistryCalls::kHostWait, leaving nothing registered. A registration
    // that has not ended by then ends later. The client is not owned and must outlive the
    // connection.
    // runOwnLoop: nobody else runs this thread's loop, so Update does.
    explicit QuorvelConnection(Quorvel::Client* client, bool runOwnLoop = false);
    ~QuorvelConnection() override;

    // True once the open call succeeded, or while it goes on after RegistryCalls::kHostWait,
    // or when the connection found no server; false when the call failed within that time.
    bool Initialize() override;
    void Update() override;
    // Sends what waits for room in the server's socket as far as it goes now (Update does
    // this first); true when nothing waits.
    bool SendWaitingReports() { return m_Writer.Flush(); }
    void SendEvent(int index, bool flag) override;
    void SendTransport(_Transport transport, float value) override;
    void ParamInfoChanged(int index) override;
    void ParamCountChanged() override;
    void SaveInstanceGUID(Quorvel::GUID id) override;
    void LoadInstanceGUID(Quorvel::GUID id) override;
    void EnableQuorvel(bool on) override;
    void EnableLearn(bool learn, bool once) override;
    void EnableClear(bool, bool) override {}
    void SetAllControlsToDefaults() override {}
    void SetAsDefault() override {}
    void ClearMapping() override {}
    void RevertToClientMapping() override {}
    bool SaveMappingAs(const char*) override { return false; }
    bool LoadMapping(const char*) override { return false; }
    void SetCurrentControlInfo(const char*, int, int, int) override {}
    void InstanceNameChanged() override;
    void SetAutoFocus() override;
    void ToggleLearn(bool once) override;
    void ToggleClear(bool) override {}
    bool Learn() const override { return m_Learn.load(); }
    bool Clear() const override { return false; }
    bool Quorvel() const override { return m_Quorvel.load(); }
    bool LearnOnce() const override { return m_LearnOnce.load(); }
    bool ClearOnce() const override { return false; }
    std::uint64_t GetLastEventTime() const override { return m_LastEventTime.load(); }
    void ReloadAllDefaultMappings() override;
    void ClientInfoChanged() override;

    // Pushes one ParamEvent with the client's value and text; value >= 0 replaces the
    // client's value. Nothing before Initialize or for an index out of range.
    void SendQuorvelEvent(int index, bool kind, float value);
    // Store the state the server reports and tell the client's editor.
    void NotifyQuorvel(bool on);
    void NotifyLearn(bool learn, bool once);

private:
    // What the worker may reach of the connection while it lives.
    struct Link {
        std::mutex lock;  // held while the worker uses the owner
        QuorvelConnection* owner = nullptr;
    };
    // What Initialize read of the client for the open call.
    struct Opening {
        std::string name, mfr, type, saveName, instanceName;
        Quorvel::GUID guid;
        int numPresets = 0;
        std::uint32_t transportMask = 0;
        int numParams = 0;
        std::vector<std::int32_t> hints;
    };
    // A request of the server answered before the open call ended.
    enum class Answer { Value, Info };

    // Runs use on the connection when it still lives; on the worker.
    static void WithOwner(const std::shared_ptr<Link>& link, const std::function<void(QuorvelConnection&)>& use);
    // Worker: publishes the own socket in the slot and connects to the server's.
    void Attach(ClientData& slot);
    // Worker, before the open request: the slot filled, the hints pushed.
    void PrepareOpen(const Opening& opening);
    // Worker: waits (bounded) until nothing waits for room in the server's socket.
    static void FlushBeforeOpen(const std::shared_ptr<Link>& link);
    // Worker: the open call ended; what waited for it goes out.
    void Opened(const Opening& opening);
    void OpenFailed();
    void SendHeldUIEvents();
    Opening ReadOpening();

    void ExtractNameTypeMfrFromClient();
    // The client's parameter count, never below 0 nor above kMaxAnnouncedParams.
    int AnnouncedParamCount() const;
    void SendParamHints(int count);
    void PushUIEvent(std::int32_t type, std::uint8_t arg1, std::uint8_t arg2, std::int32_t value,
                     const std::string& text = {});
    // Answers at once once initialised, else at the first Update after.
    void AnswerOrKeep(int index, Answer answer);
    void AnswerKeptRequests();
    // A parameter count changed before the registration ended goes out once it has (and
    // after the open call, which reads the count itself).
    void SendKeptCountChange();

    // The steps of Update, run holding the critical section.
    void RunOwnLoop();
    void ReportKeptEvents();
    void ApplyParamRequests();
    void PollPreset();
    void ApplyUIEvents();
    void ApplyPresetRequest(int preset);
    void ApplyTransportEvents();
    void ApplyParamInfoRequests();

    Quorvel::Client* m_Client;
    // The loop that serves the sockets, when Update must run it, and its thread.
    std::shared_ptr<Platform::RunLoop> m_OwnLoop;
    std::thread::id m_LoopThread;
    std::shared_ptr<Link> m_Link;
    // The socket paths as the connection knows them; copied from and into the slot once
    // the registration found it.
    QueueInfo m_ClientQueue{};
    QueueInfo m_ServerQueue{};
    HeteroQueueReader m_Reader;
    HeteroQueueWriter m_Writer;
    QueueReader<ParamRequest> m_ParamRequests;
    QueueReader<UIEvent> m_UIEvents;
    QueueReader<TransportEvent> m_TransportEvents;
    QueueReader<ParamInfoRequest> m_ParamInfoRequests;
    std::atomic<bool> m_Initialised{false};
    // From Initialize until its open call ended.
    std::atomic<bool> m_OpenPending{false};
    // The slot's preset count, as Initialize wrote it.
    std::atomic<int> m_NumPresets{0};
    int m_PresetPollCounter = 0;
    std::atomic<bool> m_Learn{false};
    std::atomic<bool> m_Quorvel{false};
    std::atomic<bool> m_LearnOnce{false};
    int m_CurrentPreset = -1;
    std::atomic<std::uint64_t> m_LastEventTime{0};
    std::unique_ptr<Process::ICriticalSection> m_CriticalSection;
    bool m_InsideSetParamValue = false;
    // A ParamCountChanged came while the client was not registered yet.
    std::atomic<bool> m_CountChangeKept{false};
    std::atomic<bool> m_HostIsApple{false};
    std::atomic<int> m_ClientVersion{1};
    // Reports of SendEvent calls that found Update busy: index and kind.
    std::mutex m_KeptLock;
    std::set<std::pair<int, bool>> m_KeptEvents;
    // Requests answered before the open call ended; used inside Update only.
    std::set<std::pair<int, Answer>> m_Unanswered;
    // User-interface messages that wait for the open call.
    std::mutex m_HoldLock;
    std::vector<UIEvent> m_Held;
};
