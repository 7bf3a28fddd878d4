#pragma once
// Publishing a service on the local network by service discovery. There is no
// discovery daemon of ours on Linux: a registration is recorded for the process, and
// tests read what is published.
//
// Thread contract: a service belongs to the thread that made it; Published may be read
// from any thread.
#include <memory>
#include <string>
#include <vector>

namespace Platform {

class NetService {
public:
    struct Record {
        std::string domain;  // "" the default domain
        std::string type;    // such as "_quorvel3._tcp"
        std::string name;    // "" the computer's name
        int port = 0;
        bool operator==(const Record&) const = default;
    };

    NetService(std::string domain, std::string type, std::string name, int port);
    ~NetService();  // cancels the registration
    NetService(const NetService&) = delete;
    NetService& operator=(const NetService&) = delete;

    // Publishes the service; true when it is published.
    bool Register();
    void Cancel();

    // Every service published in the process now, in order of registration.
    static std::vector<Record> Published();

private:
    Record m_Record;
    bool m_Registered = false;
};

} // namespace Platform
