#pragma once
// Several inputs read as one: the MIDI client program's input is the user's choice of
// ports, each an input of its own. The merged input keeps its members alive and leaves
// its own queues unused.
//
// Thread contract: as every input's reading side (midi/MIDIInput.h): Poll, Pop and the
// System Exclusive operations belong to the one reader, the program's main thread;
// the members' queues are filled on their own delivering threads.
#include "midi/MIDIInput.h"

#include <vector>

namespace MIDI {

class MergedInput : public Input {
public:
    // Keeps a copy of the list, in its order; an empty list is allowed.
    explicit MergedInput(const std::vector<RefPtr<Input>>& inputs);

    // Whether any member has an event waiting.
    bool Poll() const override;
    // The next event of the first member, in list order, that has one; the null event
    // (every field 0) when none has.
    Event Pop() override;
    bool PollSysex() const override;
    // The next message of the first member that has one; an empty message when none has.
    Sysex PopSysex() override;
    // Drops every member's waiting System Exclusive messages.
    void PurgeSysex() override;
    // -1: the merged input is no port of its own.
    int GetPortHandle() const override { return -1; }
    int GetDeviceHandle() const override { return -1; }
    // True when there is at least one member and every member is open.
    bool IsOpen() const override;

    const std::vector<RefPtr<Input>>& Members() const { return m_Inputs; }

private:
    std::vector<RefPtr<Input>> m_Inputs;
};

} // namespace MIDI
