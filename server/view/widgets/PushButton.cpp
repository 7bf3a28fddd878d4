/*
 * Builds clickable buttons on the hover rectangle: a plain base, a picture button, and two that
 * open a native menu. Mouse filters the input and hands accepted clicks to the virtual Action,
 * where each kind differs. Menus run inside Action and the widget may be destroyed before Show
 * returns, so both menu buttons take a weak watch first and test it before using their members.
 * MenuButton also keeps a list of values parallel to the menu's items, so callers deal in values
 * and not positions.
 */
#include "server/view/widgets/PushButton.h"

#include "server/view/widgets/PNGImage.h"
#include "server/view/widgets/PopupMenu.h"
#include "server/view/widgets/StaticText.h"

PushButton::PushButton(ViewWindow* window, int dataId, double x, double y, double w, double h, double fontSize,
                       double captionDy, double radius, Colour colour)
    : MouseoverBGRect(window, dataId, x, y, w, h, radius)
{
    // The label's box ends 0.2 x h left of the button, and right alignment sets the text against
    // that gap.
    label = AddChild(std::make_unique<StaticText>(window, x - w - 0.2 * h, y, w, h, fontSize, StaticText::RIGHT, false,
                                                  true, colour));
    caption = AddChild(std::make_unique<StaticText>(window, x, y + captionDy, w, h, fontSize, StaticText::CENTRE,
                                                    false, true, colour));
}

void PushButton::SetCaption(const std::string& text)
{
    caption->SetText(text);
}

std::string PushButton::GetCaption() const
{
    return caption->GetText();
}

void PushButton::SetLabel(const std::string& text)
{
    label->SetText(text);
}

bool PushButton::Mouse(double, double, bool down, bool dragging, bool doubleClick, bool)
{
    // When a double click is required, a single press is refused here and reported as not handled.
    if (!down || !hover || !IsSelectable() || dragging || (needsDoubleClick && !doubleClick))
        return false;
    return Action(true);
}

void PushButton::SetWidth(double width)
{
    // The caption is centred in its own box, which must follow the button's width; the label keeps
    // its box.
    caption->SetWidth(width);
    MouseoverBGRect::SetWidth(width);
}

ActionButton::ActionButton(ViewWindow* window, int dataId, double x, double y, double w, double h, double fontSize,
                           const std::string& text, const char* image)
    : PushButton(window, dataId, x, y, w, h, fontSize, image ? 0.125 * h : -0.15 * h, 0.02, STATIC_TEXT_COLOUR)
{
    SetCaption(text);
    // Without an image the child gets an empty name and draws nothing, so picture is set either
    // way.
    picture = AddChild(std::make_unique<PNGImage>(window, x + 0.25 * w, y + 0.125 * h, 0.5 * w, 0.5 * h,
                                                  image ? image : "", "", 1, PNGImage::FRAMES_DOWN));
    SetActive(true);
    SetOutline(true);
}

bool ActionButton::Action(bool)
{
    ProcessEvent({dataId, 0, "", -1});
    return true;
}

PopupButton::PopupButton(ViewWindow* window, int dataId, double x, double y, double w, double h, double fontSize,
                         const std::string& text, const char* image)
    : ActionButton(window, dataId, x, y, w, h, fontSize, text, image), menu(PopupMenu::Create())
{
}

PopupButton::~PopupButton() = default;

void PopupButton::AddItem(const std::string& text)
{
    menu->AddItem(text, false);
}

bool PopupButton::Action(bool fromMouse)
{
    const std::weak_ptr<const void> alive = Watch();
    // A mouse press passes -1 as x; otherwise the menu gets the button's horizontal middle.
    const bool chosen = menu->Show(window, fromMouse ? -1 : x + w / 2, y);
    // The page may have been rebuilt while the menu was up.
    if (chosen && !alive.expired())
        ProcessEvent({dataId, menu->GetSelection(), "", -1});
    return true;
}

MenuButton::MenuButton(ViewWindow* window, int dataId, double x, double y, double w, double h)
    : PushButton(window, dataId, x, y, w, h, 0.02, 0, 0.005, STATIC_TEXT_COLOUR), menu(PopupMenu::Create())
{
}

MenuButton::~MenuButton() = default;

void MenuButton::AddItem(const std::string& text, int value)
{
    // Additions are ignored while the menu is up, so the positions it works with do not shift.
    if (busy)
        return;
    // A value of -1 means one more than the previous item. Adding "A" with 5, then an empty text
    // and "B" with -1 each, gives A = 5 and B = 7: the empty text uses up 6 without adding an
    // item.
    if (value != -1)
        nextValue = value;
    if (!text.empty()) {
        menu->AddItem(text, false);
        // Must be pushed together with the menu item, since a menu position is used as the index
        // here.
        itemValues.push_back(nextValue);
    }
    ++nextValue;
}

int MenuButton::FindItem(int value) const
{
    // If two items share a value, the first one is found.
    for (std::size_t i = 0; i < itemValues.size(); ++i)
        if (itemValues[i] == value)
            return int(i);
    return -1;
}

void MenuButton::SetValue(int value)
{
    // An unknown value gives -1, meaning no selection. The index is also kept for Action, which
    // restores it before showing the menu.
    selectedIndex = FindItem(value);
    menu->SetSelection(selectedIndex);
    SetCaption(menu->GetItemText(selectedIndex));
}

int MenuButton::GetValue() const
{
    const int selected = menu->GetSelection();
    // No selection, or a position beyond the known values, reads as -1.
    return selected < 0 || selected >= int(itemValues.size()) ? -1 : itemValues[std::size_t(selected)];
}

int MenuButton::NumItems() const
{
    return int(itemValues.size());
}

bool MenuButton::Action(bool fromMouse)
{
    busy = true;
    menu->SetSelection(selectedIndex);
    const std::weak_ptr<const void> alive = Watch();
    const bool chosen = menu->Show(window, fromMouse ? -1 : x + w / 2, y);
    // The page may have been rebuilt while the menu was up.
    if (alive.expired())
        return true;
    if (chosen) {
        // Show has already moved the menu's selection; passing its value through SetValue brings
        // selectedIndex and the caption into line before the event is posted.
        SetValue(GetValue());
        PostEvent({dataId, GetValue(), "", -1});
    }
    busy = false;
    return true;
}
