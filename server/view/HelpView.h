#pragma once
// A page of text under a title: the base of the firmware-update page and the device
// setup pages, and on its own the help page shown when no unit has a page.
//
// Thread contract: see RootView.
#include "server/view/RootView.h"

#include <string>

class IViewDefault;
class StaticMultilineText;
class StaticText;

class HelpView : public RootView {
public:
    // ui may be null; the page then reports no device.
    HelpView(ViewWindow* window, IViewDefault* ui);

    // The page Help shows when no unit has a page to show: what to connect or open for
    // the view to show controls, and where the rest is.
    static HelpView* CreateGettingStarted(ViewWindow* window, bool unitConnected);

    const QuorvelDevice* GetViewingDevice() const override;

    void SetTitle(const std::string& text);
    // Replaces the body text (rebuilt at the next draw).
    void SetBodyText(const std::string& text);
    StaticText* GetTitleText() const { return title; }
    StaticMultilineText* GetBody() const { return body; }

protected:
    void OnSourceGone() override { defaultUI = nullptr; }

    StaticText* title;
    StaticMultilineText* body;
    IViewDefault* defaultUI;
};

// Whether the device is in the open device list; true for null (nothing to lose).
bool DeviceIsListed(const QuorvelDevice* device);
