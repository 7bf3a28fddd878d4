#pragma once
// The setup sheet as the software page starts it. The sheet's pages and the wrapping
// are not part of this build yet: starting it records what it was started with.
//
// Thread contract: main thread only.
#include <string>
#include <vector>

class SoftwareView;

class SetupSheetController {
public:
    struct Start {
        int plugins = 0;
        std::vector<std::string> formats;
        bool hasList = false;
    };

    // Starts the sheet over the page for that many plug-ins of these formats (no list
    // for the MIDI settings).
    void initWithMyWindow(SoftwareView* page, int plugins, const std::vector<std::string>* formats);
    // A client connected or disconnected.
    void updateConnectionStatus() { ++m_StatusUpdates; }

    const std::vector<Start>& Starts() const { return m_Starts; }
    int StatusUpdates() const { return m_StatusUpdates; }

private:
    std::vector<Start> m_Starts;
    int m_StatusUpdates = 0;
};
