#pragma once
// A model's control rows as data: each mapping interface lists its rows in a table of
// plans and builds them with MakeRow.
//
// Thread contract: server thread only, as the interfaces that build rows.
#include <memory>

class Mapping;
class MappingInterface;
class PotRow;

enum class RowKind { Encoders, LEDEncoders, Buttons, LEDButtons, Pots, Drumpads, Sliders, PedalButton, Touchpad };

struct RowPlan {
    static constexpr int NONE = -1;

    RowKind kind;
    int selectCode;  // the row-select button's code, or NONE
    int display;     // the display the row writes to, or NONE
    int count;
    int first;       // the page position of its first control
    int ledBase = NONE;  // LED buttons: the first LED's code; NONE: the first control's
};

// The row of a plan, sized and placed on the page.
std::unique_ptr<PotRow> MakeRow(const RowPlan& plan, MappingInterface& ui, Mapping& mapping);
