#pragma once
// What either port of a Kestrum keyboard shows while it is in MIDI/Ableton mode: the
// offline editor page of its model (the background, the port's section and a help text)
// and a notification that says why the port does nothing. The ports supply the notice,
// their section and the help text; the model is run-time data.
//
// Thread contract: server thread only.
#include "server/devices/kestrum/VekScreens.h"
#include "server/interfaces/OfflineEditorInterface.h"

#include <string>

class VekOfflineInterface : public OfflineEditorInterface {
public:
    using Section = const VekSection& (*)(int keys);

    // Shows the page and raises the notification.
    void Activate() override;
    // The background, the section's pictures and the help text.
    void BuildLayout(OfflineEditorView& page) override;

    // Adds the help text to the page.
    void DisplayHelpText(OfflineEditorView& page) const;
    // The page's text, after the active clients of the server.
    virtual std::string HelpText() const = 0;

protected:
    VekOfflineInterface(QuorvelDevice& device, int keys, const char* notice, Section section);

private:
    int keys;
    const char* notice;
    Section section;
};
