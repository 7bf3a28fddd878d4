#pragma once
// What a unit of the QJ family does on its MIDI ports, without the ports: it answers
// the identity request and the online message, keeps the text of its two displays (two
// rows of 72 characters each, hardware lines 1 and 3 on the left, 2 and 4 on the right)
// and its LEDs as the server sends them, and turns a person's moves into the unit's
// messages. The first-generation units and the compact one: port 3 carries the controls
// on channel 16, port 1 the keys, pedals and touchpad on channel 1, port 2 the tempo.
// The keyboards with template memory (QJ MkII, Vuno MkII: three ports, controls on port
// 3; Solvane Keyboard: one port) send and take controllers of channel 1 and answer the
// template and global requests from a memory of their own (KeyboardMemory).
//
// Everything the unit shows is reported as text lines through the sink.
//
// Thread contract: one thread.
#include "Unit.h"
#include "KeyboardMemory.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Sim {

class QJUnit : public Unit {
public:
    static constexpr int PORTS = 3;
    static constexpr int WIDTH = 72;

    enum Kind { FIRST_GENERATION, COMPACT, MKII, VUNO_MKII, SOLVANE_KEYBOARD };

    struct Settings {
        std::string version = "4300";  // the firmware version text of the identity reply
        std::uint8_t variant = 0x01;    // 'Z' for the knob-only variant
        Kind kind = FIRST_GENERATION;
        // Online messages that never reach the unit, as when a bridge drops what goes out
        // on a connection it has only just made.
        int lostOnlineMessages = 0;
    };

    QJUnit(Settings settings, std::function<void(const std::string&)> sink);

    // "Port 1" to "Port 3" of the kind's model; the Solvane Keyboard's one port of its own name.
    Face GetFace() const override;
    // A message that arrived on a port; the answers to send.
    std::vector<Outgoing> Receive(int port, const Bytes& bytes) override;
    // One command line of a person or a script (see Help()); the messages it makes. False
    // for a line that is not a command.
    bool Command(const std::string& line, std::vector<Outgoing>& out) override;
    // The text of a display row (display 0 the left one).
    std::string Row(int display, int row) const { return displays[display][row]; }
    // The whole state, as "show" prints it.
    std::vector<std::string> Show() const;
    static const char* Help();

private:
    void ReceiveSysex(int port, const Bytes& bytes, std::vector<Outgoing>& out);
    void ReceiveText(const Bytes& bytes);
    void ReceiveControl(const Bytes& bytes);
    bool Move(const std::string& command, std::istream& args, std::vector<Outgoing>& out);
    // The moves of the keyboards with template memory.
    bool KeyboardMove(const std::string& command, std::istream& args, std::vector<Outgoing>& out);
    bool IsKeyboard() const { return memory != nullptr; }
    // The port of the control messages, identity and online replies.
    int ControlPort() const;

    Settings settings;
    std::function<void(const std::string&)> sink;
    std::string displays[2][2];
    std::map<int, int> leds;  // controller number (channel 16, or 1 on the keyboards) -> last value
    bool online = false;
    std::unique_ptr<KeyboardMemory> memory;  // the keyboards with template memory only
};

} // namespace Sim
