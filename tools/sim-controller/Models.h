#pragma once
// The units the simulated controller can be, as its command line chooses them, and the
// names they show: their own, or behind a MIDI bridge the jack strings the kernel names
// their ports from.
//
// Thread contract: plain functions; a unit is used on one thread.
#include "QJUnit.h"
#include "Unit.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Sim {

// A unit of the QJ family (see QJUnit): its identity reply's version and variant, and
// how it behaves (which also gives its JACK model and ports).
struct Model {
    const char* name;
    const char* version;
    std::uint8_t variant;
    QJUnit::Kind kind;
};

// "Trovex QJ" (the default), "Trovex Vuno QJ", "Trovex QJ Compact", "QJ MkII", "Vuno
// MkII", "Solvane Keyboard".
const std::vector<Model>& Models();
// Null for a name that is none of them.
const Model* FindModel(const std::string& name);

// What the command line chose.
struct Choice {
    const Model* model = &Models()[0];
    std::string version;  // "" for the model's own
    bool grid = false;
    int kestrum = 0;  // the keyboard's keys; 0 for none
    bool bootloader = false;
    int lostOnlineMessages = 0;
};

std::unique_ptr<Unit> MakeUnit(const Choice& choice, std::function<void(const std::string&)> sink);

// The name the unit's sequencer client has on Linux: its face's, else fallback.
std::string UnitName(const Unit::Face& face, const std::string& fallback);
// The jack strings the kernel names the unit's ports from: its own port names; none
// ("" each) for numbered ports ("Port 1", ...), which are no names of the unit's, or
// when kernelNames asks for the kernel's own names.
std::vector<std::string> JackStrings(const Unit::Face& face, bool kernelNames);

} // namespace Sim
