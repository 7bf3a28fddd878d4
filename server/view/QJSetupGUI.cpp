/*
 * Shows a warning and one button, and leads a click through the update check and a yes/no question
 * to the restore.
 */
#include "server/view/QJSetupGUI.h"

#include "common/MessageBox.h"
#include "server/view/ViewWindow.h"
#include "server/view/widgets/PushButton.h"

#include <string>

QJSetupGUI::QJSetupGUI(ViewWindow* window, QuorvelDevice& device) : DeviceSetupView(window, device)
{
    const std::string indent(19, ' ');
    SetBodyText("\n\n\n" + indent + "To restore your device to default settings, click\n" + indent +
                "the button below and follow the instructions.\n\n" + indent +
                "Please note this will overwrite your Quorvel templates." + std::string(16, '\n'));
    restoreButton = AddChild(
        std::make_unique<ActionButton>(window, SETUP_SAVE, 0.35, 0.38, 0.3, 0.05, 0.02, RESTORE_CAPTION, nullptr));
    restoreButton->SetActive(false);
}

bool QJSetupGUI::UIThreadEvent(const Event& event)
{
    if (event.type != SETUP_SAVE || !restoreButton)
        return false;
    if (RefuseWhileUpdating())
        return true;
    void* parent = window ? window->GetWindow() : nullptr;
    int answer = 0;
    // When RunModal returns false, the handler leaves at once without touching the page's members.
    if (!RunModal([&] { answer = ShowMessageBox(parent, QUESTION, QUESTION_TITLE, kMessageBoxYesNo); }))
        return true;
    // The answer starts at 0, so anything but 1 leaves the device as it is.
    if (answer == 1)
        RestoreFactory();
    return true;
}

void QJSetupGUI::RestoreFactory()
{
    if (restoreButton) {
        RemoveChild(restoreButton);
        // Removal destroys the button; the null makes UIThreadEvent ignore a late click, so it
        // cannot start a second restore.
        restoreButton = nullptr;
    }
    StartRestore(RESTORE_OS);
}
