#include "midi/ProcessThread.h"

#include "platform/core/MessagePort.h"

#include <cstdio>
#include <system_error>

namespace Process {

Thread::Thread()
{
    char name[64];
    std::snprintf(name, sizeof name, "com.Quorvel.Thread%llx",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(this)));
    m_PortName = name;
}

Thread::~Thread()
{
    WaitForCompletion();
}

int Thread::Run(int)
{
    // Without a port the thread still starts; it just reports no completion.
    m_Port = Platform::LocalMessagePort::Create(
        m_PortName, [this](std::int32_t id, const std::vector<std::uint8_t>&) { CompletionProc(id); });
    try {
        m_Task = std::thread(&Thread::ThreadProc, this, m_PortName);
    } catch (const std::system_error& e) {
        m_Port.reset();
        return e.code().value() ? e.code().value() : -1;
    }
    return 0;
}

void Thread::WaitForCompletion()
{
    if (m_Task.joinable() && m_Task.get_id() != std::this_thread::get_id())
        m_Task.join();
}

void Thread::ThreadProc(Thread* self, std::string portName)
{
    self->RunThread();
    Platform::SendToLocalPort(portName, kCompletionMessage);
}

void Thread::CompletionProc(int messageId)
{
    if (messageId != kCompletionMessage)
        return;
    OnCompletion();
    m_Port.reset();
}

} // namespace Process
