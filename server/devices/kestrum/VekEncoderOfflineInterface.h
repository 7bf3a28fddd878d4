#pragma once
// What a Kestrum keyboard's encoder port shows while its encoders are in MIDI/Ableton
// mode: the offline editor page, and a notification that says so. The page tells the
// user which buttons bring the encoders back, after the clients that run. The variants
// differ in the pictures of their model's page.
//
// Thread contract: server thread only.
#include "server/interfaces/OfflineEditorInterface.h"

#include <string>

class Vek25EncoderOfflineInterface : public OfflineEditorInterface {
public:
    static constexpr const char* NOTICE = "Encoders are in MIDI/Ableton mode...";

    using OfflineEditorInterface::OfflineEditorInterface;

    // Shows the page and raises the notification.
    void Activate() override;

    // The page's text, after the active clients of the server.
    std::string HelpText() const;
};

class Vek49EncoderOfflineInterface : public Vek25EncoderOfflineInterface {
public:
    using Vek25EncoderOfflineInterface::Vek25EncoderOfflineInterface;
};

class Vek61EncoderOfflineInterface : public Vek25EncoderOfflineInterface {
public:
    using Vek25EncoderOfflineInterface::Vek25EncoderOfflineInterface;
};
