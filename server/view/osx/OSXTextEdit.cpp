/*
 * Lays a small native text field over the window to edit a caption and brings the result back as
 * ASCII. Show creates the field, fills it and gives it the focus. The end of the edit and an
 * outside call both lead to Dismiss, which stores the text, tells the owner and removes the field.
 * Work on the field belongs to the main thread, so calls from other threads are posted there, with
 * a guard that tells whether the editor still exists.
 */
#include "server/view/osx/OSXTextEdit.h"

#include "platform/ui/EventLoop.h"
#include "platform/ui/NativeWindow.h"
#include "server/view/ViewWindow.h"

#include <cctype>
#include <optional>

namespace {

constexpr double kFieldWidth = 100, kFieldHeight = 20;
constexpr int kMaxLength = 32;

// The plain letters of U+00C0 to U+00FF; '?' for the signs among them.
constexpr char kLatin1Letters[65] = "AAAAAAACEEEEIIII"
                                    "DNOOOOO?OUUUUYTs"
                                    "aaaaaaaceeeeiiii"
                                    "dnooooo?ouuuuyty";

// Splits UTF-8 text into code points; a stray byte stands for itself.
template <class Fn>
void ForEachCodePoint(const std::string& text, Fn fn)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        // The lead byte gives the number of bytes that follow: 0xC3 gives 1, 0xE2 gives 2.
        std::size_t extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 0;
        // A sequence cut off by the end of the text is not followed, so the loop below never reads
        // past the last byte.
        if (i + extra >= n)
            extra = 0;
        // The mask keeps the lead byte's payload. For C3 A9, 0xC3 & 0x1F is 3, and 3 << 6 with
        // 0x29 added gives 0xE9, which ToCaptionASCII turns into 'e'.
        unsigned cp = extra == 0 ? c : c & (0x3F >> extra);
        for (std::size_t k = 1; k <= extra; ++k)
            cp = (cp << 6) | (s[i + k] & 0x3F);
        fn(cp);
        i += extra + 1;
    }
}

} // namespace

// Each code point yields exactly one character, so the result is never longer than the entry the
// formatter counted.
std::string ToCaptionASCII(const std::string& text)
{
    std::string ascii;
    ForEachCodePoint(text, [&](unsigned cp) {
        if (cp < 0x80)
            ascii += char(cp);
        else if (cp >= 0xC0 && cp <= 0xFF)
            ascii += kLatin1Letters[cp - 0xC0];
        else
            ascii += '?';
    });
    return ascii;
}

bool entryFormatter::isPartialStringValid(const std::string& proposed) const
{
    int length = 0;
    bool valid = true;
    // Length is counted in code points, so an accented letter counts once. Besides letters and
    // digits, ASCII allows space to '/' and ':' to '@'; brackets, underscores and control
    // characters are refused. Empty text passes.
    ForEachCodePoint(proposed, [&](unsigned cp) {
        ++length;
        // Letters outside ASCII count as letters.
        const bool allowed = cp >= 0x80 || std::isalnum(int(cp)) || (cp >= 32 && cp <= 47) || (cp >= 58 && cp <= 64);
        valid = valid && allowed;
    });
    return valid && length <= maxLength;
}

void CocoaTextEdit::attachParent(OSXTextEdit* parent)
{
    mParent = parent;
    // Taken while the parent surely exists; when the edit ends, the guard decides whether mParent
    // may still be used.
    guard = parent ? parent->Guard() : TextEditGuard{};
    SetEditable(true);
    format.setMaximumLength(kMaxLength);
    SetFormatter([this](const std::string& text) { return format.isPartialStringValid(text); });
    SetOnEndEditing([this] { textDidEndEditing(); });
}

bool CocoaTextEdit::becomeFirstResponder()
{
    SetSelectedAll(true);
    return true;
}

void CocoaTextEdit::textDidEndEditing()
{
    OSXTextEdit::DismissIfAlive(mParent, guard);
}

// Removes the field without telling the owner or storing the text, unlike Dismiss.
OSXTextEdit::~OSXTextEdit()
{
    Remove();
}

void OSXTextEdit::DismissIfAlive(OSXTextEdit* editor, const TextEditGuard& guard)
{
    std::optional<ViewWindow::Lock> hold;
    if (guard.window) {
        // Waits a limited time and gives the dismissal up if the lock is not obtained. The editor
        // is checked only afterwards, since it may have gone during the wait.
        hold.emplace(*guard.window, ViewWindow::NOTIFY_LOCK_MS);
        if (!hold->Held())
            return;
    }
    if (editor && !guard.alive.expired())
        editor->Dismiss();
}

void OSXTextEdit::Remove()
{
    // The pointer is moved out below before the window is touched, so a repeated or nested call
    // stops here.
    if (!field)
        return;
    // The field may be ending its edit right now: it goes once that call returned, on
    // the main thread, which also takes it out of the window when this is another one.
    std::shared_ptr<CocoaTextEdit> gone(std::move(field));
    if (!Platform::IsMainThread()) {
        // The window pointer is copied into the task because this editor may be gone when it runs.
        Platform::PostToMainThread([from = nativeWindow, gone] {
            if (from)
                from->RemoveSubview(gone.get());
        });
        return;
    }
    if (nativeWindow)
        nativeWindow->RemoveSubview(gone.get());
    // The empty task exists only to hold a reference to the field until the event loop reaches it.
    Platform::PostToMainThread([gone] {});
}

void OSXTextEdit::Show(ViewWindow* window, EditableText* editOwner, double x, double y)
{
    owner = editOwner;
    this->window = window;
    // Must come before nativeWindow changes, so that an old field is taken out of the window it
    // was added to.
    Remove();
    nativeWindow = window ? static_cast<Platform::NativeWindow*>(window->GetWindow()) : nullptr;
    if (!nativeWindow)
        return;
    const int r = window->GetRenderWidth();
    int wx = 0, wy = 0, W = 0, H = 0;
    window->GetSize(wx, wy, W, H);
    // Centred on x, then kept inside the window. At 790 in a window 800 wide, left is first 740
    // and then 700. The left edge is checked last, so it wins when the window is narrower than the
    // field.
    double left = int(x * r) - kFieldWidth / 2;
    double top = int(y * r) + 10;
    if (left + kFieldWidth > W)
        left = W - kFieldWidth;
    if (left < 0)
        left = 0;
    if (top < 0)
        top = 0;
    const double contentHeight = nativeWindow->GetContentRect().h;
    field = std::make_unique<CocoaTextEdit>();
    // The vertical position is turned round: a content height of 600 and a top of 110 give 490.
    field->SetFrame({left, contentHeight - top, kFieldWidth, kFieldHeight});
    field->attachParent(this);
    field->SetStringValue(text);
    nativeWindow->AddSubview(field.get());
    nativeWindow->MakeFirstResponder(field.get());
    field->becomeFirstResponder();
}

void OSXTextEdit::Dismiss()
{
    if (!Platform::IsMainThread()) {
        // A widget hidden on the server thread: the field's edit ends on the main thread.
        Platform::PostToMainThread([editor = this, guard = Guard()] { DismissIfAlive(editor, guard); });
        return;
    }
    if (field) {
        // The text is stored before EndEdit so that it is there to be read, and owner is cleared
        // first so that a nested Dismiss does not report the end twice.
        text = ToCaptionASCII(field->GetStringValue());
        EditableText* editing = owner;
        owner = nullptr;
        if (editing)
            editing->EndEdit();
        Remove();
    }
    owner = nullptr;
}

EditableText::Native* EditableText::Native::Create()
{
    return new OSXTextEdit();
}
