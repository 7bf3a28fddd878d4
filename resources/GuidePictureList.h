#pragma once
// The pictures of the setup guides (SetupResourcesMac.xml) that the build draws beside
// their pages: a DAW's window as a plain sketch of our own, titled, with its rows, the row
// the page speaks of marked.
#include <vector>

struct GuidePicture {
    const char* name;  // under the resources
    const char* title;
    std::vector<const char*> rows;
    int marked;  // the index of the marked row
};

inline const std::vector<GuidePicture>& GuidePictures()
{
    static const std::vector<GuidePicture> pictures = {
        {"guides/Ardour/All hardware/ardour-plugins.png", "Plugin Selector",
         {"Delay", "Delay (Quorvel)", "Reverb", "Reverb (Quorvel)"}, 3},
        {"guides/Ardour/All hardware/ardour-vst-path.png", "Preferences > Plugins > VST",
         {"Linux VST2 Path:   [ Edit ]", "/usr/lib/lxvst", "~/.vst"}, 2},
        {"guides/Ardour/All hardware/ardour-control-surfaces.png", "Preferences > Control Surfaces",
         {"Generic MIDI   [x] enabled", "Incoming MIDI on:   Quorvel MIDI"}, 1},
        {"guides/Reaper/All hardware/reaper-fx.png", "Add FX",
         {"VST: Delay", "VST: Delay (Quorvel)", "VST: Reverb", "VST: Reverb (Quorvel)"}, 3},
        {"guides/Reaper/All hardware/reaper-hui.png", "Control Surface Settings",
         {"Control surface mode:   HUI (partial)", "MIDI input:   Quorvel HUI", "MIDI output:   Quorvel HUI"}, 0},
        // The firmware update's last step: the unit among the desktop's MIDI devices.
        {"OS Update/Images/audiomidi.png", "MIDI Devices", {"Midi Through", "Trovex QJ", "Remove Device"}, 1},
    };
    return pictures;
}
