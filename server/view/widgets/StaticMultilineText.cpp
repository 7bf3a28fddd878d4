/*
 * Turns a marked-up string into child widgets and makes the link parts clickable. SetText only
 * stores the string and clears built; the next Draw runs Build, which replaces the children, and
 * Render shows them in the same pass because it draws a view before visiting its children. The
 * string and the flag are shared by the setting and the drawing thread, so they change under the
 * window's lock.
 */
#include "server/view/widgets/StaticMultilineText.h"

#include "server/view/ViewWindow.h"
#include "server/view/widgets/Drawing.h"
#include "server/view/widgets/StaticText.h"

StaticMultilineText::StaticMultilineText(ViewWindow* window, double x, double y, double w, double h, double fontSize)
    : View(window, -1, x, y, w, h), fontSize(fontSize)
{
}

void StaticMultilineText::SetText(const std::string& newText)
{
    {
        // The main thread builds the children from the text under the same lock.
        std::unique_ptr<ViewWindow::Lock> hold;
        if (window)
            hold = std::make_unique<ViewWindow::Lock>(*window, ViewWindow::UNTIL_HELD);
        text = newText;
        built = false;
    }
    RequestRedraw();
}

void StaticMultilineText::Draw(cairo_t* cr)
{
    if (built)
        return;
    Build(cr);
    built = true;
}

void StaticMultilineText::AddSegment(const std::string& segment, double xOffset, double yOffset, double width,
                                     bool link)
{
    std::unique_ptr<View> child;
    if (link) {
        auto hyperlink = std::make_unique<Hyperlink>(window, x + xOffset, y + yOffset, width, fontSize, fontSize);
        // Marked dirty first, so that the redraw SetText asks for is folded away: the child is
        // made inside a draw and is rendered in that same pass.
        hyperlink->MarkDirty();
        hyperlink->SetText(segment);
        child = std::move(hyperlink);
    } else {
        auto plain = std::make_unique<StaticText>(window, x + xOffset, y + yOffset, width, fontSize, fontSize,
                                                  StaticText::LEFT, false, false, STATIC_TEXT_COLOUR);
        plain->MarkDirty();
        plain->SetText(segment);
        child = std::move(plain);
    }
    AddChild(std::move(child));
}

void StaticMultilineText::Build(cairo_t* cr)
{
    ClearChildren();
    // A segment of any length is kept whole: nothing is cut.
    std::string segment;
    int line = 0;
    double xOffset = 0;
    const auto advance = [&] { return GetTextWidthIncludingTrailingSpace(cr, segment.c_str(), fontSize); };
    // Runs one step past the end, where '\0' ends the last line just as a newline would.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const char c = i < text.size() ? text[i] : '\0';
        const double yOffset = line * fontSize;
        if (c == '\n' || c == '\0') {
            AddSegment(segment, xOffset, yOffset, w, false);
            segment.clear();
            xOffset = 0;
            ++line;
        } else if (c == '<' || c == '>') {
            const double width = advance();
            // The closing character decides the kind: "See <docs> now" gives plain "See " at
            // offset 0, the link "docs" after its measured width, and plain " now" after both.
            AddSegment(segment, xOffset, yOffset, width, c == '>');
            xOffset += width;
            segment.clear();
        } else {
            segment += c;
        }
    }
}

Hyperlink::Hyperlink(ViewWindow* window, double x, double y, double w, double h, double fontSize)
    : MouseoverBGRect(window, -1, x, y, w, h, 0.005)
{
    label = AddChild(std::make_unique<StaticText>(window, x, y, w, h, fontSize, StaticText::LEFT, true, false,
                                                  STATIC_TEXT_COLOUR));
}

void Hyperlink::SetText(const std::string& text)
{
    label->SetText(text);
}

std::string Hyperlink::GetText() const
{
    return label->GetText();
}

bool Hyperlink::Mouse(double, double, bool down, bool dragging, bool, bool)
{
    // HandleMouse updates hover before it calls Mouse, so the flag already reflects this event's
    // position.
    if (!down || !hover || dragging)
        return false;
    if (window)
        window->OnHyperlink(label->GetText());
    return true;
}
