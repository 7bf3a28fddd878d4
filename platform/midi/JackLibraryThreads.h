#pragma once

#include <sys/types.h>

#include <atomic>

namespace Platform {

// The threads libjack runs for one client (its process thread and the thread
// that brings the server's notifications). JACK2 cancels them when a client is
// closed, and one cancelled while it holds one of libjack's locks leaves that
// lock held for ever: every later open or close in the process then hangs.
// After the server went away both threads end by themselves, so a client of a
// server that went away is closed only once they did.
class JackLibraryThreads {
public:
  // Called on a libjack thread (a callback): remembers it.
  void Note();

  // A new client: no thread of it is known yet.
  void Forget();

  // Whether every thread noted has ended.
  bool Ended() const;
  // The same, waiting up to timeoutMs for them.
  bool EndWithin(int timeoutMs) const;

  // Whether the process uses a libjack that cancels its threads on close
  // (JACK2's); PipeWire's does not, and its threads live on after a server went
  // away.
  static bool CancelsOnClose();

private:
  static constexpr int kThreads = 4;
  std::atomic<pid_t> m_Threads[kThreads] = {};
};

} // namespace Platform
