#pragma once
// Base class of worker threads. The thread that calls Run hears of the end of the body
// through OnCompletion, on its own run loop, by way of a local message port named
// "com.Quorvel.Thread%x" (the object's address).
//
// Thread contract: Run, WaitForCompletion and the destructor belong to the starting
// thread. The body asks nothing of the starting thread; a derived class carries its
// own stop flag. Destroying the object waits for the body to end.
#include <memory>
#include <string>
#include <thread>

namespace Platform {
class LocalMessagePort;
}

namespace Process {

class Thread {
public:
    Thread();
    virtual ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts the body; 0 when the thread started. The argument is not used.
    int Run(int unused = 0);
    // Waits without time-out until the body has returned (the completion queue).
    void WaitForCompletion();
    // The name of the completion port.
    const std::string& PortName() const { return m_PortName; }

protected:
    virtual void RunThread() = 0;
    // Runs on the starting thread's run loop after the body returned.
    virtual void OnCompletion() {}

private:
    static constexpr int kCompletionMessage = 67;
    static void ThreadProc(Thread* self, std::string portName);
    void CompletionProc(int messageId);

    std::string m_PortName;
    std::unique_ptr<Platform::LocalMessagePort> m_Port;
    std::thread m_Task;
};

} // namespace Process
