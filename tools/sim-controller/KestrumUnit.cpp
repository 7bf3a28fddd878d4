/*
 * Simulates a keyboard with two states, running firmware and bootloader, held in the bootloader
 * flag. Receive takes the server's messages and splits them into SysEx and controllers; the update
 * message moves the unit into the bootloader, where further SysEx is counted as an image. The
 * caller polls DueInMs and calls Act, which brings the unit back to its firmware once the image
 * has gone quiet. Restart is the one place that switches state, and it also raises the generation,
 * because the ports of GetFace differ between the states. Typed lines go through Command to Move,
 * which turns them into controller messages while the firmware runs.
 */
#include "KestrumUnit.h"

#include "SimPorts.h"

#include "server/protocol/MakerId.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace Sim {
namespace {

constexpr std::uint8_t CONTROL_1 = 0xB0;
constexpr std::uint8_t CONTROL_2 = 0xB1;
constexpr int FADER_WIDTH = 81;
constexpr int ENCODER_WIDTH = 72;
constexpr std::uint64_t RESTART_AFTER_IMAGE_NANOS = 500'000'000ull;
// The keyboard's own messages after F0 and the maker's id.
constexpr std::uint8_t VERSION_QUERY[] = {0x00, 0x70};
constexpr std::uint8_t UPDATE_MODE[] = {0x00, 0x71};
constexpr std::uint8_t DISPLAY_TEXT[] = {0x67, 0x05};
constexpr std::uint8_t CLIENT_SYNC[] = {0x67, 0x06};
constexpr std::size_t VERSION_REPLY_LENGTH = 18;

bool IsMaker(const Bytes& bytes, const std::uint8_t (&command)[2])
{
    // Seven bytes is the shortest full message: F0, three id bytes, two command bytes and F7.
    // Testing the length first keeps the reads after it inside the message.
    return bytes.size() >= 7 && bytes[0] == 0xF0 && std::equal(MAKER_ID, MAKER_ID + 3, bytes.begin() + 1) &&
           bytes[4] == command[0] && bytes[5] == command[1] && bytes.back() == 0xF7;
}

std::uint8_t Data(int value)
{
    return std::uint8_t(std::clamp(value, 0, 127));
}

const char* FaderMode(int cc)
{
    return cc == 33 ? "midi" : "quorvel";
}

const char* EncoderMode(int cc)
{
    return cc == 8 ? "midi" : cc == 9 ? "mixer" : "plugin";
}

} // namespace

// The flag starts from the settings and then goes its own way: Restart changes it, while
// settings.bootloader keeps the starting choice.
KestrumUnit::KestrumUnit(Settings settings, std::function<void(const std::string&)> sink)
    : settings(settings), sink(std::move(sink)), bootloader(settings.bootloader)
{
    displays[0].assign(FADER_WIDTH, ' ');
    displays[1].assign(FADER_WIDTH, ' ');
    displays[2].assign(ENCODER_WIDTH, ' ');
}

Unit::Face KestrumUnit::GetFace() const
{
    if (bootloader)
        return {"Kestrum", "Kestrum", {"Kestrum Boot"}};
    const std::string size = "Kestrum " + std::to_string(settings.keys);
    // The order of the names has to match FADER_PORT, ENCODER_PORT and CONTROL_PORT, which count
    // from 1.
    return {size, size, {size + " (Faders)", size + " (Encoders)", "Kestrum Control"}};
}

Bytes KestrumUnit::VersionReply() const
{
    Bytes reply(VERSION_REPLY_LENGTH, 0x00);
    reply[0] = 0xF0;
    std::copy(MAKER_ID, MAKER_ID + 3, reply.begin() + 1);
    reply[4] = VERSION_QUERY[0];
    reply[5] = VERSION_QUERY[1];
    // Writes the version backwards as five decimal digits, the last at byte 15: 1000 fills bytes
    // 11 to 15 with 0 1 0 0 0. Shorter numbers get leading zeros, and digits above the fifth are
    // lost.
    for (int i = 15, version = settings.version; i >= 11; --i, version /= 10)
        reply[std::size_t(i)] = std::uint8_t(version % 10);
    reply.back() = 0xF7;
    return reply;
}

void KestrumUnit::Restart(bool intoBootloader)
{
    bootloader = intoBootloader;
    // Goes up on a restart in either direction, so a caller watching Generation() can tell that
    // GetFace() may now give other ports.
    ++generation;
    // With the count at 0, DueInMs reports nothing to wait for, and the next image begins again
    // with its first message.
    imageMessages = 0;
    imageVersion = -1;
    lastImageNanos = 0;
    for (std::string& display : displays)
        std::fill(display.begin(), display.end(), ' ');
}

std::vector<Outgoing> KestrumUnit::Receive(int port, const Bytes& bytes)
{
    std::vector<Outgoing> out;
    if (bytes.empty())
        return out;
    // SysEx is handled in both states, controllers only while the firmware runs.
    if (bytes[0] == 0xF0)
        ReceiveSysex(port, bytes, out);
    else if (!bootloader && bytes.size() == 3 && (bytes[0] & 0xF0) == 0xB0)
        ReceiveControl(port, bytes);
    return out;
}

void KestrumUnit::ReceiveSysex(int port, const Bytes& bytes, std::vector<Outgoing>& out)
{
    const int queryPort = bootloader ? BOOT_PORT : CONTROL_PORT;
    // Tested ahead of the image branch, or the bootloader would count a version query as part of
    // the image.
    if (port == queryPort && IsMaker(bytes, VERSION_QUERY)) {
        sink("version query");
        out.push_back({port, VersionReply()});
        return;
    }
    // A sync message is let past, so that it neither counts as image nor puts off the restart; it
    // is handled further down.
    if (bootloader && !IsMaker(bytes, CLIENT_SYNC)) {
        // Every other message of the port is part of the image; its first one holds the
        // image's version as six digits at bytes 8 to 13.
        if (++imageMessages == 1 && bytes.size() > 14) {
            // Builds the number digit by digit, so 0 0 1 2 3 4 gives 1234; a byte above 9 counts
            // as 0. If the first message is too short, imageVersion stays -1 and Act keeps the old
            // version.
            imageVersion = 0;
            for (std::size_t i = 8; i <= 13; ++i)
                imageVersion = imageVersion * 10 + (bytes[i] <= 9 ? bytes[i] : 0);
        }
        // Each image message moves this time on, so the half second runs from the latest one.
        lastImageNanos = MonotonicNanos();
        sink("image " + std::to_string(imageMessages));
        return;
    }
    if (port == CONTROL_PORT && IsMaker(bytes, UPDATE_MODE)) {
        sink("bootloader");
        Restart(true);
        return;
    }
    if (IsMaker(bytes, CLIENT_SYNC) && bytes.size() == 10 && port == (bootloader ? BOOT_PORT : FADER_PORT)) {
        sink("sync " + std::to_string(bytes[6]) + " " + std::to_string(bytes[7]));
        return;
    }
    if (IsMaker(bytes, DISPLAY_TEXT) && bytes.size() >= 10 && bytes[6] <= 2) {
        std::string& display = displays[bytes[6]];
        const std::size_t column = bytes[7];
        // Byte 7 is the starting column and the text runs from byte 9 up to the closing F7. What
        // passes the right edge is cut: four characters at column 79 of an 81-wide display fill
        // columns 79 and 80, and the other two are dropped. The rest of the display keeps its old
        // text.
        for (std::size_t i = 9; i + 1 < bytes.size() && column + i - 9 < display.size(); ++i)
            display[column + i - 9] = char(bytes[i]);
        sink("display " + std::to_string(bytes[6]) + " |" + display + "|");
    }
}

void KestrumUnit::ReceiveControl(int port, const Bytes& bytes)
{
    const int cc = bytes[1];
    const int value = bytes[2];
    if (port == FADER_PORT && bytes[0] == CONTROL_1) {
        // Controllers 33 and 34 select what the faders do; the other numbers are taken as LEDs.
        // Nothing is stored, so a repeated value is printed again.
        if (cc == 33 || cc == 34)
            sink(std::string("faders ") + FaderMode(cc));
        else
            sink("led " + std::to_string(cc) + " " + std::to_string(value));
    } else if (port == ENCODER_PORT && bytes[0] == CONTROL_2) {
        if (cc >= 8 && cc <= 10)
            sink(std::string("encoders ") + EncoderMode(cc));
        else
            sink("ring " + std::to_string(cc) + " " + std::to_string(value));
    }
}

// Gives -1 when no restart is pending, 0 when it is due, otherwise the milliseconds left.
int KestrumUnit::DueInMs(std::uint64_t nowNanos) const
{
    if (!bootloader || imageMessages == 0)
        return -1;
    const std::uint64_t due = lastImageNanos + RESTART_AFTER_IMAGE_NANOS;
    // The added 1 makes up for the division rounding down: with 0.4 ms left the result is 1, so 0
    // is not returned before the time has come.
    return due > nowNanos ? int((due - nowNanos) / 1000000ull) + 1 : 0;
}

std::vector<Outgoing> KestrumUnit::Act(std::uint64_t nowNanos)
{
    if (DueInMs(nowNanos) != 0)
        return {};
    // The image went in whole: the keyboard starts its new firmware.
    if (imageVersion >= 0)
        settings.version = imageVersion % 100000;
    sink("restart " + std::to_string(settings.version));
    Restart(false);
    return {};
}

bool KestrumUnit::Command(const std::string& line, std::vector<Outgoing>& out)
{
    std::istringstream args(line);
    std::string command;
    args >> command;
    if (command == "help") {
        sink(Help());
        return true;
    }
    if (command == "show") {
        sink(std::string(bootloader ? "bootloader " : "firmware ") + std::to_string(settings.version));
        for (int d = 0; d < 3; ++d)
            sink("display " + std::to_string(d) + " |" + displays[d] + "|");
        return true;
    }
    // help and show work in both states; moves are refused in the bootloader.
    if (bootloader)
        return false;
    return Move(command, args, out);
}

bool KestrumUnit::Move(const std::string& command, std::istream& args, std::vector<Outgoing>& out)
{
    auto fader = [&](int number, int value) { out.push_back({FADER_PORT, {CONTROL_1, Data(number), Data(value)}}); };
    auto encoder = [&](int number, int value) {
        out.push_back({ENCODER_PORT, {CONTROL_2, Data(number), Data(value)}});
    };
    int index = 0, value = 0;
    std::string word;
    // Each branch tests the command word before it reads from args, so a line with bad arguments
    // matches no later branch and ends in the final return false.
    if (command == "fader" && args >> index >> value && index >= 0 && index <= 8) {
        fader(index, value);
    } else if (command == "button" && args >> index >> value && index >= 0 && index <= 8) {
        fader(9 + index, value ? 127 : 0);
    } else if (command == "encoder" && args >> index >> value && index >= 0 && index <= 7) {
        // Steps are sent as an offset from 64: 5 becomes 69 and -1 becomes 63. The clamp keeps the
        // result within 1 to 127.
        encoder(index, 64 + std::clamp(value, -63, 63));
    } else if (command == "faders" && args >> word && (word == "midi" || word == "quorvel")) {
        int row = 1;
        // When the line ends after the word, the read leaves row at 1.
        args >> row;
        fader(word == "midi" ? 33 : 34, word == "midi" ? 127 : row);
    } else if (command == "encoders" && args >> word && (word == "midi" || word == "mixer" || word == "plugin")) {
        encoder(word == "midi" ? 8 : word == "mixer" ? 9 : 10, 127);
    } else if (command == "shift" && args >> value) {
        fader(39, value ? 127 : 0);
    } else if (command == "ableton" && args >> value) {
        fader(40, value ? 127 : 0);
    } else if (command == "learn") {
        encoder(13, 127);
        encoder(13, 0);
    } else if (command == "page" && args >> word && (word == "next" || word == "previous")) {
        encoder(word == "next" ? 11 : 12, 127);
    } else if (command == "track" && args >> word && (word == "next" || word == "previous")) {
        fader(word == "next" ? 37 : 38, 127);
    } else if (command == "cc" && args >> index >> word >> value) {
        // cc <1|2> <controller> <value>: a controller of the fader or encoder channel.
        const int number = std::atoi(word.c_str());
        // An index other than 2 goes out on the fader channel.
        if (index == 2)
            encoder(number, value);
        else
            fader(number, value);
    } else {
        return false;
    }
    return true;
}

const char* KestrumUnit::Help()
{
    return "fader <0-8> <0-127>, button <0-8> <0|1>, encoder <0-7> <steps>, faders midi|quorvel [row],\n"
           "encoders midi|mixer|plugin, shift <0|1>, ableton <0|1>, learn, page next|previous,\n"
           "track next|previous, cc <1|2> <controller> <value>, show, wait <ms>, quit";
}

} // namespace Sim
