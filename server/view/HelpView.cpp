/*
 * Lays out a page with a title and a body text, either for a derived page to fill or as the
 * getting-started page. Building it turns off the window's toolbar and edit panel. The device it
 * reports comes from the interface given at construction, until OnSourceGone forgets that
 * interface. DeviceIsListed stands apart and lets callers check a device pointer against the open
 * devices.
 */
#include "server/view/HelpView.h"

#include "server/devices/DeviceList.h"
#include "server/interfaces/IViewDefault.h"
#include "server/view/ViewWindow.h"
#include "server/view/widgets/StaticMultilineText.h"
#include "server/view/widgets/StaticText.h"

#include <algorithm>

bool DeviceIsListed(const QuorvelDevice* device)
{
    if (!device)
        return true;
    const std::vector<QuorvelDevice*> devices = DeviceList::GetDevices();
    // Only addresses are compared and the device is not read, so the question can be asked of a
    // pointer whose device may have gone.
    return std::find(devices.begin(), devices.end(), device) != devices.end();
}

HelpView::HelpView(ViewWindow* window, IViewDefault* ui) : RootView(window), defaultUI(ui)
{
    title = AddChild(std::make_unique<StaticText>(window, 0.2, 0.02, 0.6, 0.03, 0.03, StaticText::CENTRE, false, true,
                                                  STATIC_TEXT_COLOUR));
    body = AddChild(std::make_unique<StaticMultilineText>(window, 0.19, 0.14, 0.8, 0.4, 0.02));
    body->SetText("\n");
    // The toolbar and edit panel belong to the window, so they stay off until something else turns
    // them on again.
    if (window) {
        window->ShowToolbar(false);
        window->EnableEditPanel(false);
    }
}

HelpView* HelpView::CreateGettingStarted(ViewWindow* window, bool unitConnected)
{
    // The caller receives a raw pointer and with it the ownership. Without an interface the page
    // reports no device.
    auto* page = new HelpView(window, nullptr);
    page->SetTitle("Quorvel Help");
    const std::string first = unitConnected ? "No plug-in is open for the connected controller.\n"
                                              "\n"
                                              "Open a plug-in in your host: the view then shows its controls,\n"
                                              "and the controller's view button shows and hides it.\n"
                                            : "No controller is connected.\n"
                                              "\n"
                                              "Connect a supported controller over USB, or a phone with the\n"
                                              "Quorvel app. The view then shows the controls of the plug-in in\n"
                                              "focus; the controller's view button shows and hides it.\n";
    // Both openings end in a line break, so this extra one makes the blank line before the shared
    // text.
    page->SetBodyText(first + "\n"
                              "The preferences' Hardware page lists the connected units, and\n"
                              "the Software page installs the plug-in wrappers for your hosts.\n"
                              "\n"
                              "More: man quorvel-server");
    return page;
}

const QuorvelDevice* HelpView::GetViewingDevice() const
{
    return defaultUI ? defaultUI->GetViewingDevice() : nullptr;
}

void HelpView::SetTitle(const std::string& text)
{
    title->SetText(text);
}

void HelpView::SetBodyText(const std::string& text)
{
    body->SetText(text);
}
