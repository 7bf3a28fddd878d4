#pragma once
// Watches words of memory shared with other processes for a thread that only polls them
// on its periodic tick: with nothing due, that thread may sleep through its ticks and
// still hear at once when another process writes to the record. The writer rings the
// word it wrote (Ring); the watch raises the signal once when a watched word is rung or
// no longer holds the value the tick last acted on, and then waits to be armed again.
//
// Thread contract:
// - Arm belongs to one thread (the tick's). The watch's own thread starts with the first
//   Arm and ends in the destructor, which wakes and joins it.
// - Ring: any thread of any process that maps the memory; a system call, no lock.
// - The watched memory stays mapped until the watch is destroyed.
#include "platform/core/WakeSignal.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Platform {

class SharedWordWatch {
public:
    struct Word {
        const void* address;   // a 4-byte aligned word of a shared mapping
        std::uint32_t value;   // as the tick last read and acted on it
        bool operator==(const Word&) const = default;
    };

    explicit SharedWordWatch(WakeSignal& signal);
    ~SharedWordWatch();
    SharedWordWatch(const SharedWordWatch&) = delete;
    SharedWordWatch& operator=(const SharedWordWatch&) = delete;

    // Watches the words from now on (at most 127) until one is rung or differs from its
    // value, then raises the signal. A watch that runs with the same words and values goes
    // on untouched. False when this system cannot watch: the caller must keep polling.
    bool Arm(const std::vector<Word>& words);

    // The 4-byte word that holds field, as the watch sees it.
    static std::uint32_t Read(const void* field);
    // Wakes every watch of the word that holds field, in any process.
    static void Ring(const void* field);

private:
    struct Impl;
    std::unique_ptr<Impl> m_Impl;
};

} // namespace Platform
