#pragma once
// The fader port of the 25-key Kestrum keyboard: one fader for the selected track of the
// current bank of eight, track and bank buttons, transport buttons and a shift button,
// all controllers of channel 1. One display of 81 characters: eight track cells of nine
// and a ninth cell that always repeats the selected track's, over the fader.
//
// The track is chosen on the keyboard or reported by the client. A client that follows
// tracks itself (or is no banking mixer) moves its own track and reports it back; for the
// others the device keeps the track and turns the bank when it runs past either end.
//
// Thread contract: server thread only, as every device (QuorvelDevice).
#include "server/devices/MIDIControlTable.h"
#include "server/devices/kestrum/VekBaseQuorvelDevice.h"
#include "server/devices/kestrum/VekDisplay.h"

class Vek25FaderQuorvelDevice;

// Controllers of channel 1 both ways; the fader is the selected track's control.
class Vek25FaderControlTable : public MIDIControlTable {
public:
    explicit Vek25FaderControlTable(Vek25FaderQuorvelDevice& device) : device(&device) {}

    MIDI::Event Translate(const QuorvelEvent& event) const override;
    // Every result is absolute and carries the message's time, except the track changes;
    // shift, learn masking and the modes are told to the device.
    QuorvelEvent Translate(const MIDI::Event& event) const override;

private:
    Vek25FaderQuorvelDevice* device;
};

class Vek25FaderQuorvelDevice : public VekBaseQuorvelDevice {
public:
    static constexpr int CELLS = 8;
    static constexpr int TRACKS = 8;
    // The cell stride (a cell and its separator) and the first column of the mirror cell.
    static constexpr int STRIDE = CELL_WIDTH + 1;
    static constexpr int MIRROR_COLUMN = TRACKS * STRIDE;

    Vek25FaderQuorvelDevice(const DeviceInstance& instance, QuorvelServer& server, ViewWindow& window);

    MappingInterface* CreateMappingInterface(Mapping& mapping) override;
    int GetNumDisplays() const override { return 1; }
    // Display 0 only, in the track cells; the selected track's text goes to the mirror too.
    void SetDisplayText(const std::string& text, int display, int row, int column) override;
    void ClearDisplays() override;
    void ClearDisplay(int display) override;
    int GetNumCells(int display) const override { return CELLS; }
    // The client's current mixer track (absolute): turns the bank to it and selects it.
    void OnClientTrackHint(int track) override;
    DeviceInterface* CreateDefaultInterface() override;
    void Idle(int elapsedMs) override;

    // The track button (+1 next, otherwise previous): the event the table passes on.
    QuorvelEvent OnTrackChange(int direction);
    // Shows the selected track's name in the mirror cell, and the fader takes up its value.
    void RefreshTrackName();
    int GetSelectedTrack() const { return selectedTrack; }
    std::string GetDisplayText(int row) const { return display.GetText(row); }

private:
    // Handles a page event as if the keyboard had sent it.
    void HandlePageEvent(std::int32_t code);
    // The most pages any of the device's maps has.
    int MostPages() const;

    VekDisplay<81, 0> display{*this};
    int selectedTrack = 0;
    int lastTrackHint = 0;
};
