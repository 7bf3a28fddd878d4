#pragma once
// What the screens of both ports of a Kestrum keyboard share: like the keyboard's own
// screens they act on the release of a button, and every page shows the port's section
// of the keyboard at the top, with a switch to the other port's section (the offline
// pages over the model's background).
//
// Thread contract: server thread only (pages are built where the window switches to them).
#include <string>

class MappingInterface;
struct QuorvelEvent;
namespace View {
class View;
}

// A place on a page, in fractions of the window.
struct VekRect {
    double x, y, w, h;
};

// The pictures at the top of a port's pages: its own section and its highlight, and the
// switch that shows the other port's section.
struct VekSection {
    const char* picture;
    const char* highlight;
    VekRect place;
    const char* partnerPicture;
    VekRect partnerPlace;
};

// The sections of the fader port and the encoder port of a model (25, 49 or 61 keys).
const VekSection& VekFaderSection(int keys);
const VekSection& VekEncoderSection(int keys);
// The background of a model's offline pages.
const char* VekBackground(int keys);

// On a release: learn toggled (learn button), learn off, the device shown or hidden
// (view button). Anything else is left to the interface's rows.
void ProcessVekRelease(MappingInterface& ui, const QuorvelEvent& event);

// Appends the section's pictures to a page.
void AddVekSection(View::View& page, const VekSection& section);
// Appends the background picture over the whole page.
void AddVekBackground(View::View& page, const char* picture);
// Appends the help text of an offline page.
void AddVekHelpText(View::View& page, const std::string& text);
