/*
 * Draws the menus below the root and turns button presses into page and map commands. The mapping
 * menu owns its question row, and both draw on the same display. A press reaches the mapping menu
 * first, which hands it on while a question is open; the result tells the caller whether to go on
 * with the event. Closing works through the parent pointer: an answered question activates the
 * mapping menu again, and the mapping menu activates the root.
 */
#include "server/interfaces/UIChildMenu.h"

#include "server/devices/QuorvelDevice.h"
#include "server/interfaces/MappingInterface.h"
#include "server/maps/Mapping.h"

#include <cstdio>

// The base call comes first because UIMappingMenu::UpdateDisplay draws nothing while the row is
// inactive, and the clearing must precede the drawing or it would wipe the new text.
void UIChildMenu::Activate(bool force)
{
    ControlRow::Activate(force);
    Device().ClearDisplay(display);
    UpdateDisplay();
}

// The question ----------------------------------------------------------------------------

void YesNoButtonRow::Ask(const std::string& text, int yes)
{
    question = text;
    command = yes;
}

void YesNoButtonRow::UpdateDisplay()
{
    QuorvelDevice& device = Device();
    device.SetDisplayText(question, display, 0, 0);
    device.SetDisplayText("   Yes  |    No   ", display, 1, 0);
}

bool YesNoButtonRow::HandleEvent(const QuorvelEvent& event)
{
    active = false;
    if (event.code == QUORVEL_LEARN) {
        // A command left at NOTHING reaches the default case, so learn then only closes the
        // question.
        switch (command) {
        case CLEAR_ALL:
            mapping->ClearAll();
            break;
        case REBUILD:
            mapping->RevertToClient();
            break;
        case SET_AS_DEFAULT:
            mapping->SaveAsDefault();
            break;
        case REMOVE_PAGE:
            mapping->RemovePage();
            break;
        default:
            break;
        }
    }
    if (event.code < QUORVEL_LEARN || event.code > QUORVEL_MENU_2)
        return false;
    // Runs after the command, so the menu is drawn with the new page count when a page was
    // removed.
    parent->Activate(false);
    return true;
}

// The mapping menu ------------------------------------------------------------------------

UIMappingMenu::UIMappingMenu(int selectCode, int display, MappingInterface& interface, Mapping& mapping,
                             ControlRow& parent)
    : UIChildMenu(selectCode, display, interface, mapping, parent),
      confirmation(selectCode, display, interface, mapping, *this)
{
}

// The question must be set before the activation, which draws it at once.
void UIMappingMenu::Confirm(const char* question, int command)
{
    confirmation.Ask(question, command);
    confirmation.Activate(true);
}

void UIMappingMenu::Close(bool clearDisplay)
{
    // A question left open would run its command on the next learn press, unseen.
    if (confirmation.IsActive())
        confirmation.ControlRow::DeActivate(false);
    ControlRow::DeActivate(clearDisplay);
}

bool UIMappingMenu::HandleEvent(const QuorvelEvent& event)
{
    // An open question has the first claim on the event. When it consumes it, it activates this
    // menu again as its parent.
    if (confirmation.IsActive()) {
        active = false;
        return confirmation.HandleEvent(event);
    }
    // A closed menu leaves the event to the root, where the same buttons mean something else:
    // QUORVEL_GROUP_USER adds a page here but opens the browser there.
    if (!active)
        return false;
    switch (event.code) {
    case QUORVEL_LEARN:
    case QUORVEL_VIEW:
        active = false;
        parent->Activate(false);
        return true;
    case QUORVEL_GROUP_USER:
        mapping->AddPage();
        return true;
    case QUORVEL_GROUP_FX:
        Confirm(" Do you really want to remove this page?", YesNoButtonRow::REMOVE_PAGE);
        return true;
    case QUORVEL_GROUP_MIXER:
        Confirm(" Do you want to clear all the controls in this Control Map?", YesNoButtonRow::CLEAR_ALL);
        return true;
    case QUORVEL_MENU_1:
        Confirm(" Do you want to set this Control Map as the default for this client?", YesNoButtonRow::SET_AS_DEFAULT);
        return true;
    case QUORVEL_MENU_2:
        Confirm(" Do you want to completely rebuild this client's Control Map?", YesNoButtonRow::REBUILD);
        return true;
    default:
        // The select button is consumed without effect, otherwise the root would take it as a
        // request to show itself.
        return selectCode != NO_SELECT && event.code == selectCode;
    }
}

void UIMappingMenu::UpdateDisplay()
{
    if (!active)
        return;
    QuorvelDevice& device = Device();
    const int w = device.CellWidth(display, 0);
    char pages[48];
    // GetPage counts from 0, the display from 1.
    std::snprintf(pages, sizeof pages, "|  Page %d of %d", interface->GetPage() + 1, interface->GetNumPages());
    device.SetDisplayText(std::string(1, '\x7F') + " Main menu", display, 0, 0);
    // Cell k starts at k * w + k. Column 2 * w + 1 is the separator before cell 2, so the bar sits
    // there: column 17 at width 8, with the cell starting at 18.
    device.SetDisplayText(pages, display, 0, 2 * w + 1);
    device.SetDisplayText("|   Add ", display, 1, 2 * w + 1);
    device.SetDisplayText(" Remove", display, 1, 3 * w + 3);
    device.SetDisplayText("| Clear ", display, 0, 5 * w + 5);
    device.SetDisplayText("|  All  ", display, 1, 5 * w + 5);
    device.SetDisplayText(" Set As ", display, 0, 6 * w + 6);
    device.SetDisplayText(" Default", display, 1, 6 * w + 6);
    device.SetDisplayText(" Rebuild ", display, 0, 7 * w + 7);
    device.SetDisplayText("   Map   ", display, 1, 7 * w + 7);
}
