#include "platform/midi/JackLibraryThreads.h"

#include <dlfcn.h>
#include <jack/jack.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstring>
#include <thread>
#include <vector>

namespace Platform {
namespace {

bool Alive(pid_t thread) {
  return syscall(SYS_tgkill, getpid(), thread, 0) == 0 || errno != ESRCH;
}

} // namespace

void JackLibraryThreads::Note() {
  // Once per thread: the process thread comes here every cycle, and a system
  // call there is a cost each wake-up pays.
  thread_local const pid_t self = pid_t(syscall(SYS_gettid));
  // A callback may also come on a thread of the program's own that called into
  // libjack (a request that failed); the main thread is never one of libjack's.
  thread_local const bool mainThread = self == getpid();
  if (mainThread)
    return;
  for (auto &slot : m_Threads) {
    pid_t seen = slot.load(std::memory_order_relaxed);
    if (seen == 0 && slot.compare_exchange_strong(seen, self))
      return;
    if (seen == self)
      return;
  }
}

void JackLibraryThreads::DeferCancellation() {
  thread_local const bool deferred =
      pthread_setcanceltype(PTHREAD_CANCEL_DEFERRED, nullptr) == 0;
  (void)deferred;
}

JackLibraryThreads::InCallback::InCallback(JackLibraryThreads &threads,
                                           bool defer) {
  pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &m_OldState);
  if (defer)
    DeferCancellation();
  threads.Note();
}

JackLibraryThreads::InCallback::~InCallback() {
  pthread_setcancelstate(m_OldState, nullptr);
}

void JackLibraryThreads::Forget() {
  for (auto &slot : m_Threads)
    slot.store(0);
}

bool JackLibraryThreads::Ended() const {
  for (const auto &slot : m_Threads) {
    const pid_t thread = slot.load();
    if (thread != 0 && Alive(thread))
      return false;
  }
  return true;
}

bool JackLibraryThreads::EndWithin(int timeoutMs) const {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!Ended()) {
    if (std::chrono::steady_clock::now() >= deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

bool JackLibraryThreads::CancelsOnClose() {
  // PipeWire's libjack is a library of its own, under PipeWire's folder.
  static const bool cancels = [] {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&jack_client_open), &info) == 0 ||
        !info.dli_fname)
      return true;
    return std::strstr(info.dli_fname, "pipewire") == nullptr;
  }();
  return cancels;
}

bool JackLibraryThreads::CloseClientWithin(jack_client_t *client,
                                           bool deactivate, int timeoutMs) {
  struct Closing {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
  };
  auto closing = std::make_shared<Closing>();
  std::thread([closing, client, deactivate] {
    if (deactivate)
      jack_deactivate(client);
    jack_client_close(client);
    std::lock_guard<std::mutex> hold(closing->lock);
    closing->finished = true;
    closing->done.notify_all();
  }).detach();
  std::unique_lock<std::mutex> hold(closing->lock);
  return closing->done.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                                [&] { return closing->finished; });
}

void JackLibraryThreads::KeepToTheEnd(std::shared_ptr<void> used) {
  // Never freed: no destructor may run at exit under libjack's threads.
  static std::mutex lock;
  static auto *kept = new std::vector<std::shared_ptr<void>>();
  std::lock_guard<std::mutex> hold(lock);
  kept->push_back(std::move(used));
}

} // namespace Platform
