/*
 * Simulates the QJ family, from the first-generation controllers to three keyboards, with
 * settings.kind choosing ports, controller numbers and accepted commands. Receive takes the
 * server's messages: SysEx sets the online mode, writes the two displays or reaches the keyboards'
 * KeyboardMemory, and controllers set LEDs. Command takes typed lines, answers show, help, mode
 * and pads itself, and passes the others to Move or KeyboardMove, which turn them into the unit's
 * messages. Outgoing messages are collected in a list for the caller to send, and sink gets the
 * lines printed for the person. The online flag is shared by both directions, as the server and a
 * typed mode line can each change it.
 */
#include "QJUnit.h"

#include "server/devices/QJSysex.h"

#include <algorithm>
#include <sstream>

namespace Sim {
namespace {

constexpr int CONTROL_PORT = 3;
constexpr int TEMPO_PORT = 2;
constexpr int KEYBOARD_PORT = 1;
constexpr std::uint8_t CONTROL_16 = 0xBF;
constexpr std::uint8_t CONTROL_1 = 0xB0;
// F0, the three id bytes and the six bytes of QJ_FAMILY, so the command sits at index 10.
constexpr std::size_t QJ_HEADER = 10;
constexpr std::uint8_t QJ_FAMILY[] = {0x03, 0x03, 0x30, 0x00, 0x02, 0x00};
constexpr std::uint8_t DRUM_PAD_NOTE = 36;

// The named buttons of channel 16.
const std::map<std::string, int>& Buttons()
{
    static const std::map<std::string, int> buttons{
        {"learn", 48},    {"view", 49},      {"user", 50},     {"fx", 51},       {"inst", 52},
        {"mixer", 53},    {"menu1", 54},     {"menu2", 55},    {"rewind", 72},   {"forward", 73},
        {"stop", 74},     {"play", 75},      {"record", 76},   {"loop", 77},     {"pageup", 88},
        {"pagedown", 89}, {"presetdown", 90}, {"presetup", 91}, {"scroll", 101}, {"dial", 102}};
    return buttons;
}

// Controllers 80 to 87 have no entry in Buttons() and are named by number, such as "select80". An
// empty result means the controller has no name.
std::string LedName(int cc)
{
    for (const auto& [name, number] : Buttons())
        if (number == cc)
            return name;
    if (cc >= 80 && cc <= 87)
        return "select" + std::to_string(cc);
    return {};
}

// The keyboards' LEDs: the encoder rings and their modes.
std::string KeyboardLedName(int cc)
{
    // Two blocks of eight, counted from 1 in print: 112 is "ring1" and 120 is "ringmode1".
    if (cc >= 112 && cc < 120)
        return "ring" + std::to_string(cc - 111);
    if (cc >= 120 && cc < 128)
        return "ringmode" + std::to_string(cc - 119);
    return {};
}

std::uint8_t Data(int value)
{
    return std::uint8_t(std::clamp(value, 0, 127));
}

bool IsQJ(const Bytes& bytes)
{
    // The size must exceed the header length, so that the command byte at QJ_HEADER can be read by
    // the caller.
    return bytes.size() > QJ_HEADER && bytes[0] == 0xF0 && std::equal(MAKER_ID, MAKER_ID + 3, bytes.begin() + 1) &&
           std::equal(std::begin(QJ_FAMILY), std::end(QJ_FAMILY), bytes.begin() + 4) && bytes.back() == 0xF7;
}

Bytes OnlineReply(bool on)
{
    Bytes reply{0xF0, MAKER_ID[0], MAKER_ID[1], MAKER_ID[2]};
    reply.insert(reply.end(), std::begin(QJ_FAMILY), std::end(QJ_FAMILY));
    // Command 01 with 1 for online or 0 for standalone, the same form in which the server asks for
    // the mode.
    reply.insert(reply.end(), {0x01, std::uint8_t(on ? 1 : 0), 0xF7});
    return reply;
}

// A control of a row numbered 1 to 8 (or up to count) as a controller number.
bool Index(std::istream& args, int count, int& index)
{
    return bool(args >> index) && index >= 1 && index <= count;
}

} // namespace

QJUnit::QJUnit(Settings settings, std::function<void(const std::string&)> sink)
    : settings(std::move(settings)), sink(std::move(sink))
{
    for (auto& display : displays)
        for (auto& row : display)
            row.assign(WIDTH, ' ');
    // The parameters settings and sink have been moved from by now, so the members are read
    // through this->. Without it the names would mean the emptied parameters.
    const Kind kind = this->settings.kind;
    // memory stays null for the first generation and the compact model, which is why its users
    // test it first.
    if (kind == MKII || kind == VUNO_MKII || kind == SOLVANE_KEYBOARD)
        memory = std::make_unique<KeyboardMemory>(kind == SOLVANE_KEYBOARD ? 49 : 61, this->sink);
}

// The Solvane Keyboard shows a single port, so its controls share port 1 with its keys; the others
// use their third port.
int QJUnit::ControlPort() const
{
    return settings.kind == SOLVANE_KEYBOARD ? 1 : CONTROL_PORT;
}

Unit::Face QJUnit::GetFace() const
{
    const std::vector<std::string> numbered{"Port 1", "Port 2", "Port 3"};
    switch (settings.kind) {
    case COMPACT:
        return {"", "Trovex QJ Compact", numbered};
    case MKII:
        return {"", "QJ MkII", numbered};
    case VUNO_MKII:
        return {"", "Vuno MkII", numbered};
    case SOLVANE_KEYBOARD:
        // One port of the unit's own name and no model, as the keyboard shows itself.
        return {"", "", {"Solvane Keyboard"}};
    case FIRST_GENERATION:
        break;
    }
    return {"", "Trovex QJ", numbered};
}

std::vector<Outgoing> QJUnit::Receive(int port, const Bytes& bytes)
{
    std::vector<Outgoing> out;
    if (bytes.empty())
        return out;
    // SysEx is accepted on whichever port it arrives, controllers on the control port alone.
    if (bytes[0] == 0xF0)
        ReceiveSysex(port, bytes, out);
    else if (port == ControlPort())
        ReceiveControl(bytes);
    return out;
}

void QJUnit::ReceiveSysex(int port, const Bytes& bytes, std::vector<Outgoing>& out)
{
    if (IsIdentityRequest(bytes)) {
        out.push_back({port, IdentityReply(0x01, settings.version, settings.variant)});
        sink("identity " + std::to_string(port));
        return;
    }
    Bytes reply;
    // The memory's family bytes differ from QJ_FAMILY, so a message it does not recognise can
    // still be a QJ message and goes on to the check below. A recognised message without an answer
    // leaves reply empty and sends nothing.
    if (memory && memory->Receive(bytes, reply)) {
        if (!reply.empty())
            out.push_back({port, reply});
        return;
    }
    if (!IsQJ(bytes))
        return;
    const std::uint8_t command = bytes[QJ_HEADER];
    // Exactly 13 bytes: the header, command 01, the mode byte and F7.
    if (command == 0x01 && bytes.size() == QJ_HEADER + 3) {
        // Swallows the set number of mode messages without a reply, a printed line or a change of
        // mode, as if they had been lost: with 2, the third is the first to be answered.
        if (settings.lostOnlineMessages > 0) {
            --settings.lostOnlineMessages;
            return;
        }
        online = bytes[QJ_HEADER + 1] == 0x01;
        // The unit confirms the mode it is in now.
        out.push_back({port, OnlineReply(online)});
        sink(std::string("online ") + (online ? "1" : "0"));
    } else if (command == 0x02) {
        ReceiveText(bytes);
    }
}

// 02 01 column line 04 text F7 after the header; lines 1 and 3 are the left display's
// rows, 2 and 4 the right one's.
void QJUnit::ReceiveText(const Bytes& bytes)
{
    // The text starts at index 15, after the command, 01, column, line and 04. The shortest
    // message taken has F7 right there and so writes no text, though the row is still printed.
    const std::size_t start = QJ_HEADER + 5;
    if (bytes.size() < start + 1 || bytes[QJ_HEADER + 1] != 0x01 || bytes[QJ_HEADER + 4] != 0x04)
        return;
    const int column = bytes[QJ_HEADER + 2];
    const int line = bytes[QJ_HEADER + 3];
    if (line < 1 || line > 4 || column >= WIDTH)
        return;
    const int display = (line - 1) % 2;
    const int row = (line - 1) / 2;
    std::string& text = displays[display][row];
    // Stops before F7 and at the right edge, so long text is cut and does not wrap. Characters
    // outside the written stretch stay as they were.
    for (std::size_t i = start; i + 1 < bytes.size() && column + int(i - start) < WIDTH; ++i)
        text[std::size_t(column) + i - start] = char(bytes[i]);
    sink(std::string("display ") + (display == 0 ? "left " : "right ") + std::to_string(row) + " |" + text + "|");
}

void QJUnit::ReceiveControl(const Bytes& bytes)
{
    // The keyboards take their LEDs on channel 1 and the other units on channel 16; a controller
    // on the wrong channel is ignored.
    if (bytes.size() != 3 || bytes[0] != (IsKeyboard() ? CONTROL_1 : CONTROL_16))
        return;
    const int cc = bytes[1];
    const int value = bytes[2];
    // A repeated value is not printed again. A controller not yet in the map is reported even when
    // its first value is 0.
    const auto known = leds.find(cc);
    if (known != leds.end() && known->second == value)
        return;
    leds[cc] = value;
    const std::string name = IsKeyboard() ? KeyboardLedName(cc) : LedName(cc);
    sink("led " + std::to_string(cc) + " " + std::to_string(value) + (name.empty() ? "" : " (" + name + ")"));
}

bool QJUnit::Command(const std::string& line, std::vector<Outgoing>& out)
{
    std::istringstream args(line);
    std::string command;
    args >> command;
    // The show text is passed as a function and not as finished lines, so Show() need not run for
    // other commands.
    if (ShowOrHelp(command, [this] { return Show(); }, Help(), sink))
        return true;
    if (command == "mode") {
        std::string mode;
        args >> mode;
        if (mode != "quorvel" && mode != "standalone")
            return false;
        // Acts as a change made at the unit itself: the flag is set first, then the server is told
        // with the same message that answers its own request.
        online = mode == "quorvel";
        out.push_back({ControlPort(), OnlineReply(online)});
        return true;
    }
    // Units without a memory fall through to Move, which refuses the word.
    if (command == "pads" && memory) {
        sink(memory->Pads());
        return true;
    }
    return IsKeyboard() ? KeyboardMove(command, args, out) : Move(command, args, out);
}

bool QJUnit::Move(const std::string& command, std::istream& args, std::vector<Outgoing>& out)
{
    auto control = [&](int port, std::uint8_t status, int number, int value) {
        // Number and value both pass through Data, so typed values outside 0 to 127 are clamped
        // and cannot turn into status bytes.
        out.push_back({port, {status, Data(number), Data(value)}});
    };
    int index = 0, value = 0;
    // The command word is compared before args is read, so a failed read can only happen in the
    // branch the command belongs to, and the line then ends in return false.
    if (command == "encoder" && Index(args, 8, index) && args >> value) {
        // Sign and magnitude: bit 6 set turns anticlockwise.
        const int steps = std::clamp(value, -63, 63);
        // Clamping to 63 keeps the magnitude clear of bit 6: 3 steps send 3, and -3 send 0x40 | 3
        // = 0x43.
        control(CONTROL_PORT, CONTROL_16, index - 1, steps < 0 ? 0x40 | -steps : steps);
    } else if (command == "pot" && Index(args, 8, index) && args >> value) {
        // The rows follow one another in controller numbers: encoders 0 to 7, pots 8 to 15,
        // sliders 16 to 23 and buttons 24 to 47.
        control(CONTROL_PORT, CONTROL_16, 8 + index - 1, value);
    } else if (command == "slider" && Index(args, 8, index) && args >> value) {
        control(CONTROL_PORT, CONTROL_16, 16 + index - 1, value);
    } else if (command == "button" && Index(args, 24, index) && args >> value) {
        control(CONTROL_PORT, CONTROL_16, 24 + index - 1, value ? 127 : 0);
    } else if (command == "pad" && Index(args, 8, index) && args >> value) {
        const std::uint8_t note = std::uint8_t(DRUM_PAD_NOTE + index - 1);
        // Pads play notes 36 to 43 on channel 16 of the control port, while keys use channel 1 of
        // the keyboard port. A velocity of 0 or less is sent as a note-off.
        out.push_back({CONTROL_PORT, value > 0 ? Bytes{0x9F, note, Data(value)} : Bytes{0x8F, note, 0}});
    } else if (command == "key" && args >> index >> value) {
        out.push_back({KEYBOARD_PORT, value > 0 ? Bytes{0x90, Data(index), Data(value)} : Bytes{0x80, Data(index), 0}});
    } else if (command == "expression" && args >> value) {
        control(KEYBOARD_PORT, CONTROL_1, 11, value);
    } else if (command == "sustain" && args >> value) {
        control(KEYBOARD_PORT, CONTROL_1, 64, value);
    } else if (command == "touchpad" && args >> index >> value) {
        control(KEYBOARD_PORT, CONTROL_1, 68, index);
        control(KEYBOARD_PORT, CONTROL_1, 69, value);
    } else if (command == "select" && args >> index && index >= 80 && index <= 87) {
        // A select button is sent as a full press, down and then up.
        control(CONTROL_PORT, CONTROL_16, index, 127);
        control(CONTROL_PORT, CONTROL_16, index, 0);
    } else if (command == "press" || command == "release" || command == "tap") {
        std::string name;
        args >> name;
        const auto button = Buttons().find(name);
        if (button == Buttons().end())
            return false;
        // "press" sends the first half, "release" the second and "tap" both, in that order.
        if (command != "release")
            control(CONTROL_PORT, CONTROL_16, button->second, 127);
        if (command != "press")
            control(CONTROL_PORT, CONTROL_16, button->second, 0);
    } else if (command == "tempo" && args >> value && value >= 0 && value < 1 << 14) {
        // Splits the number into two seven-bit halves, high one first: 300 gives 2 and 44, as 2 *
        // 128 + 44 = 300. The limit of 1 << 14 is what two halves can hold.
        control(TEMPO_PORT, CONTROL_16, 94, value >> 7);
        control(TEMPO_PORT, CONTROL_16, 95, value & 0x7F);
    } else if (command == "cc" && args >> index >> value) {
        control(CONTROL_PORT, CONTROL_16, index, value);
    } else {
        return false;
    }
    return true;
}

bool QJUnit::KeyboardMove(const std::string& command, std::istream& args, std::vector<Outgoing>& out)
{
    // The transport buttons send below 64; shifted, learn, view and the four groups.
    static const std::map<std::string, std::pair<int, int>> named{
        {"rewind", {72, 1}},  {"forward", {73, 1}}, {"stop", {74, 1}},   {"play", {75, 1}},  {"record", {76, 1}},
        {"loop", {77, 1}},    {"learn", {72, 65}},  {"view", {73, 65}},  {"user", {74, 65}}, {"fx", {75, 65}},
        {"inst", {76, 65}},   {"mixer", {77, 65}},  {"presetdown", {90, 127}}, {"presetup", {91, 127}}};
    const bool solvane = settings.kind == SOLVANE_KEYBOARD;
    const int port = ControlPort();
    auto control = [&](int number, int value) { out.push_back({port, {CONTROL_1, Data(number), Data(value)}}); };
    int index = 0, value = 0;
    std::string name;
    if (command == "encoder" && Index(args, 8, index) && args >> value) {
        const int steps = std::clamp(value, -63, 63);
        // Same sign and magnitude form as in Move, but on controllers 120 to 127.
        control(120 + index - 1, steps < 0 ? 0x40 | -steps : steps);
    } else if (command == "touch" && args >> name && Index(args, 8, index) && args >> value) {
        // The touch sensors: encoders on 108, pots on 109, sliders on 110.
        const int cc = name == "encoder" ? 108 : name == "pot" ? 109 : name == "slider" ? 110 : -1;
        // The Solvane Keyboard has neither pots nor sliders, so only its encoders can be touched.
        if (cc < 0 || (solvane && cc != 108))
            return false;
        // The low bits name the control and 64 marks the touch: touching pot 3 sends 66 on
        // controller 109, letting go sends 2.
        control(cc, index - 1 + (value ? 64 : 0));
    } else if (command == "pot" && !solvane && Index(args, 8, index) && args >> value) {
        // A command the chosen keyboard lacks fails its condition, matches nothing further down
        // and is refused at the end.
        control(8 + index - 1, value);
    } else if (command == "slider" && !solvane && Index(args, 8, index) && args >> value) {
        control(16 + index - 1, value);
    } else if (command == "button" && Index(args, solvane ? 8 : 32, index) && args >> value) {
        // Reaches controllers 24 to 31 on the Solvane Keyboard and 24 to 55 on the other two.
        control(24 + index - 1, value ? 127 : 0);
    } else if (command == "area" && solvane && Index(args, 6, index) && args >> value) {
        // The transport-area buttons, controls 16 to 21.
        static const int areaCC[6] = {51, 50, 53, 48, 49, 52};
        // The controllers are not in button order, hence the table: area 1 sends on 51 and area 4
        // on 48.
        control(areaCC[index - 1], value ? 127 : 0);
    } else if (command == "pad" && Index(args, 8, index) && args >> value) {
        static const int solvanePads[8] = {45, 47, 50, 46, 36, 38, 40, 42};
        // The Solvane Keyboard takes its notes from the table, so pad 1 plays 45; on the others
        // the pads run upwards from 36.
        const std::uint8_t note = std::uint8_t(solvane ? solvanePads[index - 1] : DRUM_PAD_NOTE + index - 1);
        out.push_back({port, value > 0 ? Bytes{0x90, note, Data(value)} : Bytes{0x80, note, 0}});
    } else if (command == "key" && args >> index >> value) {
        out.push_back({KEYBOARD_PORT, value > 0 ? Bytes{0x90, Data(index), Data(value)} : Bytes{0x80, Data(index), 0}});
    } else if (command == "wheel" && settings.kind != VUNO_MKII && args >> value) {
        control(1, value);
    } else if (command == "expression" && args >> value) {
        control(solvane ? 11 : 65, value);
    } else if (command == "sustain" && args >> value) {
        control(64, value);
    } else if (command == "touchpad" && settings.kind == MKII && args >> index >> value) {
        // Controller 68 is the touchpad's first axis on the QJ MkII but the crossfader on the Vuno
        // MkII, so both branches test the kind.
        control(68, index);
        control(69, value);
    } else if (command == "crossfader" && settings.kind == VUNO_MKII && args >> value) {
        control(68, value);
    } else if (command == "transport" && args >> value) {
        // The transport-mode button reports the mode it switched to.
        control(79, value ? 127 : 0);
    } else if (command == "select" && !solvane && args >> index && index >= 80 && index <= 87) {
        control(index, 127);
        control(index, 0);
    } else if (command == "press" || command == "release" || command == "tap") {
        args >> name;
        std::pair<int, int> button;
        if (name == "pageup" || name == "pagedown") {
            // The Solvane Keyboard has the two page buttons the other way round.
            button = {(name == "pageup") != solvane ? 88 : 89, 127};
        } else {
            const auto found = named.find(name);
            if (found == named.end())
                return false;
            button = found->second;
        }
        // Released, a shifted button sends 64 (0 past the shift), the others 0.
        const int released = button.second == 65 ? 64 : 0;
        if (command != "release")
            control(button.first, button.second);
        if (command != "press")
            control(button.first, released);
    } else if (command == "tempo" && !solvane && args >> value && value >= 0 && value < 1 << 14) {
        // Built directly because control() sends on the control port, and the tempo has its own.
        // The halves are split as in Move, but go out on channel 1.
        out.push_back({TEMPO_PORT, {CONTROL_1, 94, Data(value >> 7)}});
        out.push_back({TEMPO_PORT, {CONTROL_1, 95, Data(value & 0x7F)}});
    } else if (command == "cc" && args >> index >> value) {
        control(index, value);
    } else {
        return false;
    }
    return true;
}

std::vector<std::string> QJUnit::Show() const
{
    // As wide as a display row, so that the rules above and below line up with the text between
    // the bars.
    const std::string rule = "+" + std::string(WIDTH, '-') + "+";
    std::vector<std::string> lines{std::string("mode ") + (online ? "quorvel" : "standalone")};
    for (int display = 0; display < 2; ++display) {
        lines.push_back(display == 0 ? "left display" : "right display");
        lines.push_back(rule);
        for (int row = 0; row < 2; ++row)
            lines.push_back("|" + displays[display][row] + "|");
        lines.push_back(rule);
    }
    std::string lit = "leds lit:";
    // The map is ordered by controller number, so the list is too. LEDs at 0 are left out, and one
    // without a name is shown by its number.
    for (const auto& [cc, value] : leds)
        if (value != 0) {
            const std::string name = LedName(cc);
            lit += " " + (name.empty() ? std::to_string(cc) : name) + "=" + std::to_string(value);
        }
    lines.push_back(lit);
    return lines;
}

const char* QJUnit::Help()
{
    return "encoder <1-8> <steps>, pot <1-8> <0-127>, slider <1-8> <0-127>, button <1-24> <0|1>,\n"
           "pad <1-8> <velocity>, key <note> <velocity>, expression <0-127>, sustain <0-127>,\n"
           "touchpad <x> <y>, select <80-87>, press|release|tap <learn view user fx inst mixer menu1\n"
           "menu2 rewind forward stop play record loop pageup pagedown presetdown presetup scroll dial>,\n"
           "tempo <number>, cc <number> <value>, mode quorvel|standalone, show, wait <ms>, quit\n"
           "The keyboards (QJ MkII, Vuno MkII, Solvane Keyboard): encoder <1-8> <steps>,\n"
           "touch encoder|pot|slider <1-8> <0|1>, pot and slider <1-8> <0-127> (QJ MkII), button <1-32> <0|1>\n"
           "(Solvane: 1-8), area <1-6> <0|1> (Solvane), pad <1-8> <velocity>, key <note> <velocity>,\n"
           "wheel, expression, sustain <0-127>, touchpad <x> <y>, crossfader <0-127>, select <80-87>,\n"
           "press|release|tap <rewind forward stop play record loop learn view user fx inst mixer pageup\n"
           "pagedown presetdown presetup>, transport <0|1>, tempo <number>, cc <number> <value>, pads";
}

} // namespace Sim
