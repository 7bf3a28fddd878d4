#pragma once
// A window manager for a test's own X server that does what a desktop's manager does to
// a minimised window, as the X conventions have it (ICCCM 4.1.4): Minimise unmaps the
// window and marks its WM_STATE Iconic, and the program's next map of it (a request that
// reaches the manager) brings it back, Normal; the program's requests to place or raise
// its windows are carried out as asked. It owns no frames and gives no focus.
//
// Thread contract: the manager serves its X connection on a thread of its own; Minimise
// and State may be called from any thread.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>

typedef struct _XDisplay Display;

namespace Testing {

class MinimisingWindowManager {
public:
    // The manager of the display of that name (":N"); Running() is false when another
    // manager has it, or no server answers.
    explicit MinimisingWindowManager(const std::string& display);
    ~MinimisingWindowManager();
    MinimisingWindowManager(const MinimisingWindowManager&) = delete;
    MinimisingWindowManager& operator=(const MinimisingWindowManager&) = delete;

    bool Running() const { return display != nullptr; }
    // The user minimises that top-level window.
    void Minimise(unsigned long window);
    // The window's WM_STATE as the manager set it: 1 Normal, 3 Iconic, 0 none.
    long State(unsigned long window);

private:
    void Serve();
    void SetState(unsigned long window, long state);

    Display* display = nullptr;
    void (*previousHandler)() = nullptr;  // the process's X error handler before, as it was
    std::mutex lock;  // the connection, between the thread and the callers
    std::atomic<bool> stop{false};
    std::thread thread;
};

} // namespace Testing
