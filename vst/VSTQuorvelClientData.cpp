// The wrapper as a client of the server, and the instance data it keeps in the host's
// project: six hidden parameters after the real ones and a tail on the real chunk.
#include "vst/VSTQuorvelClient.h"

#include "SDK/include/Connection.h"
#include "common/GUIDBytes.h"

#include <climits>
#include <cmath>
#include <cstring>

using namespace Vst2;

namespace {

constexpr std::size_t kTextBuffer = 513;
constexpr std::size_t kMaxText = 32;
constexpr std::size_t kNameBytes = 8;
// The first three words of every wrapped plug-in's client type; the fourth is its id.
constexpr std::uint32_t kTypeWords[3] = {0xC0745B10, 0x94D353A0, 0x8BE44EF0};

// At most kMaxText characters of text, terminated.
void CopyCut(char* out, const char* text)
{
    std::size_t n = 0;
    while (n < kMaxText && text[n] != 0) {
        out[n] = text[n];
        ++n;
    }
    out[n] = 0;
}

std::uint32_t Bits(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float FromBits(std::uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The host reads the name on its audio thread too.
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

// The instance name's eight bytes as one value, its two words as the hidden parameters
// carry them (the first four bytes, then the last four).
std::uint32_t NameWord(std::uint64_t name, int word)
{
    std::uint32_t words[2];
    std::memcpy(words, &name, sizeof words);
    return words[word];
}

std::uint64_t WithNameWord(std::uint64_t name, int word, std::uint32_t bits)
{
    std::uint32_t words[2];
    std::memcpy(words, &name, sizeof words);
    words[word] = bits;
    std::memcpy(&name, words, sizeof name);
    return name;
}

// The name as it reads: nothing after its end, and nothing at all without a first word.
std::uint64_t TrimmedName(std::uint64_t name)
{
    if (NameWord(name, 0) == 0)
        return 0;
    char bytes[kNameBytes];
    std::memcpy(bytes, &name, kNameBytes);
    bool ended = false;
    for (char& byte : bytes) {
        if (ended)
            byte = 0;
        ended = ended || byte == 0;
    }
    std::memcpy(&name, bytes, kNameBytes);
    return name;
}

} // namespace

// Describing the plug-in ---------------------------------------------------------------------

void VSTQuorvelClient::GetName(char* buffer) const
{
    buffer[0] = 0;
    if (m_RealEffect)
        RealDispatch(effGetEffectName, 0, 0, buffer);
}

void VSTQuorvelClient::GetMfr(char* buffer) const
{
    buffer[0] = 0;
    if (m_RealEffect)
        RealDispatch(effGetVendorString, 0, 0, buffer);
}

void VSTQuorvelClient::GetType(char* buffer) const
{
    std::strcpy(buffer, m_RealEffect && (m_RealEffect->flags & effFlagsIsSynth) ? "VSTi" : "VST FX");
}

Quorvel::GUID VSTQuorvelClient::GetGUID() const
{
    return {kTypeWords[0], kTypeWords[1], kTypeWords[2], std::uint32_t(WrappedUniqueId(m_Effect.uniqueID))};
}

void VSTQuorvelClient::GetSaveName(char* buffer) const
{
    CopyCut(buffer, m_WrapperName.c_str());
}

void VSTQuorvelClient::GetInstanceName(char* buffer) const
{
    const std::uint64_t name = m_Name;
    if (NameWord(name, 0) == 0) {
        buffer[0] = 0;
        return;
    }
    std::memcpy(buffer, &name, kNameBytes);
    buffer[kNameBytes] = 0;
}

void VSTQuorvelClient::SaveInstanceName(const char* name)
{
    char bytes[kNameBytes] = {};
    for (std::size_t i = 0; name != nullptr && i < kNameBytes && name[i] != 0; ++i)
        bytes[i] = name[i];
    std::uint64_t value;
    std::memcpy(&value, bytes, kNameBytes);
    m_Name = value;
}

// Parameters and presets -----------------------------------------------------------------------

int VSTQuorvelClient::GetNumParams() const
{
    return RealParams();
}

bool VSTQuorvelClient::GetParamInfo(int index, Quorvel::ParamInfo& info)
{
    if (m_RealEffect == nullptr || index < 0 || index >= RealParams())
        return false;
    char text[kTextBuffer];
    std::memset(text, ' ', sizeof text);
    RealDispatch(effGetParamName, index, 0, text);
    char name[kMaxText + 1];
    std::memcpy(name, text, kMaxText);
    name[kMaxText] = 0;
    info.SetName(name);

    VstParameterProperties properties{};
    if (RealDispatch(effGetParameterProperties, index, 0, &properties) != 1)
        return true;
    if (properties.flags & kVstParameterUsesIntStep) {
        info.min = properties.minInteger;
        info.max = properties.maxInteger;
        info.step = properties.stepInteger;
    } else if (properties.flags & kVstParameterUsesFloatStep) {
        info.min = 0;
        info.step = 1;
        const double steps = properties.stepFloat == 0.0f ? 100.0 : 1.0 / double(properties.stepFloat);
        // A step the plug-in got wrong (not finite, or beyond any count) keeps the default.
        info.max = std::isfinite(steps) && std::fabs(steps) < double(INT_MAX) ? int(steps) : 100;
    } else if (properties.flags & kVstParameterIsSwitch) {
        info.min = 0;
        info.max = 1;
        info.step = 1;
    }
    return true;
}

float VSTQuorvelClient::GetParamValue(int index, char* text)
{
    if (m_RealEffect == nullptr || index < 0 || index >= RealParams())
        return 0.0f;
    if (text != nullptr) {
        char display[kTextBuffer] = {};
        RealDispatch(effGetParamDisplay, index, 0, display);
        display[kTextBuffer - 1] = 0;
        CopyCut(text, display);
    }
    return m_RealEffect->getParameter(m_RealEffect, index);
}

void VSTQuorvelClient::SetParamValue(int index, float value)
{
    if (m_RealEffect == nullptr || !(value >= 0.0f && value <= 1.0f) || index < 0 || index >= RealParams())
        return;
    m_RealEffect->setParameter(m_RealEffect, index, value);
    // The host records the change as automation.
    m_HostCallback(&m_Effect, audioMasterAutomate, index, 0, nullptr, value);
}

int VSTQuorvelClient::GetNumPresets() const
{
    return m_RealEffect ? m_RealEffect->numPrograms : 0;
}

int VSTQuorvelClient::GetCurrentPreset(char* name) const
{
    if (m_RealEffect == nullptr)
        return -1;
    const int preset = int(RealDispatch(effGetProgram));
    if (name != nullptr && preset >= 0)
        RealDispatch(effGetProgramName, 0, 0, name);
    return preset;
}

void VSTQuorvelClient::SetCurrentPreset(int preset)
{
    if (m_RealEffect)
        RealDispatch(effSetProgram, 0, preset);
}

void VSTQuorvelClient::TouchParam(int index, bool touch)
{
    if (index < 0 || index >= RealParams())
        return;
    m_HostCallback(&m_Effect, touch ? audioMasterBeginEdit : audioMasterEndEdit, index, 0, nullptr, 0.0f);
}

// Hidden parameters ------------------------------------------------------------------------------

void VSTQuorvelClient::SetHidden(int hidden, float value)
{
    // Until the server knows the client, a host's writes would only be lost on it.
    if (!m_Initialized || hidden < 0 || hidden >= kHiddenParams)
        return;
    const std::uint32_t bits = Bits(value);
    if (hidden < 2) {
        // One word of the name, the rest as it stands even when the editor's watch renames
        // the instance meanwhile; the second word completes a name the host restores.
        std::uint64_t name = m_Name;
        std::uint64_t next;
        do
            next = hidden == 1 ? TrimmedName(WithNameWord(name, 1, bits)) : WithNameWord(name, 0, bits);
        while (!m_Name.compare_exchange_weak(name, next));
        return;
    }
    m_InstanceGUID.words[hidden - 2] = bits;
    if (hidden == kHiddenParams - 1)
        m_Connection->LoadInstanceGUID(m_InstanceGUID);
}

float VSTQuorvelClient::GetHidden(int hidden)
{
    if (hidden < 0 || hidden >= kHiddenParams)
        return 0.0f;
    if (hidden < 2)
        return FromBits(NameWord(m_Name, hidden));
    if (hidden == kHiddenParams - 1)
        m_Connection->SaveInstanceGUID(m_InstanceGUID);
    return FromBits(m_InstanceGUID.words[hidden - 2]);
}

// The chunk tail -----------------------------------------------------------------------------------

bool VSTQuorvelClient::CheckMagic(const std::uint8_t* data, std::intptr_t position)
{
    return position >= 0 && std::memcmp(data + position + 8, kMagic, sizeof kMagic) == 0;
}

std::intptr_t VSTQuorvelClient::SaveChunk(void* dataPointer, std::intptr_t size)
{
    auto** data = static_cast<void**>(dataPointer);
    // A plug-in that answers a negative size has nothing to save.
    if (size < 0 || data == nullptr || *data == nullptr)
        size = 0;
    auto buffer = std::make_unique<std::uint8_t[]>(std::size_t(size) + kTailSize);
    if (size > 0)
        std::memcpy(buffer.get(), *data, std::size_t(size));
    std::uint8_t* tail = buffer.get() + size;
    const std::uint64_t name = m_Name;
    std::memcpy(tail, &name, kNameBytes);
    std::memcpy(tail + 8, kMagic, sizeof kMagic);
    PutGUIDBytes(tail + 12, m_InstanceGUID);
    m_Connection->SaveInstanceGUID(m_InstanceGUID);
    m_ChunkBuffer = std::move(buffer);
    if (data != nullptr)
        *data = m_ChunkBuffer.get();
    return size + std::intptr_t(kTailSize);
}

std::intptr_t VSTQuorvelClient::LoadChunk(const void* data, std::intptr_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (bytes == nullptr || size <= std::intptr_t(kOldTailSize))
        return size;
    char name[kNameBytes + 1] = {};
    if (size >= std::intptr_t(kTailSize) && CheckMagic(bytes, size - std::intptr_t(kTailSize))) {
        const std::uint8_t* tail = bytes + size - kTailSize;
        std::memcpy(name, tail, kNameBytes);
        SaveInstanceName(name);
        m_InstanceGUID = GetGUIDBytes(tail + 12);
        m_GUIDRestored = true;
        m_Connection->LoadInstanceGUID(m_InstanceGUID);
        return size - std::intptr_t(kTailSize);
    }
    if (CheckMagic(bytes, size - std::intptr_t(kOldTailSize))) {
        std::memcpy(name, bytes + size - kOldTailSize, kNameBytes);
        SaveInstanceName(name);
        return size - std::intptr_t(kOldTailSize);
    }
    return size;
}
