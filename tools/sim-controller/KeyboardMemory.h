#pragma once
// The template and global memory of a simulated keyboard controller (the QJ MkII, the
// Vuno MkII and the Solvane Keyboard): it answers the template and global requests with
// what it holds, keeps what the server writes (settings, the pad calibration, the LED
// show mode), and reports writes, exposure messages, stores to flash and play-mode
// refreshes as text lines.
//
// Thread contract: one thread.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Sim {

class KeyboardMemory {
public:
    using Bytes = std::vector<std::uint8_t>;

    // keyboardSize: what the global at 07 75 reports (the number of keys).
    KeyboardMemory(int keyboardSize, std::function<void(const std::string&)> sink);

    // A message of the keyboard family (F0 <maker> 03 05 ...); false for any other. The
    // reply, when the message asks for one, is set in reply.
    bool Receive(const Bytes& bytes, Bytes& reply);
    // The pad calibration as "pads <8 sensitivities> / <8 thresholds>".
    std::string Pads() const;

private:
    using Memory = std::map<int, std::uint8_t>;  // address -> byte

    Bytes Reply(std::uint8_t kind, const Memory& memory, int address, int length) const;
    void Write(Memory& memory, int address, const Bytes& bytes, std::size_t from, std::size_t count);

    std::function<void(const std::string&)> sink;
    Memory templates;
    Memory globals;
};

} // namespace Sim
