#include "client/RegistryCalls.h"

#include <dlfcn.h>
#include <unistd.h>

namespace {

// The worker runs this library's code for as long as the process lives, so the library
// must stay mapped even when the host unloads the plug-in that brought it in: a wake of
// the worker in unmapped code would end the host.
void KeepThisLibraryLoaded()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&KeepThisLibraryLoaded), &info) != 0 && info.dli_fname != nullptr)
        dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

} // namespace

bool RegistryCalls::Outcome::Wait(std::chrono::milliseconds wait)
{
    std::unique_lock<std::mutex> hold(m_Lock);
    return m_Ended.wait_for(hold, wait, [this] { return m_Done; });
}

void RegistryCalls::Outcome::Rethrow() const
{
    if (m_Error)
        std::rethrow_exception(m_Error);
}

void RegistryCalls::Outcome::Finish(std::exception_ptr error)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    m_Error = std::move(error);
    m_Done = true;
    m_Ended.notify_all();
}

RegistryCalls& RegistryCalls::Get()
{
    static std::mutex lock;
    // Never destroyed: the worker may be waiting on a server while the process exits.
    // A child forked from a process that had one has no such thread: it starts its own.
    static RegistryCalls* worker = nullptr;
    static pid_t owner = 0;
    std::lock_guard<std::mutex> hold(lock);
    if (worker == nullptr || owner != getpid()) {
        if (worker == nullptr)
            KeepThisLibraryLoaded();
        worker = new RegistryCalls();
        owner = getpid();
    }
    return *worker;
}

RegistryCalls::RegistryCalls() : m_Thread([this] { Loop(); })
{
    m_Thread.detach();
}

std::shared_ptr<RegistryCalls::Outcome> RegistryCalls::Queue(std::function<void()> step)
{
    auto outcome = std::make_shared<Outcome>();
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        m_Steps.emplace_back(std::move(step), outcome);
    }
    m_Queued.notify_one();
    return outcome;
}

void RegistryCalls::Loop()
{
    for (;;) {
        std::pair<std::function<void()>, std::shared_ptr<Outcome>> next;
        {
            std::unique_lock<std::mutex> hold(m_Lock);
            m_Queued.wait(hold, [this] { return !m_Steps.empty(); });
            next = std::move(m_Steps.front());
            m_Steps.pop_front();
        }
        std::exception_ptr error;
        try {
            next.first();
        } catch (...) {
            error = std::current_exception();
        }
        // The step's captures go before its end is told: a waiter may then destroy
        // what they point to.
        next.first = nullptr;
        next.second->Finish(error);
    }
}
