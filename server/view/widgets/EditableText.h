#pragma once
// A caption the user renames in place: a click (or a double click, when it needs one)
// or Return opens the native text editor over it; when editing ends the caption takes
// the new text and two events go to the server thread: {id, the text's leading number,
// the text, end-edit extra} and {257, 0, "", id} (focus back to this widget).
//
// Thread contract: main thread (input and the native editor); the caption may also be
// set on the server thread.
#include "server/view/widgets/PushButton.h"

#include <memory>
#include <string>

class EditableText : public PushButton {
public:
    // The platform's field laid over the window while the user edits.
    class Native {
    public:
        // A new editor; the caller owns it.
        static Native* Create();
        virtual ~Native() = default;
        virtual void SetText(const std::string& text) = 0;
        // x, y: the centre of the edited widget in window units.
        virtual void Show(ViewWindow* window, EditableText* owner, double x, double y) = 0;
        // Ends the edit (the owner's EndEdit runs when a field was up).
        virtual void Dismiss() = 0;
        virtual std::string GetText() const = 0;
    };

    EditableText(ViewWindow* window, int dataId, int endEditExtra, double x, double y, double w, double h,
                 double fontSize, int beginEditCode, bool needsDoubleClick, Colour colour);
    ~EditableText() override;

    bool Action(bool fromMouse) override;
    void BeginEdit();
    // Called by the native editor when the user finishes.
    void EndEdit();
    void OnShow() override;
    Native& GetNative() const { return *native; }

private:
    std::unique_ptr<Native> native;
    const int beginEditCode;
    const int endEditExtra;
};
