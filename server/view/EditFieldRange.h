#pragma once
// What the edit panel's value fields take for the selected control: its range as whole
// numbers, its limits within that range, a step no wider than the limits and a count of
// points that makes a step. Anything else is refused with a short message that says why.
//
// Thread contract: none; plain functions of their arguments.
#include "server/view/controls/EditControl.h"

#include <optional>
#include <string>

struct EditFieldReading {
    std::optional<float> number;  // the value to apply; none when refused
    std::string problem;          // why it was refused
};

// The text typed into field (a View::EDIT_ code from 271 to 276) for a control whose
// values in force are s.
EditFieldReading ReadEditField(int field, const std::string& text, const EditControl::State& s);
