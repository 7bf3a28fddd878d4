/*
 * Plays the plug-in side of a connection, holding the parameter values and preset that both sides
 * change. Calls from the server update that state and print a line, while the program's own
 * setters update it silently and leave it to the caller to notify the connection. Text goes out
 * through fixed-size buffers, cut to fit.
 */
#include "TestClient.h"

#include "platform/core/StageTrace.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <ctime>

namespace {

constexpr std::size_t kNameBuffer = 1024;
constexpr std::size_t kSaveNameBuffer = 256;
constexpr std::size_t kValueText = 33;
constexpr std::size_t kPresetNameBuffer = 512;
// A relative step (128 + steps) moves a parameter by this much per step.
constexpr float kStepSize = 0.01f;

} // namespace

// m_Values takes its size from m_Settings, not from the moved-from argument, so m_Settings must
// stay declared before it.
TestClient::TestClient(Settings settings, std::FILE* out)
    : m_Settings(std::move(settings)), m_Out(out), m_Values(m_Settings.paramNames.size(), 0.0f)
{
    if (m_Settings.saveName.empty())
        m_Settings.saveName = m_Settings.name;
}

void TestClient::Print(const char* format, ...) const
{
    va_list args;
    va_start(args, format);
    std::vfprintf(m_Out, format, args);
    va_end(args);
    std::fputc('\n', m_Out);
    // Flushed per line, so that a reader on a pipe sees each one at once.
    std::fflush(m_Out);
}

void TestClient::Copy(const std::string& text, char* buffer, std::size_t size)
{
    // One byte is kept for the terminator, so size must be at least 1.
    const std::size_t length = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

std::string TestClient::ParamName(int index) const
{
    const std::size_t i = std::size_t(index);
    // Parameters added by SetNumParams have no given name: index 4 after four names becomes "Param
    // 5". A negative index turns into a huge unsigned one and lands here too.
    return i < m_Settings.paramNames.size() ? m_Settings.paramNames[i] : "Param " + std::to_string(index + 1);
}

void TestClient::GetName(char* buffer) const
{
    Copy(m_Settings.name, buffer, kNameBuffer);
}

void TestClient::GetMfr(char* buffer) const
{
    Copy(m_Settings.mfr, buffer, kNameBuffer);
}

void TestClient::GetType(char* buffer) const
{
    Copy(m_Settings.type, buffer, kNameBuffer);
}

void TestClient::GetSaveName(char* buffer) const
{
    Copy(m_Settings.saveName, buffer, kSaveNameBuffer);
}

void TestClient::GetInstanceName(char* buffer) const
{
    Copy(m_Settings.instanceName, buffer, kSaveNameBuffer);
}

void TestClient::SaveInstanceName(const char* name)
{
    m_Settings.instanceName = name;
    Print("instance %s", name);
}

bool TestClient::GetParamInfo(int index, Quorvel::ParamInfo& info)
{
    // Ends the wait of --await-open, which polls Asked.
    m_Asked = true;
    info.SetName(ParamName(index).c_str());
    info.min = 0;
    info.max = 100;
    info.step = 0;
    return true;
}

float TestClient::GetParamValue(int index, char* text)
{
    // Throws std::out_of_range for an index without a value, where SetValue ignores it.
    const float value = m_Values.at(std::size_t(index));
    std::snprintf(text, kValueText, "%.2f", double(value));
    return value;
}

void TestClient::SetParamValue(int index, float value)
{
    float& stored = m_Values.at(std::size_t(index));
    // Up to 1 the value is absolute; above, it counts steps from 128. 131 adds 0.03 and 125 takes
    // 0.03 away, held within 0 to 1. The printed line carries the value as received, not the
    // result.
    stored = value <= 1.0f ? value : std::clamp(stored + (value - 128.0f) * kStepSize, 0.0f, 1.0f);
    Platform::StageTrace::Mark(Platform::StageTrace::kClientParam);
    if (!m_Settings.timestamps) {
        Print("set %d %g", index, double(value));
        return;
    }
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    Print("set %d %g @%llu", index, double(value),
          static_cast<unsigned long long>(now.tv_sec) * 1000000000ull + static_cast<unsigned long long>(now.tv_nsec));
}

int TestClient::GetCurrentPreset(char* name) const
{
    // With no preset (-1) the caller's buffer is left untouched.
    if (m_ReportedPreset >= 0)
        Copy(m_PresetName, name, kPresetNameBuffer);
    return m_ReportedPreset;
}

void TestClient::SetCurrentPreset(int preset)
{
    m_ReportedPreset = preset;
    Print("preset %d", preset);
}

void TestClient::OnTransport(_Transport t, float value)
{
    Print("transport %d %g", int(t), double(value));
}

void TestClient::TouchParam(int index, bool touch)
{
    Print("touch %d %d", index, touch ? 1 : 0);
}

void TestClient::SetValue(int index, float value)
{
    if (index >= 0 && std::size_t(index) < m_Values.size())
        m_Values[std::size_t(index)] = std::clamp(value, 0.0f, 1.0f);
}

void TestClient::SetNumParams(int count)
{
    // A negative count becomes 0. Remaining values survive, added ones start at 0.
    m_Values.resize(std::size_t(std::max(count, 0)), 0.0f);
}

void TestClient::SetReportedPreset(int preset, const std::string& name)
{
    m_ReportedPreset = preset;
    m_PresetName = name;
}
