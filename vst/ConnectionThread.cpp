#include "vst/ConnectionThread.h"

#include "SDK/ClientLib/ClientConnector.h"
#include "SDK/include/Connection.h"
#include "platform/core/WakeLatency.h"

#include <algorithm>

ConnectionThread& ConnectionThread::Get()
{
    static ConnectionThread thread;
    return thread;
}

ConnectionThread::ConnectionThread() : m_Thread([this] { Loop(); }) {}

ConnectionThread::~ConnectionThread()
{
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        m_Stop = true;
    }
    m_Wake.Raise();
    m_Thread.join();
}

void ConnectionThread::Run(const std::function<void()>& call)
{
    if (std::this_thread::get_id() == m_Thread.get_id()) {
        call();
        return;
    }
    bool done = false;
    std::function<void()> task = [&] {
        call();
        std::lock_guard<std::mutex> hold(m_Lock);
        done = true;
    };
    std::unique_lock<std::mutex> hold(m_Lock);
    m_Calls.push_back(&task);
    m_Wake.Raise();
    m_Done.wait(hold, [&] { return done; });
}

void ConnectionThread::Add(Quorvel::Connection* connection)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    m_Connections.push_back(connection);
}

void ConnectionThread::Remove(Quorvel::Connection* connection)
{
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        m_Connections.erase(std::remove(m_Connections.begin(), m_Connections.end(), connection), m_Connections.end());
    }
    // An update of it that already began ends first.
    std::lock_guard<std::recursive_mutex> waiting(m_Updating);
}

bool ConnectionThread::IsAdded(Quorvel::Connection* connection)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    return std::find(m_Connections.begin(), m_Connections.end(), connection) != m_Connections.end();
}

void ConnectionThread::Loop()
{
    // A server write wakes this thread, and a loaded machine must not hold the knob's
    // value back for another thread's time slice.
    Platform::RequestShortWakeLatency();
    std::unique_lock<std::mutex> hold(m_Lock);
    while (!m_Stop) {
        while (!m_Calls.empty()) {
            std::function<void()>* call = m_Calls.front();
            m_Calls.pop_front();
            hold.unlock();
            (*call)();
            hold.lock();
            m_Done.notify_all();
        }
        hold.unlock();
        UpdateAll();
        // What the server sends ends the wait, so that it reaches the plug-in now and
        // not up to a period later; so do a call and the stop.
        Quorvel::WaitForServer(int(kPeriod.count()), m_Wake.Fd());
        m_Wake.Clear();
        hold.lock();
    }
}

void ConnectionThread::UpdateAll()
{
    std::lock_guard<std::recursive_mutex> updating(m_Updating);
    std::vector<Quorvel::Connection*> connections;
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        connections = m_Connections;
    }
    for (Quorvel::Connection* connection : connections)
        if (IsAdded(connection))  // one removed by an earlier update is gone
            connection->Update();
}
