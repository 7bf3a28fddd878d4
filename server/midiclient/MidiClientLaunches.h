#pragma once
// When the server starts the MIDI client program: at the first device scan, and at any
// later scan that finds it gone (killed, crashed), so that hosts get its ports back. A
// program just started is given time to come up before it counts as gone, and it is
// started at most a few times a minute, so that one that cannot run is not started
// without end.
//
// Thread contract: the server thread only (the device scan's follow-up).
#include <cstdint>
#include <deque>

class MidiClientLaunches {
public:
    static constexpr int kPerMinute = 3;
    // How long a started program may take to answer the load request raised with it.
    static constexpr std::int64_t kStartingMs = 10000;

    // Whether to start the program now: it does not run (running), and the one started
    // last is not still coming up (its load request still raised, loadPending).
    bool ShouldLaunch(bool running, bool loadPending, std::int64_t nowMs) const;
    void Launched(std::int64_t nowMs);

private:
    std::deque<std::int64_t> m_Launches;  // the last kPerMinute, oldest first
};
