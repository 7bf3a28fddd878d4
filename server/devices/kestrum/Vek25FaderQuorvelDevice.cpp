#include "server/devices/kestrum/Vek25FaderQuorvelDevice.h"

#include "server/clients/ServerClient.h"
#include "server/devices/kestrum/VekFaderInterface.h"
#include "server/devices/kestrum/VekFaderOfflineInterface.h"
#include "server/interfaces/MappingInterface.h"
#include "server/maps/Mapping.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr std::uint32_t CONTROL_1 = 0xB0;
constexpr int FADER = 8;
// With shift held these two name the previous and next bank, and mask learn so that
// letting go of shift on the encoder port's learn button learns nothing.
constexpr int REWIND_OR_PREVIOUS_BANK = 27;
constexpr int FORWARD_OR_NEXT_BANK = 28;
constexpr int FIRST_TRANSPORT = 29;  // stop, play, loop, record
constexpr int LAST_TRANSPORT = 32;
constexpr int NEXT_BANK = 35;
constexpr int PREVIOUS_BANK = 36;
constexpr int NEXT_TRACK = 37;
constexpr int PREVIOUS_TRACK = 38;
constexpr int SHIFT = 39;
constexpr int ABLETON_MODE = 40;

QuorvelEvent Made(std::int32_t code)
{
    return {code, 1.0f, QuorvelEvent::ABSOLUTE, 0};
}

} // namespace

// Table --------------------------------------------------------------------------------

QuorvelEvent Vek25FaderControlTable::Translate(const MIDI::Event& event) const
{
    if (event.status != CONTROL_1)
        return Unused(event);
    const int cc = event.data1;
    const int value = event.data2;
    switch (cc) {
    case FADER:
        return Absolute(device->GetSelectedTrack(), value, event);
    case REWIND_OR_PREVIOUS_BANK:
    case FORWARD_OR_NEXT_BANK:
        if (!device->GetShift())
            return Raw(cc == REWIND_OR_PREVIOUS_BANK ? QUORVEL_REWIND : QUORVEL_FORWARD, value, event);
        if (value > 0)
            device->MaskLearn(true);
        return Raw(cc == REWIND_OR_PREVIOUS_BANK ? QUORVEL_HINT_4 : QUORVEL_HINT_3, value, event);
    case VekBaseQuorvelDevice::MIDI_MODE:
    case VekBaseQuorvelDevice::QUORVEL_MODE:
        device->UpdateOnline(cc == VekBaseQuorvelDevice::QUORVEL_MODE, -1);
        return Unused(event);
    case NEXT_BANK:
    case PREVIOUS_BANK:
        device->UpdateShiftStatus(false);
        return Raw(cc == NEXT_BANK ? QUORVEL_HINT_3 : QUORVEL_HINT_4, value, event);
    case NEXT_TRACK:
    case PREVIOUS_TRACK:
        device->UpdateShiftStatus(false);
        return device->OnTrackChange(cc == NEXT_TRACK ? 1 : -1);
    case SHIFT:
        device->UpdateShiftStatus(value > 0);
        if (value > 0)
            device->MaskLearn(false);
        return Unused(event);
    case ABLETON_MODE:
        device->AbletonConnected(value > 0);
        return Unused(event);
    default:
        if (cc >= FIRST_TRANSPORT && cc <= LAST_TRANSPORT)
            return Raw(QUORVEL_STOP + (cc - FIRST_TRANSPORT), value, event);
        return Absolute(cc, value, event);
    }
}

MIDI::Event Vek25FaderControlTable::Translate(const QuorvelEvent& event) const
{
    return Message(CONTROL_1, event.code == device->GetSelectedTrack() ? FADER : event.code, event.value);
}

// Device -------------------------------------------------------------------------------

Vek25FaderQuorvelDevice::Vek25FaderQuorvelDevice(const DeviceInstance& instance, QuorvelServer& server,
                                                 ViewWindow& window)
    : VekBaseQuorvelDevice(std::make_unique<Vek25FaderControlTable>(*this), instance, server, window)
{
}

MappingInterface* Vek25FaderQuorvelDevice::CreateMappingInterface(Mapping& mapping)
{
    return new Vek25FaderInterface(*this, mapping);
}

DeviceInterface* Vek25FaderQuorvelDevice::CreateDefaultInterface()
{
    return new Vek25FaderOfflineInterface(*this);
}

void Vek25FaderQuorvelDevice::SetDisplayText(const std::string& text, int displayIndex, int row, int column)
{
    const int stride = CellWidth(displayIndex, row) + 1;
    if (displayIndex != 0 || column >= TRACKS * stride)
        return;
    if (column < 0) {
        // The whole row: the mirror then repeats what the selected track's cell holds.
        display.SetText(text, row, -1, false);
        display.SetText(display.GetText(row).substr(std::size_t(selectedTrack * stride), CELL_WIDTH), row,
                        MIRROR_COLUMN, false);
        return;
    }
    const int cell = column / stride;
    display.SetText(text, row, column, false);
    display.SetText(text, row, cell == selectedTrack ? MIRROR_COLUMN + (column - cell * stride) : column, false);
}

void Vek25FaderQuorvelDevice::ClearDisplays()
{
    display.Clear(false);
}

void Vek25FaderQuorvelDevice::ClearDisplay(int displayIndex)
{
    if (displayIndex == 0)
        display.Clear(false);
}

void Vek25FaderQuorvelDevice::Idle(int)
{
    display.OnIdle();
}

// Tracks -------------------------------------------------------------------------------

void Vek25FaderQuorvelDevice::HandlePageEvent(std::int32_t code)
{
    HandleEvent(Made(code));
}

int Vek25FaderQuorvelDevice::MostPages() const
{
    int pages = 0;
    for (const auto& entry : mappings)
        pages = std::max(pages, entry.second->GetNumPages());
    return pages;
}

void Vek25FaderQuorvelDevice::OnClientTrackHint(int track)
{
    // Track numbers count from 0; a negative one names no track.
    if (track < 0)
        return;
    const int banks = track / TRACKS - lastTrackHint / TRACKS;
    // No page lies further away than the largest map has pages: a far-off hint turns the
    // banks as far as they go without handling an event per bank.
    const int turns = std::min(std::abs(banks), MostPages());
    for (int i = 0; i < turns; ++i)
        HandlePageEvent(banks > 0 ? QUORVEL_PAGE_DOWN : QUORVEL_PAGE_UP);
    selectedTrack = track % TRACKS;
    lastTrackHint = track;
    RefreshTrackName();
}

QuorvelEvent Vek25FaderQuorvelDevice::OnTrackChange(int direction)
{
    const ServerClient* client = GetFocusedClient();
    if (!client || !client->IsBankingMixer() || client->SupportsMixerTrackFeedback())
        return Made(direction > 0 ? QUORVEL_HINT_5 : QUORVEL_HINT_6);
    if (direction > 0) {
        if (++selectedTrack >= TRACKS) {
            selectedTrack = 0;
            HandleEvent(Made(QUORVEL_HINT_3));
        }
    } else if (--selectedTrack < 0) {
        selectedTrack = TRACKS - 1;
        HandleEvent(Made(QUORVEL_HINT_4));
    }
    RefreshTrackName();
    return Made(direction > 0 ? QUORVEL_HINT_5 : QUORVEL_HINT_6);
}

void Vek25FaderQuorvelDevice::RefreshTrackName()
{
    const int column = selectedTrack * STRIDE;
    SetDisplayText(display.GetText(0).substr(std::size_t(column), CELL_WIDTH), 0, 0, column);
    Mapping* mapping = GetMapping(focusedClient);
    if (!focusedClient || !mapping)
        return;
    mapping->InvalidateAllPickup();
    // The map position of the selected track's fader on the page shown.
    if (MappingInterface* ui = mapping->GetInterface())
        ui->ControlHasChanged(selectedTrack + ui->GetPage() * ui->GetPageSize(), false, false);
}
