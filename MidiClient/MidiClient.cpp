/*
 * Maps one MIDI channel onto a flat parameter list and back. The index alone decides the message:
 * below kPitchBend a control change, at kPitchBend a pitch bend, from kFirstNote on a note.
 * SetParamValue goes from index to message, while HandleMidiEvent goes from message to index and
 * passes the data to ParamRecieved. Values are kept as 7-bit data in m_Values, and GetParamValue
 * scales them to the range 0 to 1.
 */
#include "MidiClient.h"

#include "SDK/include/Connection.h"
#include "midi/MIDIOutput.h"

#include <cstdio>

namespace {

constexpr char kTypeGUID[] = "{5E177359-5E86-4407-97F3-1A56E7DA132B}";
// The fourth word carries the channel index, so every channel keeps a map of its own.
constexpr char kInstanceGUID[] = "{86268409-86A5-4324-8923-0AF7231D365E}";
// Each entry is itself a format string; its %d takes the octave that GetParamInfo works out.
constexpr const char* kNoteNames[12] = {"C%d", "C#%d", "D%d", "Eb%d", "E%d", "F%d",
                                        "F#%d", "G%d", "Ab%d", "A%d", "Bb%d", "B%d"};
// The library's buffers: 33 bytes of value text, 512 of preset name, 1024 of name.
constexpr std::size_t kValueTextBuffer = 33;
constexpr std::size_t kPresetNameBuffer = 512;
constexpr std::size_t kNameBuffer = 1024;

bool IsParam(int index)
{
    return index >= 0 && index <= MidiClient::kLastParam;
}

bool IsNote(int index)
{
    return index >= MidiClient::kFirstNote && index <= MidiClient::kLastParam;
}

} // namespace

MidiClient::MidiClient(int channel, IMidiClientOwner& owner) : m_Channel(channel), m_Owner(owner)
{
    // 64 is the centre: GetParamValue shows it as 128 * 64 - 8192 = 0, so a new client reads as
    // unbent.
    m_Values[kPitchBend] = 64;
    char name[kMaxInstanceName + 1];
    std::snprintf(name, sizeof name, "Chan. %d", channel + 1);
    SaveInstanceName(name);
}

void MidiClient::GetName(char* buffer) const
{
    std::snprintf(buffer, kNameBuffer, "Channel %d", m_Channel + 1);
}

void MidiClient::GetType(char* buffer) const
{
    CopyText("MIDI", buffer, kMaxInstanceName);
}

Quorvel::GUID MidiClient::GetGUID() const
{
    return Quorvel::GUID(kTypeGUID);
}

void MidiClient::GetSaveName(char* buffer) const
{
    CopyText("MIDIOut", buffer, kMaxInstanceName);
}

Quorvel::GUID MidiClient::InstanceGUID() const
{
    Quorvel::GUID id(kInstanceGUID);
    id.words[3] += std::uint32_t(m_Channel);
    return id;
}

bool MidiClient::GetParamInfo(int index, Quorvel::ParamInfo& info)
{
    if (!IsParam(index))
        return false;
    char name[64];
    if (index < kPitchBend) {
        std::snprintf(name, sizeof name, "CC# %d", index);
        info.min = 0;
        info.max = 127;
        info.step = 1;
    } else if (index == kPitchBend) {
        std::snprintf(name, sizeof name, "Pitch Bend");
        info.min = -64;
        info.max = 63;
        info.step = 1;
    } else {
        const int note = index - kFirstNote;
        char noteName[16];
        // Note 60 gives 60 % 12 = 0 and 60 / 12 - 2 = 3, hence "C3"; note 0 is "C-2".
        std::snprintf(noteName, sizeof noteName, kNoteNames[note % 12], note / 12 - 2);
        std::snprintf(name, sizeof name, "Note %3.3d (%s)", note, noteName);
        info.min = 0;
        info.max = 127;
        info.step = 0;
    }
    info.SetName(name);
    return true;
}

float MidiClient::GetParamValue(int index, char* text)
{
    if (!IsParam(index))
        return 0.0f;
    const int value = m_Values[index];
    if (text) {
        // The 7-bit value is shown on the 14-bit scale: 0 reads -8192 and 64 reads 0. 127 alone
        // would give 8064, so 128 is added and the top reads 8192.
        if (index == kPitchBend)
            std::snprintf(text, kValueTextBuffer, "%d", 128 * value + (value == 127 ? 128 : 0) - 8192);
        else if (IsNote(index) && value == 0)
            std::snprintf(text, kValueTextBuffer, "Off");
        else
            std::snprintf(text, kValueTextBuffer, "%d", value);
    }
    return float(value / 127.0);
}

void MidiClient::SetParamValue(int index, float value)
{
    if (!IsParam(index))
        return;
    int data = 0;
    if (value > 1.0f) {
        // A relative step goes out as a sign and magnitude; the value stays as it was.
        const int step = RelativeStep(value);
        // Step 3 goes out as 3 and step -3 as 64 + 3 = 67.
        data = step >= 0 ? step : 64 - step;
    } else {
        data = ToDataValue(value);
        m_Values[index] = data;
    }
    // Asked for on each call, because the manager drops its output when the selection changes and
    // a kept pointer could dangle. With no output, an absolute value has still been stored above.
    MIDI::Output* output = m_Owner.CurrentOutput();
    if (!output)
        return;
    const std::uint64_t time = LastEventTime();
    const std::uint32_t channel = std::uint32_t(m_Channel) & 0x0F;
    if (index < kPitchBend)
        Send(output, 0xB0 | channel, index, data, time);
    else if (index == kPitchBend)
        // The top of the range sends the full 14-bit maximum.
        Send(output, 0xE0 | channel, m_Values[kPitchBend] == 127 ? 127 : 0, data, time);
    else
        Send(output, 0x90 | channel, index - kFirstNote, data, time);
    output->Flush();
}

int MidiClient::GetCurrentPreset(char* name) const
{
    if (name)
        std::snprintf(name, kPresetNameBuffer, "MIDI Program Change #%3.3d", m_CurrentPreset);
    return m_CurrentPreset;
}

void MidiClient::SetCurrentPreset(int preset)
{
    // A program change carries one data byte.
    if (preset < 0 || preset > 127)
        return;
    // Stored before the output is looked up, so the preset is current even when nothing can be
    // sent. This method does not flush; the manager does so at the end of UpdateMIDI.
    m_CurrentPreset = preset;
    if (MIDI::Output* output = m_Owner.CurrentOutput())
        Send(output, 0xC0 | (std::uint32_t(m_Channel) & 0x0F), preset, 0);
}

int MidiClient::GetParamControlHint(int index) const
{
    return IsNote(index) ? 2 : 1;
}

void MidiClient::HandleMidiEvent(const MIDI::Event& event)
{
    const int a = event.data1;
    const int b = event.data2;
    // Keeps each message inside its own block of indices: controller 128 would otherwise land on
    // pitch bend, and higher ones on the notes.
    if (a < 0 || a > 127)
        return;
    switch (event.status & 0xF0) {
    case 0x80:
        // The release velocity is dropped: a note off counts as value 0, the same as a note on
        // with velocity 0.
        ParamRecieved(kFirstNote + a, 0);
        break;
    case 0x90:
        ParamRecieved(kFirstNote + a, b);
        break;
    case 0xB0:
        ParamRecieved(a, b);
        break;
    case 0xE0:
        // The most significant byte only.
        ParamRecieved(kPitchBend, b);
        break;
    default:
        break;
    }
}
