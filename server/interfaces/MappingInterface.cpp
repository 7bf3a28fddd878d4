/*
 * Turns a controller's page, preset and hint buttons into moves over one control map, and passes
 * the on-screen view's edits on to that map. The state kept here is the page shown and the learn
 * flags; names, type, controls and files belong to the map. A page move first brings the page into
 * range and then refreshes, so rows that work out their positions from the page show the new one.
 * Switching learn sets the flags before the model, the plug-in, the map and the user are told.
 */
#include "server/interfaces/MappingInterface.h"

#include "server/app/QuorvelApp.h"
#include "server/clients/ServerClient.h"
#include "server/devices/DeviceList.h"
#include "server/devices/IDeviceClass.h"
#include "server/devices/QuorvelDevice.h"
#include "server/maps/Control.h"
#include "server/maps/Mapping.h"
#include "server/notifications/NotificationWrapper.h"
#include "server/protocol/Messages.h"

#include <algorithm>

namespace {

constexpr int kPanel = 3;
// The UIEvent that shows learn in the plug-in's own editor.
constexpr int kLearnMessage = 1;
// Control hints of the parameter buttons that move through pages when a client has none.
constexpr int kNextPageHint = 3;
constexpr int kPreviousPageHint = 4;

} // namespace

MappingInterface::MappingInterface(Mapping& mapping, QuorvelDevice& device)
    : DeviceInterface(device), mapping(&mapping)
{
}

// Events ----------------------------------------------------------------------------------

void MappingInterface::ShowGroupLED(bool on)
{
    // The mapping type itself is the offset from QUORVEL_GROUP_USER, so the group codes must run
    // in the order of the types. The other buttons are sent 0 as well, which puts out the old one
    // after a change of type.
    const int type = mapping->GetType();
    for (int group = MAPPING_USER; group <= MAPPING_MIXER; ++group)
        device.PostOutputEvent(
            {QUORVEL_GROUP_USER + group, on && type == group ? 1.0f : 0.0f, QuorvelEvent::ABSOLUTE, 0});
}

void MappingInterface::ProcessNavEvent(const QuorvelEvent& event)
{
    // The test also drops a dial event that carries no movement.
    if (event.value == 0.0f)
        return;
    switch (event.code) {
    case QUORVEL_PAGE_UP:
        PageUp();
        break;
    case QUORVEL_PAGE_DOWN:
        PageDown();
        break;
    case QUORVEL_PRESET_DOWN:
        mapping->UpdatePreset(-1);
        break;
    case QUORVEL_PRESET_UP:
        mapping->UpdatePreset(1);
        break;
    // The buttons move by exactly one; the dial moves by its own value, so one event can cross
    // several presets.
    case QUORVEL_DIAL:
        mapping->UpdatePreset(Control::Truncate(event.value));
        break;
    case QUORVEL_HINT_3:
    case QUORVEL_HINT_4:
    case QUORVEL_HINT_5:
    case QUORVEL_HINT_6:
        // QUORVEL_HINT_5 gives 5 - 3 + 3, hint 5, as long as the four codes stay consecutive.
        SetParamIfPossible(event.code - QUORVEL_HINT_3 + 3);
        break;
    default:
        break;
    }
}

void MappingInterface::SetParamIfPossible(int hint)
{
    // A parameter of the client wins over paging. Hints 5 and 6 have no fallback and then do
    // nothing.
    if (mapping->GetClient().SetParamIfPossible(hint))
        return;
    if (hint == kPreviousPageHint)
        PageUp();
    else if (hint == kNextPageHint)
        PageDown();
}

// Pages -----------------------------------------------------------------------------------

int MappingInterface::GetNumPages() const
{
    return mapping->GetNumPages();
}

void MappingInterface::PageUp()
{
    page = std::max(page - 1, 0);
    Refresh();
}

void MappingInterface::PageDown()
{
    // A map always has a page; should it have none, page 0 is still the one shown.
    page = std::max(std::min(page + 1, GetNumPages() - 1), 0);
    Refresh();
}

void MappingInterface::ResetPage()
{
    // With page 2 removed, page 1 is shown; from page 0 the step gives -1 and the test below
    // restores 0. The map must have changed already, because the upper test compares with its new
    // number of pages.
    --page;
    if (page < 0 || page >= GetNumPages())
        page = 0;
    Refresh();
}

void MappingInterface::AddPage()
{
    mapping->AddPage();
}

void MappingInterface::RemovePage()
{
    // The page shown is not corrected here; ResetPage does that once the map has shrunk.
    mapping->RemovePage();
}

// Learn -----------------------------------------------------------------------------------

void MappingInterface::NotifyLearn(const std::string& text, const std::string& detail) const
{
    NotificationWrapper::displayNotification(
        kPanel, device.GetInstance().GetPhysicalName() + " | " + mapping->GetShortNameDisplayString(), text, detail,
        View::Event{0, 0, "", -1});
}

void MappingInterface::EnableLearn(bool on, bool learnOnce)
{
    // Only switching on can be refused, so a learn in progress can still be ended. A refused call
    // leaves both flags as they were.
    if (on && QuorvelApp::Get()->GetDisableLearn()) {
        NotificationWrapper::displayNotification(kPanel, "", "Learn is disabled.",
                                                 "Go to the preferences tab to  turn it back on.",
                                                 View::Event{0, 0, "", -1});
        return;
    }
    // Set before OnEnableLearn, where models redraw their menu from them.
    learn = on;
    once = learnOnce;
    OnEnableLearn();

    // The plug-in hears of learn through this loop alone: with no focus device that the user can
    // focus, no event is sent.
    ServerClient& client = mapping->GetClient();
    for (QuorvelDevice* focus : DeviceList::GetFocusDevices())
        if (focus->UserCanFocus())
            client.SendUIEvent(MakeUIEvent(kLearnMessage, on ? 1 : 0, learnOnce ? 1 : 0, -1));

    if (on) {
        mapping->InitLearn();
        NotifyLearn("Learn Mode ON", "Touch the parameter or the control you want to learn");
    } else if (mapping->GetLastLearnedParameter() == -1 || mapping->GetLastLearnedControl() == -1) {
        // A learn that found both a parameter and a control ends without this panel.
        NotifyLearn("Learn Mode OFF", "");
    }
    device.OnLearn(&client);
}

void MappingInterface::LearnControlFromUI(int index)
{
    mapping->LearnControlFromUI(index);
}

// The map as the view edits it ------------------------------------------------------------

std::string MappingInterface::GetInstanceName() const
{
    return mapping->GetClient().GetInstanceName();
}

void MappingInterface::SetInstanceName(const std::string& name)
{
    // The name is read from the client, but a new one goes through the map.
    mapping->SetInstanceName(name);
}

eMappingType MappingInterface::GetType() const
{
    return mapping->GetType();
}

void MappingInterface::SetType(eMappingType type)
{
    mapping->SetType(type);
}

std::string MappingInterface::GetTitleText() const
{
    return mapping->GetShortNameDisplayString();
}

bool MappingInterface::Save(const std::string& path) const
{
    return mapping->Save(path, true);
}

bool MappingInterface::Load(const std::string& path)
{
    return mapping->Load(path, true);
}

bool MappingInterface::SaveAsDefault() const
{
    return mapping->SaveAsDefault();
}

std::string MappingInterface::GetSaveError() const
{
    return mapping->GetSaveError();
}

void MappingInterface::ClearAll()
{
    mapping->ClearAll();
}

void MappingInterface::RevertToClient()
{
    mapping->RevertToClient();
}

void MappingInterface::SwapControls(int a, int b)
{
    mapping->SwapControls(a, b);
}

std::string MappingInterface::GetFilename() const
{
    return mapping->GetFileName();
}

Keyboard& MappingInterface::GetKeyboard()
{
    return mapping->GetKeyboard();
}

const Keyboard& MappingInterface::GetKeyboard() const
{
    return mapping->GetKeyboard();
}

ServerClient* MappingInterface::GetClient() const
{
    return &mapping->GetClient();
}

bool MappingInterface::HasGUIEditor() const
{
    return device.GetInstance().GetClass().HasGUIEditor();
}

std::string MappingInterface::BackgroundImage() const
{
    return device.GetInstance().GetClass().BackgroundImage();
}
