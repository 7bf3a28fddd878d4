#pragma once
// The platform's text editor of an EditableText: a 100 x 20 point field laid over the
// window under the edited widget, which takes letters, digits and the printable ASCII
// signs from space to slash and colon to at sign, up to 32 characters; when editing ends
// (Return or a change of focus) the owner reads the text back.
//
// Thread contract: the field belongs to the main thread, and is reached there under the
// window's lock. The editor goes with its widget, which the server thread may hide or
// destroy: a Dismiss from there, and the field of an editor destroyed there, are handed
// to the main thread, whose calls reach the editor only while it still exists. A field
// that ends its edit on the main thread does the same.
#include "platform/ui/Controls.h"
#include "server/view/widgets/EditableText.h"

#include <climits>
#include <memory>
#include <string>

class OSXTextEdit;

// The field's formatter.
class entryFormatter {
public:
    void setMaximumLength(int length) { maxLength = length; }
    int maximumLength() const { return maxLength; }
    bool isPartialStringValid(const std::string& proposed) const;

private:
    int maxLength = INT_MAX;
};

// How the main thread reaches an editor that another thread may destroy: its window, whose
// lock the destruction holds, and a handle that expires with the editor.
struct TextEditGuard {
    ViewWindow* window = nullptr;
    std::weak_ptr<const void> alive;
};

// The field laid over the window.
class CocoaTextEdit : public Platform::TextField {
public:
    void attachParent(OSXTextEdit* parent);
    // Once the field has the focus its whole text is selected.
    bool becomeFirstResponder();
    void textDidEndEditing();

private:
    OSXTextEdit* mParent = nullptr;
    TextEditGuard guard;
    entryFormatter format;
};

class OSXTextEdit : public EditableText::Native {
public:
    ~OSXTextEdit() override;

    void SetText(const std::string& text) override { this->text = text; }
    void Show(ViewWindow* window, EditableText* owner, double x, double y) override;
    void Dismiss() override;
    std::string GetText() const override { return text; }
    // Takes the field out of the window.
    void Remove();

    // The field while one is shown (tests act on it as the user); null otherwise.
    CocoaTextEdit* Field() const { return field.get(); }

    TextEditGuard Guard() const { return {window, life}; }
    // Main thread: Dismiss, while the editor exists (under the window's lock).
    static void DismissIfAlive(OSXTextEdit* editor, const TextEditGuard& guard);

private:
    std::unique_ptr<CocoaTextEdit> field;
    std::string text;
    EditableText* owner = nullptr;
    Platform::NativeWindow* nativeWindow = nullptr;
    ViewWindow* window = nullptr;
    const std::shared_ptr<const void> life = std::make_shared<char>(0);
};

// The edited text as the captions hold it: letters with accents become their plain
// letter, any other character outside ASCII a question mark.
std::string ToCaptionASCII(const std::string& text);
