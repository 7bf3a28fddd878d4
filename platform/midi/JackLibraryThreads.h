#pragma once

#include <sys/types.h>

#include <atomic>
#include <memory>

typedef struct _jack_client jack_client_t;

namespace Platform {

// The threads libjack runs for one client (its process thread and the thread
// that brings the server's notifications). JACK2 cancels them when a client is
// closed, and one cancelled while it holds one of libjack's locks leaves that
// lock held for ever: every later open or close in the process then hangs.
// After the server went away both threads end by themselves, so a client of a
// server that went away is closed only once they did.
//
// JACK2 also makes its threads cancellable at any instruction; a thread
// cancelled inside one of our callbacks would leave our locks or the
// allocator's held. Each callback therefore runs inside an InCallback: the
// thread is noted and never cancelled while the callback runs. The thread that
// brings notifications waits in read(), where a deferred cancellation acts, so
// it is cancelled only there from then on (defer); the process thread waits on
// a futex, where only an immediate one does, and keeps JACK's kind.
class JackLibraryThreads {
public:
  class InCallback {
  public:
    InCallback(JackLibraryThreads &threads, bool defer);
    ~InCallback();
    InCallback(const InCallback &) = delete;
    InCallback &operator=(const InCallback &) = delete;

  private:
    int m_OldState = 0;
  };

  // Called on a libjack thread (a callback): remembers it.
  void Note();

  // On the calling thread: from now on it is cancelled only at cancellation
  // points (read(), not a futex wait).
  static void DeferCancellation();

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

  // Deactivates (when asked) and closes a client on a thread of its own, waiting
  // up to timeoutMs. A server that goes away while the client closes can leave
  // JACK2 waiting for ever on a lock one of its own cancelled threads held: then
  // false, and the closing thread is left to the end of the process.
  static bool CloseClientWithin(jack_client_t *client, bool deactivate,
                                int timeoutMs);

  // What the callbacks of a client that did not close use: libjack's threads
  // may still call in, so it stays, reachable, until the process ends.
  static void KeepToTheEnd(std::shared_ptr<void> used);

private:
  static constexpr int kThreads = 4;
  std::atomic<pid_t> m_Threads[kThreads] = {};
};

} // namespace Platform
