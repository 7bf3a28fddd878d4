#pragma once
// Opening the desktop's MIDI set-up: a patchbay that lists the MIDI devices, from those
// a desktop may have installed, the first found on $PATH (qpwgraph, Helvum, QjackCtl,
// Patchage, Carla).
//
// Thread contract: any thread; reads the environment and the disk, launches detached.
#include <string>
#include <vector>

namespace Platform {

// The patchbay programs looked for, in order of preference.
const std::vector<std::string>& MidiPatchbayPrograms();
// Launches the first patchbay found; its path, or "" when none is installed or it did
// not start.
std::string OpenMidiPatchbay();

} // namespace Platform
