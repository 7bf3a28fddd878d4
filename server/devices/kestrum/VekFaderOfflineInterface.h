#pragma once
// What a Kestrum keyboard's fader port shows while its faders are in MIDI/Ableton mode:
// the offline editor page, and a notification that says so. The page tells the user how
// to bring the faders back: press the Mixer button when a mixer client runs, else set up
// the software. The variants differ in the pictures of their model's page.
//
// Thread contract: server thread only.
#include "server/interfaces/OfflineEditorInterface.h"

#include <string>

class Vek25FaderOfflineInterface : public OfflineEditorInterface {
public:
    static constexpr const char* NOTICE = "Faders are in MIDI/Ableton mode...";

    using OfflineEditorInterface::OfflineEditorInterface;

    // Shows the page and raises the notification.
    void Activate() override;

    // The page's text, after the active clients of the server.
    std::string HelpText() const;
};

class Vek49FaderOfflineInterface : public Vek25FaderOfflineInterface {
public:
    using Vek25FaderOfflineInterface::Vek25FaderOfflineInterface;
};

class Vek61FaderOfflineInterface : public Vek25FaderOfflineInterface {
public:
    using Vek25FaderOfflineInterface::Vek25FaderOfflineInterface;
};
