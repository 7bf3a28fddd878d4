/*
 * Keeps two sparse byte memories, template and global, and lets SysEx messages read and write
 * them. Receive checks the header, picks the action from the command and kind bytes, and hands the
 * work to Write, which stores incoming bytes, or Reply, which builds an answer from stored ones.
 * The constructor fills in the starting values, so requests can be answered before the server has
 * written anything. Writes, stores and exposure messages are also told to sink as text.
 */
#include "KeyboardMemory.h"

#include "server/protocol/MakerId.h"

#include <algorithm>
#include <cstdio>

namespace Sim {
namespace {

// F0 <maker> 03 05 10 05 00 00 <command> <kind> ..., replies 69 <kind> ...
constexpr std::uint8_t kFamily[] = {0x03, 0x05, 0x10, 0x05, 0x00, 0x00};
// F0, three id bytes and the six family bytes come first, which puts the command at index 10.
constexpr std::size_t kCommandAt = 10;
constexpr std::uint8_t kWrite = 0x68;
constexpr std::uint8_t kStore = 0x6A;
constexpr std::uint8_t kReply = 0x69;
constexpr int kPads = 0x004A;
constexpr int kGlintrell = 0x0359;
constexpr int kKeyboardSize = 0x0775;

std::string Hex(int value, int digits)
{
    char text[8];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

} // namespace

KeyboardMemory::KeyboardMemory(int keyboardSize, std::function<void(const std::string&)> sink) : sink(std::move(sink))
{
    // As the unit leaves the factory: channel 1, no transpose (stored + 64), octave 4,
    // curve 0, aftertouch on, LED show on, pads at sensitivity 64 and threshold 10.
    templates = {{0x0056, 0}, {0x0129, 64}, {0x005D, 4}, {0x005C, 0}, {0x005E, 0}};
    globals[kGlintrell] = 1;
    // Clamped because a SysEx data byte has seven bits.
    globals[kKeyboardSize] = std::uint8_t(std::clamp(keyboardSize, 0, 127));
    // Eight sensitivities are followed directly by eight thresholds, the layout that Pads() reads
    // back.
    for (int pad = 0; pad < 8; ++pad) {
        globals[kPads + pad] = 64;
        globals[kPads + 8 + pad] = 10;
    }
}

bool KeyboardMemory::Receive(const Bytes& bytes, Bytes& reply)
{
    // The smallest message taken is 13 bytes: header, command, kind and F7. The length is tested
    // first, so the comparisons after it stay inside the message.
    if (bytes.size() < kCommandAt + 3 || bytes[0] != 0xF0 || !std::equal(MAKER_ID, MAKER_ID + 3, bytes.begin() + 1) ||
        !std::equal(std::begin(kFamily), std::end(kFamily), bytes.begin() + 4) || bytes.back() != 0xF7)
        return false;
    const std::uint8_t command = bytes[kCommandAt];
    const std::uint8_t kind = bytes[kCommandAt + 1];
    if (command == kStore) {
        sink(kind == 0x00 ? "flash" : kind == 0x02 ? "playmode" : "store " + Hex(kind, 2));
        return true;
    }
    if (command != kWrite)
        return false;
    // 68 00 n 12 00 02 a b: control n reports to the template ('T', '_') or to the
    // server ('P', 'X').
    if (kind == 0x00) {
        if (bytes.size() >= kCommandAt + 9) {
            const std::uint8_t to = bytes[kCommandAt + 6];
            sink("expose " + std::to_string(bytes[kCommandAt + 2]) + " " +
                 (to == 'T' || to == 0x5F ? "template" : "server"));
        }
        return true;
    }
    // True means the message belongs to this family, not that it had an effect: one too short to
    // hold address and length is swallowed here.
    if (bytes.size() < kCommandAt + 7)
        return true;
    // Both numbers are sent high byte first: 07 75 is address 0x0775.
    const int address = bytes[kCommandAt + 2] << 8 | bytes[kCommandAt + 3];
    const int length = bytes[kCommandAt + 4] << 8 | bytes[kCommandAt + 5];
    const std::size_t data = kCommandAt + 6;
    // Counts the bytes between the length field and F7. The size check above ensures at least 17
    // bytes, so the unsigned subtraction cannot wrap.
    const std::size_t available = bytes.size() - 1 - data;
    switch (kind) {
    case 0x01:  // template write
        // The stated length is capped by what was really sent, so F7 is not stored as data.
        Write(templates, address, bytes, data, std::min<std::size_t>(available, std::size_t(length)));
        sink("template " + Hex(address, 4) + " " + (available ? std::to_string(bytes[data]) : "?"));
        break;
    case 0x02:  // global write
        Write(globals, address, bytes, data, std::min<std::size_t>(available, std::size_t(length)));
        if (address == kPads)
            sink(Pads());
        else
            sink("global " + Hex(address, 4) + " " + (available ? std::to_string(bytes[data]) : "?"));
        break;
    case 0x04:  // template request
        reply = Reply(0x04, templates, address, length);
        break;
    case 0x05:  // global request
        // For a 61-key unit, a request for one byte at 07 75 is answered with 69 05 07 75 00 01 3D
        // before F7.
        reply = Reply(0x05, globals, address, length);
        break;
    default:
        break;
    }
    return true;
}

KeyboardMemory::Bytes KeyboardMemory::Reply(std::uint8_t kind, const Memory& memory, int address, int length) const
{
    Bytes reply{0xF0, MAKER_ID[0], MAKER_ID[1], MAKER_ID[2]};
    reply.insert(reply.end(), std::begin(kFamily), std::end(kFamily));
    reply.insert(reply.end(), {kReply, kind, std::uint8_t(address >> 8), std::uint8_t(address & 0xFF),
                               std::uint8_t(length >> 8), std::uint8_t(length & 0xFF)});
    // At most 64 bytes are sent. An address that was not written reads as 0, and find leaves the
    // map as it was.
    for (int i = 0; i < std::min(length, 64); ++i) {
        const auto value = memory.find(address + i);
        reply.push_back(value == memory.end() ? 0 : value->second);
    }
    reply.push_back(0xF7);
    return reply;
}

void KeyboardMemory::Write(Memory& memory, int address, const Bytes& bytes, std::size_t from, std::size_t count)
{
    // Masking to seven bits keeps stored bytes valid inside a later SysEx reply, where a byte of
    // 0x80 or more would be a status byte.
    for (std::size_t i = 0; i < count; ++i)
        memory[address + int(i)] = bytes[from + i] & 0x7F;
}

std::string KeyboardMemory::Pads() const
{
    std::string text = "pads";
    for (int i = 0; i < 16; ++i) {
        const auto value = globals.find(kPads + i);
        text += (i == 8 ? " /" : "") + std::string(" ") + std::to_string(value == globals.end() ? 0 : value->second);
    }
    return text;
}

} // namespace Sim
