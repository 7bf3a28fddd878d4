#pragma once
// One service kept published through the Avahi daemon (reached over the D-Bus system
// bus) for as long as the object lives. It survives the daemon: when the daemon is not
// there it waits for it, when the daemon restarts it publishes again, and when another
// service on the network has its name it moves to Avahi's alternative name ("name #2").
// A name another service of this machine has (another user's) gets the user's login
// name after it first ("name (user)").
// Everything runs on the run loop of the thread that made it.
//
// Thread contract: made, used and destroyed on one thread, whose run loop serves it; the
// status handler is called on that thread, never from inside the constructor.
#include <functional>
#include <memory>
#include <string>

namespace Platform {

class AvahiPublisher {
public:
    // published: the service is on the network under name; otherwise it is not (any
    // more), and why.
    using Report = std::function<void(bool published, const std::string& nameOrWhy)>;

    // An empty domain is the default one; an empty name the computer's.
    AvahiPublisher(std::string domain, std::string type, std::string name, int port, Report report);
    ~AvahiPublisher();  // withdraws the service
    AvahiPublisher(const AvahiPublisher&) = delete;
    AvahiPublisher& operator=(const AvahiPublisher&) = delete;

    // How long a failed connection to the system bus waits before the next try.
    static constexpr int kRetryMs = 3000;

private:
    struct Impl;
    std::unique_ptr<Impl> m_Impl;
};

} // namespace Platform
