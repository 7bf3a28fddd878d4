/*
 * Shows a floating notification with a title, two lines of text and a clickable link.
 * NotificationController loads the panel and link field from the "hud" nib, keeps the event that
 * belongs to the link, prepares the link text and passes the rest to NotificationPanel. The panel
 * brings itself to the front and hides again when its timer ends; a duration of 0 or less leaves
 * it up. A click on the link fires the field's own action first and then
 * QuorvelDelegate::fireAction.
 */
#include "Preferences/NotificationController.h"

#include "Preferences/QuorvelDelegate.h"
#include "server/app/QuorvelAppImpl.h"

AttributedString AttributedString::hyperlinkFromString(const std::string& text, const std::string& link)
{
    AttributedString s;
    s.text = text;
    s.link = link;
    for (double& c : s.foreground)
        c = 1;
    s.underlineStyle = 1;
    s.alignment = 1;
    return s;
}

void NSTextFieldClickable::mouseDown()
{
    // The click goes no further: no text is selected, no link opened by the platform.
    Fire();
    QuorvelAppImpl::Get()->SetCurrentEditValue(View::NO_COMMAND, 0);
    QuorvelDelegate::fireAction();
}

// The panel ----------------------------------------------------------------------------------

NotificationPanel::NotificationPanel() : Platform::NativeWindow({0, 0, WIDTH, HEIGHT})
{
    SetBorderless(true);
}

NotificationPanel::~NotificationPanel()
{
    // A pending timer's callback captures this panel, so it must not outlive it.
    Platform::InvalidateMainTimer(timer);
}

void NotificationPanel::awakeFromNib()
{
    SetAlpha(0.85);
    SetFloating(true);
    SetAcceptsMouseMovedEvents(true);
    closeButton.SetAction([this] { onButtonClose(); });
}

void NotificationPanel::displayNotification(int duration, int n, const std::string& title,
                                            const std::string& line1, const std::string& line2)
{
    count = n;
    mDuration = duration;
    ntitle.SetStringValue(title);
    label1.SetStringValue(line1);
    label2.SetStringValue(line2);
    OrderFront();
    setTimer();
}

void NotificationPanel::setTimer()
{
    if (mDuration <= 0) {
        // A sticky notification stays: an earlier notification's timer must not hide it.
        Platform::InvalidateMainTimer(timer);
        timer = 0;
        displaying = false;
        return;
    }
    // Without this, an older timer would cut the new notification short: one set to 5 with 3
    // already elapsed would hide it after 2.
    Platform::InvalidateMainTimer(timer);
    timer = Platform::ScheduleMainTimer(mDuration, [this] {
        timer = 0;
        onClose();
    });
    displaying = true;
}

void NotificationPanel::onClose()
{
    // When the timer itself led here, its callback has already reset the id to 0; on a call before
    // that, this cancels the one still pending.
    Platform::InvalidateMainTimer(timer);
    timer = 0;
    displaying = false;
    OrderOut();
}

// The controller -----------------------------------------------------------------------------

std::unique_ptr<NotificationController> NotificationController::Create()
{
    std::unique_ptr<NotificationController> controller(new NotificationController);
    // Both outlets are required because displayNotification uses them unchecked. On failure the
    // half-built controller is destroyed and the caller gets null.
    if (!Platform::LoadNib("hud", *controller) || !controller->notif || !controller->hyperlink)
        return nullptr;
    return controller;
}

void NotificationController::displayNotification(int duration, int, const std::string& title,
                                                 const std::string& line1, const std::string& line2,
                                                 const std::string& linkText, const View::Event& action)
{
    count = 0;
    linkEvent = action;
    hyperlink->SetAllowsEditingTextAttributes(true);
    hyperlink->SetSelectable(true);
    setHyperlinkWithTextField(*hyperlink, linkText, "action");
    notif->displayNotification(duration, count, title, line1, line2);
}

void NotificationController::setHyperlinkWithTextField(NSTextFieldClickable& field, const std::string& text,
                                                       const std::string& link)
{
    field.SetAttributedStringValue(AttributedString::hyperlinkFromString(text, link));
    field.SetStringValue(text);
}
