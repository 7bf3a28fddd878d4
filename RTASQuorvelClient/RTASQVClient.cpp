/*
 * Presents one RTAS plug-in instance as a Quorvel client. The constructor opens the connection and
 * the destructor closes it; in between, parameter calls become calls to the plug-in's own
 * routines, with indices and values converted on the way. SetParamValue() starts an echo count for
 * the parameter, Update() runs it down and IsEcho() reports it. FillChunk() and
 * IAmLoadingInstance() carry the instance's GUID and name through a saved session.
 */
#include "RTASQVClient.h"
#include "SDK/ClientLib/ClientConnector.h"
#include "SDK/include/Connection.h"
#include "common/GUIDBytes.h"
#include "common/NeverWrap.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t kNameLength = 32;

// Pascal text starts with its length and has no terminator. A length of 40 is cut to 32, so out
// needs 33 bytes; a null text leaves out as it was.
void FromPascal(char* out, const std::uint8_t* text)
{
    if (text == nullptr)
        return;
    const std::size_t n = std::min<std::size_t>(text[0], kNameLength);
    std::memcpy(out, text + 1, n);
    out[n] = '\0';
}

} // namespace

RTASQVClient::RTASQVClient(InstanceInfo& record, const RealRoutines& routines, const std::uint8_t* pluginName,
                           std::uint32_t manufacturerID, std::uint32_t productID, Rtas::Key1 pluginKey,
                           const std::uint8_t* manufacturerName, std::int32_t kind, bool instrument,
                           const std::string& targetPath)
    : m_Params(record.params), m_ManufacturerID(manufacturerID), m_ProductID(productID), m_PluginKey(pluginKey),
      m_Kind(kind), m_Instrument(instrument), m_Record(record), m_Routines(routines)
{
    FromPascal(m_PluginName, pluginName);
    FromPascal(m_MfrName, manufacturerName);
    m_InstanceGUID = Quorvel::GUID::Create();
    // Made after the names and the GUID are set, because the connection is handed this object and
    // may ask for them.
    m_Connection = Quorvel::Connect(this, nullptr);
    // Only the initialisation depends on the path; the connection itself is made either way, and
    // the other methods rely on it.
    if (ShouldWrapRTAS(targetPath))
        m_Connection->Initialize();
    m_Connection->SetAutoFocus();
}

RTASQVClient::~RTASQVClient()
{
    Quorvel::Disconnect(m_Connection);
}

void RTASQVClient::GetName(char* buffer) const
{
    std::strcpy(buffer, m_PluginName);
}

void RTASQVClient::GetSaveName(char* buffer) const
{
    std::strcpy(buffer, m_PluginName);
}

void RTASQVClient::GetMfr(char* buffer) const
{
    std::strcpy(buffer, m_MfrName);
}

void RTASQVClient::GetType(char* buffer) const
{
    static const char* const kKinds[] = {"TDM", "AS", "Dither", "RTAS"};
    // A kind outside 0 to 3 becomes "DAE": kind 3 with an instrument gives "RTAS Inst", kind 7
    // without gives "DAE FX".
    const char* kind = m_Kind >= 0 && m_Kind < 4 ? kKinds[m_Kind] : "DAE";
    std::strcpy(buffer, kind);
    std::strcat(buffer, m_Instrument ? " Inst" : " FX");
}

Quorvel::GUID RTASQVClient::GetGUID() const
{
    // Built from the plug-in's IDs alone, so its instances share it; m_InstanceGUID tells them
    // apart.
    return {m_ManufacturerID, m_ProductID, m_PluginKey, 0x92070015};
}

void RTASQVClient::GetInstanceName(char* buffer) const
{
    std::strcpy(buffer, m_InstanceName);
}

void RTASQVClient::SaveInstanceName(const char* name)
{
    if (name == nullptr)
        return;
    // Clearing first keeps the byte after the 32 characters zero, as strncpy adds no terminator to
    // a longer name.
    std::memset(m_InstanceName, 0, sizeof m_InstanceName);
    std::strncpy(m_InstanceName, name, kNameLength);
}

int RTASQVClient::GetNumParams() const
{
    return int(m_Params.size());
}

bool RTASQVClient::GetParamInfo(int index, Quorvel::ParamInfo& info)
{
    if (index < 0 || index >= GetNumParams())
        return false;
    const Quorvel::ParamInfo& control = m_Params[std::size_t(index)].info;
    std::memcpy(info.name, control.name, kNameLength);
    info.name[kNameLength] = '\0';
    info.min = control.min;
    info.max = control.max;
    info.step = control.step;
    return true;
}

float RTASQVClient::GetParamValue(int index, char* text)
{
    // Emptied first, so the early return below leaves valid text.
    if (text != nullptr)
        text[0] = '\0';
    if (index < 0 || index >= GetNumParams() || m_Routines.getControlValue == nullptr)
        return 0.0f;
    std::int32_t value = 0;
    // Indices count from 0 here, but the plug-in's controls from 1.
    m_Routines.getControlValue(m_Record.key1, m_Record.key2, index + 1, &value);
    if (text != nullptr && m_Params[std::size_t(index)].info.name[0] != '\0' &&
        m_Routines.mapControlValToString != nullptr) {
        char buffer[kNameLength + 1] = {};
        m_Routines.mapControlValToString(m_Record.key1, m_Record.key2, index + 1, value, buffer, kNameLength);
        buffer[kNameLength] = '\0';
        std::strcpy(text, buffer);
    }
    return FromControlValue(value);
}

void RTASQVClient::SetParamValue(int index, float value)
{
    // Values outside 0 to 1 are ignored, not clamped.
    if (value > 1.0f || value < 0.0f || index < 0 || index >= GetNumParams())
        return;
    myParamInfo& control = m_Params[std::size_t(index)];
    // Must be tested before the count is set anew: a parameter still echoing is already in the
    // list and must not enter twice.
    if (control.echo <= 0)
        m_EchoList.push_back(index);
    control.echo = kEchoTicks;
    // The bypass has its own routine and is switched on by any value above 0. Without that routine
    // it is set like other controls.
    if (index == 0 && m_Routines.setBypass != nullptr && std::strcmp(control.info.name, "Master Bypass") == 0) {
        m_Routines.setBypass(m_Record.key1, m_Record.key2, 0, value > 0.0f);
        return;
    }
    const std::int32_t v = ToControlValue(value);
    if (m_Routines.updateControlValue != nullptr)
        m_Routines.updateControlValue(m_Record.key1, m_Record.key2, index + 1, v);
    if (m_Routines.setControlValue != nullptr)
        m_Routines.setControlValue(m_Record.key1, m_Record.key2, index + 1, v);
}

void RTASQVClient::Update()
{
    for (auto it = m_EchoList.begin(); it != m_EchoList.end();) {
        myParamInfo& control = m_Params[std::size_t(*it)];
        // A count of 3 goes 2, 1, 0 and leaves the list on the third call. erase() returns the
        // next element, so the iterator moves on only in the other branch.
        if (--control.echo <= 0)
            it = m_EchoList.erase(it);
        else
            ++it;
    }
    m_Connection->Update();
}

bool RTASQVClient::IsEcho(int index) const
{
    return index >= 0 && index < GetNumParams() && m_Params[std::size_t(index)].echo > 0;
}

std::int32_t RTASQVClient::ToControlValue(float value)
{
    // Spreads 0 to 1 over the signed 32-bit range: 0 gives -2147483648, 1 gives 2147483647, and
    // 0.5 gives -0.5, cut to 0. It is computed in double, as float cannot hold these numbers
    // exactly.
    return std::int32_t(double(value) * 4294967295.0 - 2147483648.0);
}

float RTASQVClient::FromControlValue(std::int32_t value)
{
    return float((double(value) + 2147483648.0) / 4294967295.0);
}

void RTASQVClient::FillChunk(Rtas::Chunk& chunk)
{
    m_Connection->SaveInstanceGUID(m_InstanceGUID);
    chunk.version = 1;
    chunk.manufacturerID = m_ManufacturerID;
    chunk.productID = m_ProductID;
    chunk.plugInID = std::uint32_t(m_Record.key2);
    chunk.chunkID = kChunkID;
    chunk.name[0] = 0;
    std::uint8_t* data = chunk.data;
    PutGUIDBytes(data, m_InstanceGUID);
    // The GUID takes bytes 0 to 15 and the name with its terminator 16 to 48. IAmLoadingInstance()
    // reads the same places, so both must change together.
    std::memcpy(data + 16, m_InstanceName, 33);
}

void RTASQVClient::IAmLoadingInstance(const std::uint8_t* data)
{
    m_InstanceGUID = GetGUIDBytes(data);
    // The name stays terminated within its 32 characters whatever the chunk holds after.
    std::memcpy(m_InstanceName, data + 16, kNameLength);
    m_InstanceName[kNameLength] = '\0';
    // The connection is told only once both fields hold the loaded values.
    m_Connection->LoadInstanceGUID(m_InstanceGUID);
    m_Connection->InstanceNameChanged();
}
