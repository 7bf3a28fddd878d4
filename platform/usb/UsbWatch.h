#pragma once
// One registration for the arrivals and removals of devices of one vendor and product:
// what the bus queues from any thread reaches the handlers on the run loop of the thread
// that registered, arrivals before removals. Both buses' notifications are one of these.
//
// Thread contract: Queue from any thread; Drain on the registering thread only (its run
// loop, or the notification's own drain calls).
#include "platform/usb/UsbHost.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

namespace Platform {

class RunLoop;

class UsbWatch {
public:
    UsbWatch(std::uint16_t vendor, std::uint16_t product, UsbNotification::Handler arrived,
             UsbNotification::Handler terminated);

    bool Matches(std::uint16_t vendor, std::uint16_t product) const
    {
        return vendor == m_Vendor && product == m_Product;
    }
    // Queues an arrival (or a removal); with post, a drain of both queues goes to the
    // registering thread's run loop, which it reaches only while the watch lives.
    static void Queue(const std::shared_ptr<UsbWatch>& watch, UsbService service, bool arrival, bool post = true);
    // Hands every queued arrival (or removal) to its handler, in order.
    void Drain(bool arrivals);

private:
    const std::uint16_t m_Vendor;
    const std::uint16_t m_Product;
    const UsbNotification::Handler m_Arrived;
    const UsbNotification::Handler m_Terminated;
    const std::shared_ptr<RunLoop> m_Loop;
    std::mutex m_Lock;
    std::deque<UsbService> m_Arrivals;
    std::deque<UsbService> m_Terminations;
};

// A notification that drains one watch; the bus holds the watch only weakly, so nothing
// reaches the handlers once the notification is gone.
class UsbWatchNotification : public UsbNotification {
public:
    explicit UsbWatchNotification(std::shared_ptr<UsbWatch> watch) : m_Watch(std::move(watch)) {}
    void DrainArrivals() override { m_Watch->Drain(true); }
    void DrainTerminations() override { m_Watch->Drain(false); }

protected:
    std::shared_ptr<UsbWatch> m_Watch;
};

} // namespace Platform
