#pragma once
// The application event loop of the main thread, and posting work to it. The main thread
// is the thread that started the process (the one that ran static initialisation).
//
// Thread contract: RunApplicationEventLoop belongs to the main thread. Post and Quit may
// be called from any thread and never wait; posted calls run on the main thread in the
// order they were posted, whenever its loop runs.
#include <functional>

namespace Platform {

class RunLoop;

// The main thread's run loop.
RunLoop& MainRunLoop();
bool IsMainThread();

// Runs the main thread's loop until QuitApplicationEventLoop. A quit that came before the
// loop started ends it at once.
void RunApplicationEventLoop();
// Ends the running (or the next) RunApplicationEventLoop once the calls posted before
// it have run. Any thread; a second quit before the loop has ended adds nothing.
void QuitApplicationEventLoop();

// Queues fn for the main thread. Any thread; never waits.
void PostToMainThread(std::function<void()> fn);

} // namespace Platform
