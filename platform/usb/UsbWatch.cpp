/*
 * Carries arrivals and removals from the queueing thread to the handlers: Queue stores each under
 * the watch's lock and posts a task to the run loop captured at construction, and Drain then calls
 * the handlers there.
 */
#include "platform/usb/UsbWatch.h"

#include "platform/core/RunLoop.h"

namespace Platform {

UsbWatch::UsbWatch(std::uint16_t vendor, std::uint16_t product, UsbNotification::Handler arrived,
                   UsbNotification::Handler terminated)
    : m_Vendor(vendor), m_Product(product), m_Arrived(std::move(arrived)), m_Terminated(std::move(terminated)),
      m_Loop(RunLoop::CurrentHandle())
{
}

void UsbWatch::Queue(const std::shared_ptr<UsbWatch>& watch, UsbService service, bool arrival, bool post)
{
    {
        std::lock_guard<std::mutex> hold(watch->m_Lock);
        (arrival ? watch->m_Arrivals : watch->m_Terminations).push_back(service);
    }
    if (post)
        watch->m_Loop->Post([weak = std::weak_ptr<UsbWatch>(watch)] {
            // Holds the watch through both drains, even if a handler destroys the notification.
            if (auto alive = weak.lock()) {
                alive->Drain(true);
                alive->Drain(false);
            }
        });
}

void UsbWatch::Drain(bool arrivals)
{
    for (;;) {
        UsbService service = 0;
        {
            std::lock_guard<std::mutex> hold(m_Lock);
            auto& queue = arrivals ? m_Arrivals : m_Terminations;
            if (queue.empty())
                return;
            service = queue.front();
            queue.pop_front();
        }
        const auto& handler = arrivals ? m_Arrived : m_Terminated;
        // Runs with m_Lock released, so a handler may itself cause a Queue; this loop picks up
        // such an entry of the same kind.
        if (handler)
            handler(service);
    }
}

} // namespace Platform
