#pragma once
// The phone app's side of its protocol with the server: what it shows of the bytes the
// server sends (four two-line displays of 72 characters, the screen it is told to show,
// the LED values) and the bytes of the moves a person makes on it.
//
// Thread contract: one thread.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Sim {

class PhoneUnit {
public:
    static constexpr int WIDTH = 72;
    static constexpr int DISPLAYS = 4;
    using Bytes = std::vector<std::uint8_t>;
    using Printer = std::function<void(const std::string&)>;

    explicit PhoneUnit(Printer print);

    // Bytes from the server, in any pieces: each complete message is shown.
    void Receive(const std::uint8_t* data, std::size_t length);
    // One command line ("help" lists them); false when it is not one. out gets its bytes.
    bool Command(const std::string& line, Bytes& out) const;
    // The naming message: F0 67 name 00 F7.
    static Bytes NameMessage(const std::string& name);

    const std::string& Row(int display, int row) const { return rows[std::size_t(display)][std::size_t(row)]; }

private:
    void OnMessage(const Bytes& message);
    void OnText(const Bytes& message);
    void OnController(int controller, int value);

    Printer print;
    Bytes message;          // the message under assembly
    std::size_t expected = 0;  // bytes of a channel message, 0 for System Exclusive
    std::array<std::array<std::string, 2>, DISPLAYS> rows;
};

} // namespace Sim
