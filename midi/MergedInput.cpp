/*
 * Serves each read from the members themselves, tried in list order with null entries skipped.
 * Messages are not sorted by time across members: a later member waits while an earlier one still
 * has something.
 */
#include "midi/MergedInput.h"

#include <algorithm>

namespace MIDI {

MergedInput::MergedInput(const std::vector<RefPtr<Input>>& inputs) : m_Inputs(inputs) {}

bool MergedInput::Poll() const
{
    return std::any_of(m_Inputs.begin(), m_Inputs.end(), [](const RefPtr<Input>& in) { return in && in->Poll(); });
}

Event MergedInput::Pop()
{
    // Each member is polled first, because popping an empty one would return a null event and hide
    // what a later member holds.
    for (const RefPtr<Input>& in : m_Inputs)
        if (in && in->Poll())
            return in->Pop();
    return Event{};
}

bool MergedInput::PollSysex() const
{
    return std::any_of(m_Inputs.begin(), m_Inputs.end(),
                       [](const RefPtr<Input>& in) { return in && in->PollSysex(); });
}

Sysex MergedInput::PopSysex()
{
    for (const RefPtr<Input>& in : m_Inputs)
        if (in && in->PollSysex())
            return in->PopSysex();
    return Sysex{};
}

void MergedInput::PurgeSysex()
{
    for (const RefPtr<Input>& in : m_Inputs)
        if (in)
            in->PurgeSysex();
}

bool MergedInput::IsOpen() const
{
    // all_of is true for an empty list, hence the separate test.
    return !m_Inputs.empty() &&
           std::all_of(m_Inputs.begin(), m_Inputs.end(), [](const RefPtr<Input>& in) { return in && in->IsOpen(); });
}

} // namespace MIDI
