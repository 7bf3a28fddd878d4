/*
 * Simulates a pad grid from both its sides. Messages from the server enter through Receive, which
 * sorts them into identity requests, notes for the pads and controllers for mode, reset and
 * function buttons; what they leave in pads, buttons and mode is what Show prints. Typed lines
 * enter through Command, which handles show, help and mode and passes the rest to Move, where they
 * become the unit's own MIDI messages. Replies and moves are handed back as Outgoing entries for
 * the caller to send, while text for the person goes to sink. Presses made by Move leave the
 * stored LED values alone, since those follow the server.
 */
#include "GridUnit.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace Sim {
namespace {

constexpr int PORT = 1;
constexpr std::uint8_t CONTROL_1 = 0xB0;
constexpr std::uint8_t NOTE_ON_1 = 0x90;
constexpr std::uint8_t NOTE_OFF_1 = 0x80;
constexpr int RESET_CC = 0;
constexpr int MODE_CC = 16;
constexpr std::uint8_t MODE_REQUEST = 0x10;
constexpr std::uint8_t DOWN = 127;
constexpr std::uint8_t UP = 0;

const std::map<std::string, int>& Buttons()
{
    static const std::map<std::string, int> buttons{{"learn", 104}, {"view", 105}, {"pageup", 106},
                                                    {"pagedown", 107}, {"inst", 108}, {"fx", 109},
                                                    {"user", 110}, {"mixer", 111}};
    return buttons;
}

// Searches by value, so a controller that is no button gives an empty name; ReceiveControl relies
// on that to ignore it.
std::string ButtonName(int cc)
{
    for (const auto& [name, number] : Buttons())
        if (number == cc)
            return name;
    return {};
}

// A row or column counted from 1.
bool Index(std::istream& args, int& index)
{
    // A failed read or a number out of range ends the caller's && chain before the next argument
    // is read.
    return bool(args >> index) && index >= 1 && index <= GridUnit::SIZE;
}

} // namespace

GridUnit::GridUnit(std::function<void(const std::string&)> sink) : sink(std::move(sink))
{
    // -1 marks a pad that has had no value yet, so a first value of 0 still counts as a change in
    // ReceiveNote and is printed.
    for (auto& row : pads)
        row.fill(-1);
}

std::vector<Outgoing> GridUnit::Receive(int port, const Bytes& bytes)
{
    std::vector<Outgoing> out;
    if (IsIdentityRequest(bytes)) {
        out.push_back({port, IdentityReply(0x04, "0100", 0x01)});
        sink("identity " + std::to_string(port));
    } else if (bytes.size() == 3 && bytes[0] == NOTE_ON_1) {
        ReceiveNote(bytes[1], bytes[2]);
    } else if (bytes.size() == 3 && bytes[0] == CONTROL_1) {
        ReceiveControl(bytes[1], bytes[2], out);
    }
    return out;
}

void GridUnit::ReceiveNote(int note, int value)
{
    // The high four bits hold the row and the low four the column: note 0x18 gives row 1, column
    // 8, the right-hand button of the second row, printed as "column 2".
    const int row = note >> 4;
    const int column = note & 15;
    // The column may equal SIZE because a row holds SIZE + 1 cells; the test keeps both indexes
    // inside the array.
    if (row >= SIZE || column > SIZE)
        return;
    int& led = pads[std::size_t(row)][std::size_t(column)];
    if (led == value)
        return;
    led = value;
    if (column == SIZE)
        sink("column " + std::to_string(row + 1) + " " + std::to_string(value));
    else
        sink("pad " + std::to_string(row + 1) + " " + std::to_string(column + 1) + " " + std::to_string(value));
}

void GridUnit::ReceiveControl(int cc, int value, std::vector<Outgoing>& out)
{
    if (cc == RESET_CC && value == MODE_REQUEST) {
        out.push_back({PORT, {CONTROL_1, MODE_CC, std::uint8_t(mode)}});
        sink("mode " + std::to_string(mode));
    } else if (cc == RESET_CC && value == 0) {
        // Pads go to 0 and not back to -1, so a 0 sent after a reset counts as a repeat and prints
        // nothing. The mode is kept.
        for (auto& row : pads)
            row.fill(0);
        for (auto& [number, led] : buttons)
            led = 0;
        sink("reset");
    } else if (cc == MODE_CC) {
        // The server switches the unit between its pages and the unit's own mode.
        mode = value;
        // The switch is confirmed with the same controller and value, even when the unit was in
        // that mode already.
        out.push_back({PORT, {CONTROL_1, MODE_CC, std::uint8_t(mode)}});
        sink("mode " + std::to_string(mode));
    } else if (const std::string name = ButtonName(cc); !name.empty()) {
        // A button missing from the map has had no value yet, so its first one is reported even
        // when it is 0.
        const auto known = buttons.find(cc);
        if (known != buttons.end() && known->second == value)
            return;
        buttons[cc] = value;
        sink("button " + name + " " + std::to_string(value));
    }
}

bool GridUnit::Command(const std::string& line, std::vector<Outgoing>& out)
{
    std::istringstream args(line);
    std::string command;
    args >> command;
    if (ShowOrHelp(command, [this] { return Show(); }, Help(), sink))
        return true;
    int value = 0;
    if (command == "mode" && args >> value && value >= 0 && value <= 127) {
        mode = value;
        out.push_back({PORT, {CONTROL_1, MODE_CC, std::uint8_t(mode)}});
        return true;
    }
    // args has given up its first word, so Move reads on from the arguments. A mode line with a
    // missing or out-of-range value lands here too and is refused, as Move knows no such command.
    return Move(command, args, out);
}

bool GridUnit::Move(const std::string& command, std::istream& args, std::vector<Outgoing>& out)
{
    // "tap" presses and lets go, "press" and "release" do one half.
    std::string action = "tap";
    const auto note = [&](int number) {
        // When the line has no further word, action keeps "tap" and both halves are sent.
        args >> action;
        if (action != "release")
            out.push_back({PORT, {NOTE_ON_1, std::uint8_t(number), 127}});
        if (action != "press")
            out.push_back({PORT, {NOTE_OFF_1, std::uint8_t(number), 0}});
        return action == "tap" || action == "press" || action == "release";
    };
    int row = 0, column = 0;
    // The inverse of the split in ReceiveNote: "pad 2 3" gives 1 * 16 + 2 = note 18, and "column
    // 2" gives 16 + 8 = note 24.
    if (command == "pad" && Index(args, row) && Index(args, column))
        return note((row - 1) * 16 + column - 1);
    if (command == "column" && Index(args, row))
        return note((row - 1) * 16 + SIZE);
    if (command == "press" || command == "release" || command == "tap") {
        std::string name;
        args >> name;
        const auto button = Buttons().find(name);
        if (button == Buttons().end())
            return false;
        const std::uint8_t cc = std::uint8_t(button->second);
        if (command != "release")
            out.push_back({PORT, {CONTROL_1, cc, DOWN}});
        if (command != "press")
            out.push_back({PORT, {CONTROL_1, cc, UP}});
        return true;
    }
    return false;
}

std::vector<std::string> GridUnit::Show() const
{
    std::vector<std::string> lines{"mode " + std::to_string(mode)};
    for (const auto& row : pads) {
        std::string text = "|";
        for (int column = 0; column <= SIZE; ++column) {
            char cell[8];
            const int led = row[std::size_t(column)];
            // A pad still at -1 is shown as 0; the bar sets the right-hand button apart from the
            // eight pads.
            std::snprintf(cell, sizeof cell, column == SIZE ? "| %3d" : " %3d", led < 0 ? 0 : led);
            text += cell;
        }
        lines.push_back(text);
    }
    std::string lit = "buttons lit:";
    for (const auto& [cc, value] : buttons)
        if (value != 0)
            lit += " " + ButtonName(cc) + "=" + std::to_string(value);
    lines.push_back(lit);
    return lines;
}

const char* GridUnit::Help()
{
    return "pad <row 1-8> <column 1-8> [tap|press|release], column <row 1-8> [tap|press|release],\n"
           "press|release|tap <learn view pageup pagedown inst fx user mixer>, mode <0-127>,\n"
           "show, wait <ms>, quit";
}

} // namespace Sim
