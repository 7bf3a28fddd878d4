/*
 * Links a client's stored values with its server connection. Connect obtains the connection
 * through replaceable functions and then initializes it; Disconnect gives it back and leaves the
 * client ready to connect again. Values from MIDI input are stored even without a connection, and
 * reported when there is one. The last lines instantiate the template for the sizes in use.
 */
#include "BaseClient.h"

#include "SDK/ClientLib/ClientConnector.h"
#include "SDK/include/Connection.h"
#include "midi/MIDIOutput.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace MidiClientConnector {
namespace {

struct Functions {
    ConnectFunction connect;
    DisconnectFunction disconnect;
};

Functions& Installed()
{
    static Functions functions;
    return functions;
}

} // namespace

// The two functions are tested separately, so install both or neither: otherwise a connection made
// by one side is given back to the other.
Quorvel::Connection* Connect(Quorvel::Client* client)
{
    if (Installed().connect)
        return Installed().connect(client);
    return Quorvel::Connect(client, nullptr);
}

void Disconnect(Quorvel::Connection* connection)
{
    if (Installed().disconnect)
        Installed().disconnect(connection);
    else
        Quorvel::Disconnect(connection);
}

void SetForTesting(ConnectFunction connect, DisconnectFunction disconnect)
{
    Installed() = Functions{std::move(connect), std::move(disconnect)};
}

} // namespace MidiClientConnector

template <int N>
BaseClient<N>::BaseClient() = default;

template <int N>
BaseClient<N>::~BaseClient()
{
    Disconnect();
}

template <int N>
void BaseClient<N>::GetMfr(char* buffer) const
{
    CopyText("Haldmere", buffer, kMaxInstanceName);
}

template <int N>
void BaseClient<N>::GetInstanceName(char* buffer) const
{
    CopyText(m_InstanceName, buffer, kMaxInstanceName);
}

template <int N>
void BaseClient<N>::SaveInstanceName(const char* name)
{
    CopyText(name ? name : "", m_InstanceName, kMaxInstanceName);
}

template <int N>
void BaseClient<N>::Update()
{
    if (m_Connection)
        m_Connection->Update();
}

template <int N>
void BaseClient<N>::OnSave()
{
    if (m_Connection)
        m_Connection->SaveInstanceGUID(InstanceGUID());
}

template <int N>
void BaseClient<N>::OnLoad()
{
    if (!m_Connection)
        return;
    m_Connection->InstanceNameChanged();
    m_Connection->LoadInstanceGUID(InstanceGUID());
}

template <int N>
void BaseClient<N>::Connect()
{
    if (m_Connection)
        return;
    // Never null: without a usable library it is the do-nothing connection.
    m_Connection = MidiClientConnector::Connect(this);
    if (!m_Connection)
        return;
    m_Connection->Initialize();
    m_Connection->SetAutoFocus();
}

template <int N>
void BaseClient<N>::Disconnect()
{
    if (!m_Connection)
        return;
    Quorvel::Connection* connection = m_Connection;
    // Cleared first, so a call back into the client during the release finds it unconnected.
    m_Connection = nullptr;
    MidiClientConnector::Disconnect(connection);
}

template <int N>
void BaseClient<N>::ParamRecieved(int index, int value)
{
    if (index < 0 || index >= N)
        return;
    // Stored before the event, so a server that reads the parameter in response gets the new
    // value.
    m_Values[index] = value;
    if (m_Connection)
        m_Connection->SendEvent(index, false);
}

template <int N>
std::uint64_t BaseClient<N>::LastEventTime() const
{
    return m_Connection ? m_Connection->GetLastEventTime() : 0;
}

template <int N>
void BaseClient<N>::CopyText(const std::string& text, char* buffer, std::size_t maxChars)
{
    if (!buffer)
        return;
    // The buffer needs maxChars + 1 bytes: with 32 characters the terminator goes to buffer[32].
    const std::size_t length = std::min(std::strlen(text.c_str()), maxChars);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

template <int N>
void BaseClient<N>::Send(MIDI::Output* output, std::uint32_t status, int data1, int data2, std::uint64_t time)
{
    if (output)
        output->Write(MIDI::Event{status, data1, data2, time});
}

template <int N>
int BaseClient<N>::ToDataValue(float value)
{
    // Written as a negation so that NaN gives 0 too. 0.5 gives floor(63.5 + 0.5) = 64.
    if (!(value > 0.0f))
        return 0;
    return int(std::floor(127.0f * std::min(value, 1.0f) + 0.5f));
}

template <int N>
int BaseClient<N>::RelativeStep(float value)
{
    if (std::isnan(value))
        return 0;
    // The first clamp keeps the conversion to int in range. 130 gives 2, 126 gives -2, and 300
    // gives 172, cut to 63.
    const float truncated = std::trunc(std::clamp(value, -1000.0f, 1000.0f));
    return std::clamp(int(truncated) - 128, -63, 63);
}

// Each size needs a line here and a matching extern declaration in the header, since the member
// bodies are defined here.
template class BaseClient<257>;
template class BaseClient<43>;
template class BaseClient<522>;
