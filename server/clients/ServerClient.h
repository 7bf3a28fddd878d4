#pragma once
// The server-side proxy of one registered client: built on the client's registry slot
// when its add request is served, it owns the server's two socket ends for that client
// and answers for the client's identity.
//
// Thread contract: built, opened, ticked and destroyed on the server thread (its socket
// reader is a source of that thread's run loop). The main thread reads its names and
// counts only through QuorvelServer::GetAllClientInfo, under the client-list lock.
#include "SDK/include/GUID.h"

#include <memory>
#include <string>

struct ClientData;
class IQuorvelServer;
class HeteroQueueReader;
class HeteroQueueWriter;

class ServerClient {
public:
    // Creates the server's listening socket (published in the slot), the writer towards
    // the client's socket, and writes id into the slot last.
    ServerClient(int id, ClientData& slot, IQuorvelServer& server);
    // Frees the slot (id -1), destroys the client's control maps, closes the sockets.
    ~ServerClient();
    ServerClient(const ServerClient&) = delete;
    ServerClient& operator=(const ServerClient&) = delete;

    // The id the slot carries.
    int GetID() const;
    Quorvel::GUID GetUniqueID() const;
    int GetNumParameters() const;
    std::string GetClientName() const;
    std::string GetMfrName() const;
    std::string GetTypeName() const;
    std::string GetCurrentPresetName() const { return m_CurrentPresetName; }
    std::string GetInstanceName() const { return m_InstanceName; }
    std::string GetFileName() const { return m_FileName; }
    // False for a client without parameters, the ReWire transport client and "Klopfgeist".
    bool ShouldShowInBrowser() const;

    // Completes the connection when the client's open request is served.
    void Open(const char* fileName, Quorvel::GUID type);
    bool IsOpen() const { return m_Open; }
    // One tick's work. When the client's process is gone the proxy asks the server to
    // remove it and returns at once: by then it no longer exists.
    void ProcessEvents();

private:
    IQuorvelServer& m_Server;
    int m_LivenessCounter = 0;
    Quorvel::GUID m_TypeGUID;
    std::string m_CurrentPresetName;
    std::string m_FileName;
    std::string m_InstanceName;
    ClientData* m_Slot;
    std::unique_ptr<HeteroQueueReader> m_Reader;
    std::unique_ptr<HeteroQueueWriter> m_Writer;
    bool m_Open = false;
};
