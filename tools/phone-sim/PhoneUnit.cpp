#include "tools/phone-sim/PhoneUnit.h"

#include <sstream>

namespace Sim {
namespace {

constexpr std::uint8_t kControl1 = 0xB0;
constexpr int kScreenController = 27;
constexpr int kShutdownController = 28;
const char* const kScreens[] = {"default", "browser", "mapping"};

// The navigation buttons by the name the commands use, and their controllers.
struct Named {
    const char* name;
    int controller;
};
constexpr Named kButtons[] = {{"learn", 18}, {"view", 19}, {"prev", 20},  {"next", 21},   {"user", 22},
                              {"fx", 23},    {"inst", 24}, {"mixer", 25}, {"startup", 26}};

// Which display and row a hardware line is: lines 1 and 3 are the first touch pad's,
// 2 and 4 the second's, 5 and 7 the buttons', 9 and 11 the title's.
bool DisplayOfLine(int line, int& display, int& row)
{
    struct Line {
        int line, display, row;
    };
    constexpr Line kLines[] = {{5, 0, 0}, {7, 0, 1}, {1, 1, 0}, {3, 1, 1}, {2, 2, 0}, {4, 2, 1}, {9, 3, 0}, {11, 3, 1}};
    for (const Line& l : kLines)
        if (l.line == line) {
            display = l.display;
            row = l.row;
            return true;
        }
    return false;
}

int MessageLength(std::uint8_t status)
{
    if (status < 0xF0)
        return (status & 0xE0) == 0xC0 ? 2 : 3;
    return status == 0xF2 ? 3 : status == 0xF1 || status == 0xF3 ? 2 : 1;
}

const char* const kHelp =
    "commands: pad <1|2> <0-127>; button <1-8> <0-127>; press <learn|view|prev|next|user|fx|inst|mixer|startup>; "
    "cell <1-16>; cc <number> <value>; name <text>; wait <ms>; quit";

} // namespace

PhoneUnit::PhoneUnit(Printer print) : print(std::move(print))
{
    for (auto& display : rows)
        for (auto& row : display)
            row.assign(WIDTH, ' ');
}

PhoneUnit::Bytes PhoneUnit::NameMessage(const std::string& name)
{
    Bytes bytes{0xF0, 0x67};
    for (const char c : name)
        if (std::uint8_t(c) < 0x80)
            bytes.push_back(std::uint8_t(c));
    bytes.insert(bytes.end(), {0x00, 0xF7});
    return bytes;
}

void PhoneUnit::Receive(const std::uint8_t* data, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint8_t byte = data[i];
        if (byte == 0xF0) {
            message.assign(1, byte);
            expected = 0;
            continue;
        }
        if (byte == 0xF7 && !message.empty() && message[0] == 0xF0) {
            message.push_back(byte);
            OnMessage(message);
            message.clear();
            continue;
        }
        if (byte & 0x80) {
            message.assign(1, byte);
            expected = std::size_t(MessageLength(byte));
        } else if (message.empty()) {
            continue;  // data without a status: the start of the stream was missed
        } else {
            message.push_back(byte);
        }
        if (expected && message.size() == expected) {
            OnMessage(message);
            message.resize(1);  // running status
        }
    }
}

void PhoneUnit::OnMessage(const Bytes& bytes)
{
    if (bytes[0] == 0xF0) {
        OnText(bytes);
        return;
    }
    if (bytes.size() == 3 && (bytes[0] & 0xF0) == 0xB0)
        OnController(bytes[1], bytes[2]);
}

void PhoneUnit::OnText(const Bytes& bytes)
{
    // F0 column line text F7.
    int display = 0, row = 0;
    if (bytes.size() < 4 || !DisplayOfLine(bytes[2], display, row))
        return;
    std::string& shown = rows[std::size_t(display)][std::size_t(row)];
    for (std::size_t i = 3, column = bytes[1]; i + 1 < bytes.size() && column < std::size_t(WIDTH); ++i, ++column)
        shown[column] = bytes[i] >= 0x20 && bytes[i] < 0x7F ? char(bytes[i]) : ' ';
    print("display " + std::to_string(display) + " " + std::to_string(row) + " |" + shown + "|");
}

void PhoneUnit::OnController(int controller, int value)
{
    if (controller == kScreenController) {
        print(std::string("screen ") + (value >= 0 && value < 3 ? kScreens[value] : std::to_string(value).c_str()));
        return;
    }
    if (controller == kShutdownController && value == 0) {
        print("shutdown");
        return;
    }
    print("led " + std::to_string(controller) + " " + std::to_string(value));
}

bool PhoneUnit::Command(const std::string& line, Bytes& out) const
{
    std::istringstream args(line);
    std::string command;
    args >> command;
    const auto cc = [&out](int controller, int value) {
        out.insert(out.end(), {kControl1, std::uint8_t(controller & 0x7F), std::uint8_t(value & 0x7F)});
        return true;
    };
    int a = 0, b = 0;
    if (command == "help") {
        print(kHelp);
        return true;
    }
    if (command == "pad" && args >> a >> b && (a == 1 || a == 2))
        return cc(a - 1, b);
    if (command == "button" && args >> a >> b && a >= 1 && a <= 8)
        return cc(a + 1, b);
    if (command == "cell" && args >> a && a >= 1 && a <= 16)
        return cc(a + 1, 127);
    if (command == "cc" && args >> a >> b)
        return cc(a, b);
    if (command == "press") {
        std::string name;
        args >> name;
        for (const Named& button : kButtons)
            if (name == button.name)
                return cc(button.controller, 127) && cc(button.controller, 0);
        return false;
    }
    if (command == "name") {
        std::string name;
        std::getline(args >> std::ws, name);
        const Bytes bytes = NameMessage(name);
        out.insert(out.end(), bytes.begin(), bytes.end());
        return true;
    }
    return false;
}

} // namespace Sim
