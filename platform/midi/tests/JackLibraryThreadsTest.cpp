#include "platform/midi/JackLibraryThreads.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <string>
#include <thread>

namespace {

using Platform::JackLibraryThreads;

// A thread that notes itself, as a libjack callback would, and lives until let
// go.
class NotedThread {
public:
  explicit NotedThread(JackLibraryThreads &threads)
      : m_Thread([&threads, go = m_Release.get_future(), this]() mutable {
          threads.Note();
          m_Noted.set_value();
          go.wait();
        }) {
    m_Noted.get_future().wait();
  }
  ~NotedThread() { End(); }

  void End() {
    if (!m_Thread.joinable())
      return;
    m_Release.set_value();
    m_Thread.join();
  }

private:
  std::promise<void> m_Release;
  std::promise<void> m_Noted;
  std::thread m_Thread;
};

TEST(JackLibraryThreads, EndedOnlyOnceEveryThreadNotedHasEnded) {
  JackLibraryThreads threads;
  EXPECT_TRUE(threads.Ended()) << "nothing noted";
  threads.Note();
  EXPECT_TRUE(threads.Ended()) << "the main thread is never libjack's";

  // One thread notes itself twice (as the process callback does every cycle)
  // and ends; the other lives on until let go.
  std::thread first([&] {
    threads.Note();
    threads.Note();
  });
  first.join();
  NotedThread second(threads);
  EXPECT_FALSE(threads.Ended());
  EXPECT_FALSE(threads.EndWithin(20));
  second.End();
  EXPECT_TRUE(threads.EndWithin(10000));

  // A new client starts with nothing noted, whatever the old one's threads do.
  NotedThread third(threads);
  threads.Forget();
  EXPECT_TRUE(threads.Ended());
}

TEST(JackLibraryThreads, OnlyJack2sLibraryCancelsItsThreadsOnClose) {
  const char *libraries = std::getenv("LD_LIBRARY_PATH");
  const bool pipewire =
      libraries && std::string(libraries).find("pipewire") != std::string::npos;
  EXPECT_EQ(JackLibraryThreads::CancelsOnClose(), !pipewire);
}

} // namespace
