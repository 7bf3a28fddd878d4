/*
 * Plays the plug-in's side for the connection tests. Text answers come from the configuration and
 * are cut to fixed buffer sizes, while parameter values, the instance name and the reported preset
 * can change as a test runs. Sets, touches, transports, preset changes and saved names are
 * appended to lists in the order they arrive, and a test reads them back as copies. One mutex
 * covers this changing state, since the library may call from its own threads while the test looks
 * on.
 */
#include "RecordingClient.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace ClientTests {

// Reads m_Config, not the moved-from argument, which works because m_Config is declared first. A
// negative count is reported as given but stores no values.
RecordingClient::RecordingClient(Config config)
    : m_Config(std::move(config)), m_InstanceName(m_Config.instanceName), m_Params(m_Config.params),
      m_Values(std::size_t(std::max(m_Config.params, 0)), 0.5f)
{
}

void RecordingClient::CopyText(const std::string& text, char* buffer, std::size_t size)
{
    // One byte is kept for the terminator, so 300 characters into a 256-byte buffer leave 255. The
    // size must be at least 1, or size - 1 wraps round.
    const std::size_t length = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

void RecordingClient::GetName(char* buffer) const
{
    CopyText(m_Config.name, buffer, 1024);
}

void RecordingClient::GetMfr(char* buffer) const
{
    CopyText(m_Config.mfr, buffer, 1024);
}

void RecordingClient::GetType(char* buffer) const
{
    CopyText(m_Config.type, buffer, 1024);
}

void RecordingClient::GetSaveName(char* buffer) const
{
    CopyText(m_Config.saveName, buffer, 256);
}

void RecordingClient::GetInstanceName(char* buffer) const
{
    std::lock_guard<std::mutex> hold(m_Lock);
    CopyText(m_InstanceName, buffer, 256);
}

void RecordingClient::SaveInstanceName(const char* name)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    m_InstanceName = name;
    m_SavedInstanceNames.push_back(name);
}

int RecordingClient::GetNumParams() const
{
    std::lock_guard<std::mutex> hold(m_Lock);
    return m_Params;
}

bool RecordingClient::GetParamInfo(int index, Quorvel::ParamInfo& info)
{
    if (index % 2 == 1)
        return false;  // odd parameters have nothing to say
    char name[64];
    std::snprintf(name, sizeof name, "Param %d", index);
    info.SetName(name);
    // Index 4 gives "Param 4" with the range -4 to 40.
    info.min = -index;
    info.max = index * 10;
    info.step = 0;
    return true;
}

float RecordingClient::GetParamValue(int index, char* text)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    // An index outside the stored values throws std::out_of_range; a negative one turns into a
    // huge size_t and throws too.
    const float value = m_Values.at(std::size_t(index));
    std::snprintf(text, 33, "%.3f", double(value));
    return value;
}

void RecordingClient::SetParamValue(int index, float value)
{
    std::function<void(int, float)> hook;
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        m_Sets.emplace_back(index, value);
        // Values up to 1 are stored as they are; larger ones move the stored value around 128, so
        // 131 turns 0.5 into 0.53.
        float& stored = m_Values.at(std::size_t(index));
        // Relative steps of a hundredth each.
        stored = value <= 1.0f ? value : std::clamp(stored + (value - 128.0f) / 100.0f, 0.0f, 1.0f);
        hook = m_OnSet;
    }
    // Called from a copy after the lock is released, because a hook that reads a value back would
    // otherwise deadlock.
    if (hook)
        hook(index, value);
}

int RecordingClient::GetCurrentPreset(char* name) const
{
    std::lock_guard<std::mutex> hold(m_Lock);
    // With a negative preset the caller's buffer stays untouched.
    if (m_ReportedPreset >= 0)
        CopyText(m_PresetName, name, 512);
    return m_ReportedPreset;
}

void RecordingClient::SetCurrentPreset(int preset)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    // Only recorded: GetCurrentPreset keeps answering what SetReportedPreset gave it.
    m_PresetsSet.push_back(preset);
}

void RecordingClient::OnTransport(_Transport t, float value)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    m_Transports.emplace_back(int(t), value);
}

void RecordingClient::TouchParam(int index, bool touch)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    m_Touches.emplace_back(index, touch);
}

void RecordingClient::SetNumParams(int count)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    m_Params = count;
    // Going from 3 to 5 keeps the first three values and adds two at 0.5.
    m_Values.resize(std::size_t(std::max(count, 0)), 0.5f);
}

void RecordingClient::SetValue(int index, float value)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    // Leaves no entry in Sets and runs no hook, unlike SetParamValue.
    m_Values.at(std::size_t(index)) = value;
}

void RecordingClient::SetReportedPreset(int preset, const std::string& name)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    m_ReportedPreset = preset;
    m_PresetName = name;
}

void RecordingClient::OnSet(std::function<void(int, float)> hook)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    m_OnSet = std::move(hook);
}

std::vector<std::pair<int, float>> RecordingClient::Sets() const
{
    std::lock_guard<std::mutex> hold(m_Lock);
    return m_Sets;
}

std::vector<std::pair<int, bool>> RecordingClient::Touches() const
{
    std::lock_guard<std::mutex> hold(m_Lock);
    return m_Touches;
}

std::vector<int> RecordingClient::PresetsSet() const
{
    std::lock_guard<std::mutex> hold(m_Lock);
    return m_PresetsSet;
}

std::vector<std::pair<int, float>> RecordingClient::Transports() const
{
    std::lock_guard<std::mutex> hold(m_Lock);
    return m_Transports;
}

std::vector<std::string> RecordingClient::SavedInstanceNames() const
{
    std::lock_guard<std::mutex> hold(m_Lock);
    return m_SavedInstanceNames;
}

} // namespace ClientTests
