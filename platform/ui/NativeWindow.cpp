#include "platform/ui/NativeWindow.h"

#include "platform/ui/CairoView.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/Form.h"
#include "platform/ui/WindowNotifications.h"

#include <algorithm>

namespace Platform {

NativeWindow::NativeWindow(Rect content) : content(content), peer(CurrentDesktop().NewWindowPeer(*this)) {}

NativeWindow::~NativeWindow()
{
    if (contentView)
        contentView->SetWindow(nullptr);
    peer.reset();
}

void NativeWindow::Changed()
{
    peer->Update();
}

void NativeWindow::SetTitle(const std::string& title)
{
    title_ = title;
    Changed();
}

void NativeWindow::SetBorderless(bool on)
{
    borderless = on;
    Changed();
}

void NativeWindow::SetAlpha(double a)
{
    alpha = a;
    Changed();
}

void NativeWindow::SetFloating(bool on)
{
    floating = on;
    Changed();
}

void NativeWindow::SetModalFor(NativeWindow* parent)
{
    modalFor = parent;
    peer->SetModalFor(parent ? parent->peer.get() : nullptr);
}

void NativeWindow::SetToolbarVisible(bool shown)
{
    toolbarShown = shown;
    Changed();
}

void NativeWindow::AddSubview(TextField* field)
{
    subviews.push_back(field);
    peer->SubviewsChanged();
}

void NativeWindow::MakeFirstResponder(TextField* field)
{
    firstResponder = field;
    peer->SubviewsChanged();
}

void NativeWindow::SetControls(std::vector<PlacedControl> placed)
{
    controls = std::move(placed);
    peer->SubviewsChanged();
}

void NativeWindow::SetToolbar(Toolbar* bar)
{
    toolbar = bar;
    Changed();
}

void NativeWindow::SubviewChanged()
{
    peer->SubviewsChanged();
}

void NativeWindow::SetForm(std::unique_ptr<FormNode> form)
{
    form_ = std::move(form);
    peer->FormChanged();
}

void NativeWindow::SetContentView(CairoView* view)
{
    if (contentView)
        contentView->SetWindow(nullptr);
    contentView = view;
    if (view)
        view->SetWindow(this);
    Changed();
}

void NativeWindow::ContentDrawn(Rect dirty)
{
    peer->ContentDrawn(dirty);
}

void NativeWindow::CatchUpDrawing()
{
    if (contentView)
        contentView->Display();
}

void NativeWindow::OrderFront()
{
    visible = true;
    CatchUpDrawing();
    peer->SetVisible(true, false);
}

Rect NativeWindow::FrameRectForContentRect(Rect r) const
{
    if (borderless)
        return r;
    const double top = TITLE_BAR_HEIGHT + (toolbarShown ? TOOLBAR_HEIGHT : 0);
    return {r.x, r.y, r.w, r.h + top};
}

void NativeWindow::SetFrame(Rect frame, bool, bool animate)
{
    const double top = TITLE_BAR_HEIGHT + (toolbarShown ? TOOLBAR_HEIGHT : 0);
    content = {frame.x, frame.y, frame.w, frame.h - top};
    if (animate)
        ++animated;
    Changed();
}

void NativeWindow::SetFrameOrigin(double x, double y)
{
    content.x = x;
    content.y = y;
    Changed();
}

void NativeWindow::MovedTo(double x, double y)
{
    content.x = x;
    content.y = y;
}

void NativeWindow::SetFrameTopLeftPoint(double x, double y)
{
    const Rect frame = GetFrame();
    content.x = x;
    content.y = y - frame.h;
    Changed();
}

void NativeWindow::OrderOut()
{
    ResignKey();
    visible = false;
    peer->SetVisible(false, false);
}

void NativeWindow::Center()
{
    const Rect frame = GetFrame();
    content.x = (SCREEN_WIDTH - frame.w) / 2;
    content.y = (SCREEN_HEIGHT - frame.h) / 2;
    Changed();
}

void NativeWindow::Show()
{
    visible = true;
    CatchUpDrawing();
    peer->SetVisible(true, true);
    BecomeKey();
}

void NativeWindow::Close()
{
    if (!visible)
        return;
    // As on the platform, closing in code tells the delegate as the close button does.
    if (delegate)
        delegate->WindowWillClose();
    WindowNotifications::Post(this, WindowNotification::WillClose);
    ResignKey();
    visible = false;
    peer->SetVisible(false, false);
}

void NativeWindow::SetStandardButtonHidden(int button, bool hidden)
{
    if (button < 0 || button >= 32)
        return;
    if (hidden)
        hiddenButtons |= 1u << button;
    else
        hiddenButtons &= ~(1u << button);
}

bool NativeWindow::IsStandardButtonHidden(int button) const
{
    return button >= 0 && button < 32 && (hiddenButtons >> button) & 1u;
}

void NativeWindow::RemoveSubview(TextField* field)
{
    subviews.erase(std::remove(subviews.begin(), subviews.end(), field), subviews.end());
    if (firstResponder == field)
        firstResponder = nullptr;
    peer->SubviewsChanged();
}

void NativeWindow::UserClose()
{
    if (visible && delegate && !delegate->WindowShouldClose())
        return;
    Close();
}

void NativeWindow::BecomeKey()
{
    if (key)
        return;
    key = true;
    if (delegate)
        delegate->WindowDidBecomeKey();
    WindowNotifications::Post(this, WindowNotification::DidBecomeKey);
}

void NativeWindow::Update()
{
    WindowNotifications::Post(this, WindowNotification::DidUpdate);
}

void NativeWindow::ResignKey()
{
    if (!key)
        return;
    key = false;
    if (delegate)
        delegate->WindowDidResignKey();
}

} // namespace Platform
