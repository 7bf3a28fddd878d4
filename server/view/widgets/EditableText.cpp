/*
 * Opens a native text field over a button and carries the result back as events. BeginEdit loads
 * the field from the caption before showing it; EndEdit, called back by the field, copies the text
 * to the caption and then posts the change ahead of the end-of-edit event.
 */
#include "server/view/widgets/EditableText.h"

#include "server/view/ViewWindow.h"

#include <cstdlib>

EditableText::EditableText(ViewWindow* window, int dataId, int endEditExtra, double x, double y, double w, double h,
                           double fontSize, int beginEditCode, bool needsDoubleClick, Colour colour)
    : PushButton(window, dataId, x, y, w, h, fontSize, 0, 0.005, colour), native(Native::Create()),
      beginEditCode(beginEditCode), endEditExtra(endEditExtra)
{
    // The parameter hides the member of the same name, which PushButton::Mouse reads.
    this->needsDoubleClick = needsDoubleClick;
}

EditableText::~EditableText()
{
    // The editor must not call back into a widget that is going.
    native.reset();
}

bool EditableText::Action(bool)
{
    BeginEdit();
    return true;
}

void EditableText::BeginEdit()
{
    if (window)
        window->ClearDragPayload();
    ProcessEvent({beginEditCode, 0, "", -1});
    native->SetText(GetCaption());
    native->Show(window, this, x + w / 2, y + h / 2);
}

void EditableText::EndEdit()
{
    const std::string text = native->GetText();
    SetCaption(text);
    // atoi reads leading digits only: "12 Strings" gives 12, and text without a leading number
    // gives 0.
    PostEvent({dataId, std::atoi(text.c_str()), text, endEditExtra});
    PostEvent({View::TEXT_EDIT_ENDED, 0, "", dataId});
    if (window)
        window->SetMouseCursor(ViewWindow::CURSOR_NORMAL);
}

void EditableText::OnShow()
{
    // Dismiss runs EndEdit when a field was up, so hiding the widget keeps the typed text.
    if (!visible)
        native->Dismiss();
}
