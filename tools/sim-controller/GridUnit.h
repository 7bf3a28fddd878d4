#pragma once
// What a grid controller unit does on its one MIDI port, without the port: it answers
// the identity request, reports its mode with controller 16 when asked (B0 00 10) and
// when a person or the server switches it, keeps the colours of its 8 x 8 pads, its
// right-hand column and its eight function buttons as the server sends them (notes and
// controllers of channel 1), and turns a person's presses into the unit's messages.
//
// Printed lines: "identity 1", "mode <value>" when it reports a mode, "reset" for
// B0 00 00, "pad <row> <column> <value>", "column <row> <value>", "button <name> <value>"
// (rows and columns counted from 1).
//
// Thread contract: one thread.
#include "Unit.h"

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Sim {

class GridUnit : public Unit {
public:
    static constexpr int PORTS = 1;
    static constexpr int SIZE = 8;

    explicit GridUnit(std::function<void(const std::string&)> sink);

    // One port of the model "Glimtrove".
    Face GetFace() const override { return {"", "Glimtrove", {"Port 1"}}; }
    std::vector<Outgoing> Receive(int port, const Bytes& bytes) override;
    bool Command(const std::string& line, std::vector<Outgoing>& out) override;
    // The LED value of a pad (column SIZE: the right-hand button); -1 before any.
    int Led(int row, int column) const { return pads[std::size_t(row)][std::size_t(column)]; }
    std::vector<std::string> Show() const;
    static const char* Help();

private:
    void ReceiveNote(int note, int value);
    void ReceiveControl(int cc, int value, std::vector<Outgoing>& out);
    bool Move(const std::string& command, std::istream& args, std::vector<Outgoing>& out);

    std::function<void(const std::string&)> sink;
    std::array<std::array<int, SIZE + 1>, SIZE> pads;
    std::map<int, int> buttons;  // controller -> last value
    int mode = 0;                // 0: the server's pages
};

} // namespace Sim
