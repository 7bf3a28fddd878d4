#pragma once
// Named local message ports: a port lives on the run loop of the thread that created
// it, and any thread of the process can send it a message by name. The message is
// handled on the port's loop, never on the sender's thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Platform {

class LocalMessagePort {
public:
    using Handler = std::function<void(std::int32_t messageId, const std::vector<std::uint8_t>& data)>;

    // Creates the port on the calling thread's run loop; null when the name is taken.
    static std::unique_ptr<LocalMessagePort> Create(const std::string& name, Handler handler);
    // Removes the name; messages already sent but not yet handled are dropped.
    ~LocalMessagePort();

    const std::string& Name() const { return m_Name; }

private:
    explicit LocalMessagePort(std::string name) : m_Name(std::move(name)) {}
    std::string m_Name;
};

// Any thread: sends one message to the named port; false when no such port exists.
bool SendToLocalPort(const std::string& name, std::int32_t messageId, std::vector<std::uint8_t> data = {});

} // namespace Platform
