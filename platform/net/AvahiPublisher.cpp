#include "platform/net/AvahiPublisher.h"

#include "platform/core/RunLoop.h"
#include "platform/net/AvahiRunLoopPoll.h"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>

#include <pwd.h>
#include <unistd.h>

namespace Platform {

struct AvahiPublisher::Impl {
    enum class Told { Nothing, Published, NotPublished };

    AvahiRunLoopPoll poll;
    std::string domain, type, name;
    int port = 0;
    Report report;
    AvahiClient* client = nullptr;
    AvahiEntryGroup* group = nullptr;
    RunLoop::SourceId later = 0;
    Told told = Told::Nothing;
    bool userNamed = false;  // the name has this user's after it

    ~Impl()
    {
        Later(-1);
        Disconnect();
    }

    // The client is made anew outside Avahi's callbacks, which must not free it.
    // delayMs < 0 only cancels.
    void Later(int delayMs)
    {
        if (later)
            RunLoop::Current().RemoveSource(later);
        later = 0;
        if (delayMs >= 0)
            later = RunLoop::Current().AddTimer(delayMs, 0, [this] {
                later = 0;
                Disconnect();
                Connect();
            });
    }

    void Connect()
    {
        int error = 0;
        // Without the daemon the client waits for it, and says so (CONNECTING).
        client = avahi_client_new(poll.Get(), AVAHI_CLIENT_NO_FAIL, OnClient, this, &error);
        if (!client) {
            NotPublished(std::string("the D-Bus system bus cannot be reached (") + avahi_strerror(error) + ")");
            Later(kRetryMs);
        }
    }

    void Disconnect()
    {
        // Freeing the client frees its entry group too, which withdraws the service.
        group = nullptr;
        if (client)
            avahi_client_free(client);
        client = nullptr;
    }

    void Published()
    {
        told = Told::Published;
        report(true, name);
    }

    // Said once each time the service goes, not on every try to bring it back.
    void NotPublished(const std::string& why)
    {
        if (told == Told::NotPublished)
            return;
        told = Told::NotPublished;
        report(false, why);
    }

    // The name with this user's login name (or id) after it.
    static std::string WithUser(const std::string& name)
    {
        passwd entry{};
        passwd* found = nullptr;
        char buffer[1024];
        const bool known = getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name;
        return name + " (" + (known ? std::string(found->pw_name) : std::to_string(geteuid())) + ")";
    }

    void Rename()
    {
        char* alternative = avahi_alternative_service_name(name.c_str());
        name = alternative;
        avahi_free(alternative);
    }

    // Adds the service under its name, or the next free alternative, and commits.
    void Publish(AvahiClient* c)
    {
        if (name.empty()) {
            const char* host = avahi_client_get_host_name(c);
            name = host && *host ? host : "Quorvel";
        }
        if (!group && !(group = avahi_entry_group_new(c, OnGroup, this))) {
            NotPublished(std::string("the service cannot be made: ") + avahi_strerror(avahi_client_errno(c)));
            return;
        }
        if (!avahi_entry_group_is_empty(group))
            return;
        int result = 0;
        // Bounded: a daemon that calls every name taken is not asked for ever.
        for (int tries = 0; tries < 100; ++tries) {
            // IPv4 only, as the listener: a phone must not be sent to an address with no listener.
            result = avahi_entry_group_add_service(group, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET, AvahiPublishFlags(0),
                                                   name.c_str(), type.c_str(),
                                                   domain.empty() ? nullptr : domain.c_str(), nullptr,
                                                   std::uint16_t(port), nullptr);
            if (result != AVAHI_ERR_COLLISION)
                break;
            // A service of this machine has the name: another user's server, since a user
            // runs one. The users' services then differ by their user, which a phone shows.
            if (!userNamed) {
                userNamed = true;
                name = WithUser(name);
            } else {
                Rename();
            }
        }
        if (result >= 0)
            result = avahi_entry_group_commit(group);
        if (result < 0) {
            NotPublished(std::string("the service cannot be published: ") + avahi_strerror(result));
            avahi_entry_group_reset(group);
            Later(kRetryMs);
        }
    }

    static void OnClient(AvahiClient* c, AvahiClientState state, void* context)
    {
        auto* self = static_cast<Impl*>(context);
        switch (state) {
        case AVAHI_CLIENT_S_RUNNING:
            self->Publish(c);
            break;
        case AVAHI_CLIENT_S_COLLISION:
        case AVAHI_CLIENT_S_REGISTERING:
            // The computer's own name is being settled: the service waits for RUNNING.
            if (self->group)
                avahi_entry_group_reset(self->group);
            break;
        case AVAHI_CLIENT_CONNECTING:
            self->NotPublished("no service discovery daemon (avahi-daemon) is running");
            break;
        case AVAHI_CLIENT_FAILURE:
            // The daemon went away (or restarts): a new client waits for it to come back.
            self->NotPublished(std::string("the service discovery daemon is gone (") +
                               avahi_strerror(avahi_client_errno(c)) + ")");
            self->Later(avahi_client_errno(c) == AVAHI_ERR_DISCONNECTED ? 0 : kRetryMs);
            break;
        }
    }

    static void OnGroup(AvahiEntryGroup* g, AvahiEntryGroupState state, void* context)
    {
        auto* self = static_cast<Impl*>(context);
        switch (state) {
        case AVAHI_ENTRY_GROUP_ESTABLISHED:
            self->Published();
            break;
        case AVAHI_ENTRY_GROUP_COLLISION:
            // Another host's service has the name: Avahi's alternative takes its place.
            self->Rename();
            avahi_entry_group_reset(g);
            self->Publish(avahi_entry_group_get_client(g));
            break;
        case AVAHI_ENTRY_GROUP_FAILURE:
            self->NotPublished(std::string("the service cannot be published: ") +
                               avahi_strerror(avahi_client_errno(avahi_entry_group_get_client(g))));
            self->Later(kRetryMs);
            break;
        case AVAHI_ENTRY_GROUP_UNCOMMITED:
        case AVAHI_ENTRY_GROUP_REGISTERING:
            break;
        }
    }
};

AvahiPublisher::AvahiPublisher(std::string domain, std::string type, std::string name, int port, Report report)
    : m_Impl(std::make_unique<Impl>())
{
    m_Impl->domain = std::move(domain);
    m_Impl->type = std::move(type);
    m_Impl->name = std::move(name);
    m_Impl->port = port;
    m_Impl->report = std::move(report);
    // From the loop, so that nothing is reported before the caller holds the object.
    m_Impl->Later(0);
}

AvahiPublisher::~AvahiPublisher() = default;

} // namespace Platform
