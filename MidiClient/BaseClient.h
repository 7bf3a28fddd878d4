#pragma once
// The base of every client of the MIDI client program: the instance name, a table of N
// integer values in the client's own units, the client's connection to the server, and
// the operations through which the manager drives the clients (the per-tick update, the
// MIDI input, saving and loading the instance's control map, connecting).
//
// Thread contract: the program's main thread only: from the manager's tick, or from
// inside the connection's Update. No lock is needed.
#include "SDK/include/Client.h"
#include "midi/MIDIEvent.h"

#include <cstdint>
#include <functional>
#include <string>

namespace MIDI {
class Output;
}

// How every client of this program binds and gives back its connection. Tests route both
// through functions of their own; by default they are the client SDK connector's.
namespace MidiClientConnector {

using ConnectFunction = std::function<Quorvel::Connection*(Quorvel::Client*)>;
using DisconnectFunction = std::function<void(Quorvel::Connection*)>;

Quorvel::Connection* Connect(Quorvel::Client* client);
void Disconnect(Quorvel::Connection* connection);
// Tests only; empty functions restore the connector.
void SetForTesting(ConnectFunction connect, DisconnectFunction disconnect);

} // namespace MidiClientConnector

template <int N>
class BaseClient : public Quorvel::Client {
public:
    static constexpr int kNumParams = N;
    static constexpr std::size_t kMaxInstanceName = 32;

    // Gives the connection back when there is one.
    ~BaseClient() override;

    // "Haldmere".
    void GetMfr(char* buffer) const override;
    // At most 32 characters, terminated.
    void GetInstanceName(char* buffer) const override;
    // Keeps at most 32 characters.
    void SaveInstanceName(const char* name) override;
    int GetNumParams() const override { return N; }
    Quorvel::Connection* GetConnection() override { return m_Connection; }

    // One tick: the connection applies what the server asked for.
    virtual void Update();
    // An event of the client's own input.
    virtual void HandleMidiEvent(const MIDI::Event& event) = 0;
    // The server saves the client's current control map as its instance map.
    virtual void OnSave();
    // The server hears the instance name and loads the instance map.
    virtual void OnLoad();
    // The identifier of this instance's control map.
    virtual Quorvel::GUID InstanceGUID() const = 0;
    // Registers the client with the server and asks for focus; nothing when connected.
    virtual void Connect();

    // A value that arrived from the client's MIDI input: stored and, when connected,
    // reported to the server as a change made in the host. Other indices are ignored.
    void ParamRecieved(int index, int value);

    bool IsConnected() const { return m_Connection != nullptr; }
    // The stored value of parameter i; 0 outside the table.
    int Value(int index) const { return index >= 0 && index < N ? m_Values[index] : 0; }

protected:
    BaseClient();

    // Gives the connection back, so the server drops the client until the next Connect.
    void Disconnect();
    // The time stamp of the server request being applied; 0 without a connection.
    std::uint64_t LastEventTime() const;

    // Writes at most maxChars characters of text into buffer and terminates it.
    static void CopyText(const std::string& text, char* buffer, std::size_t maxChars);
    // Sends one short message; nothing without an output.
    static void Send(MIDI::Output* output, std::uint32_t status, int data1, int data2, std::uint64_t time = 0);
    // A value from the server in 0..1 as a data value 0..127 (rounded to nearest).
    static int ToDataValue(float value);
    // The signed step of a relative request (the value above 128), at most 63 either way:
    // a data byte holds no more.
    static int RelativeStep(float value);

    char m_InstanceName[kMaxInstanceName + 1] = {};
    std::int32_t m_Values[N] = {};
    Quorvel::Connection* m_Connection = nullptr;
};

extern template class BaseClient<257>;
extern template class BaseClient<43>;
extern template class BaseClient<522>;
