/*
 * Draws one line of text, keeping the stored string apart from the string shown. SetText and
 * SetWidth clear built; the next Draw then lets BuildRenderText format and shorten the text, and
 * measures its offset anew. The stored text and the colour each have their own lock, since either
 * may be set while another thread draws.
 */
#include "server/view/widgets/StaticText.h"

#include "midi/DisplayText.h"
#include "midi/ProcessLocks.h"
#include "midi/StringAbbreviator.h"

#include <cairo.h>

StaticText::StaticText(ViewWindow* window, double x, double y, double w, double h, double fontSize, Align align,
                       bool highlight, bool abbreviate, Colour colour)
    : View(window, -1, x, y, w, h), fontSize(fontSize), align(align), highlight(highlight), abbreviate(abbreviate),
      lock(Process::CreateICriticalSection()), colour(colour)
{
}

StaticText::~StaticText() = default;

void StaticText::SetText(const std::string& s)
{
    {
        Process::CriticalSectionHolder hold(*lock, LOCK_MS);
        if (hold.Held()) {
            std::string safe;
            safe.reserve(s.size());
            for (const char c : s)
                safe += GetDisplaySafeChar(static_cast<unsigned char>(c));
            // Compared after conversion, so input that differs only in characters shown alike
            // causes no redraw.
            if (safe == text)
                return;
            text = std::move(safe);
        }
    }
    built = false;
    RequestRedraw();
}

std::string StaticText::GetText() const
{
    Process::CriticalSectionHolder hold(*lock, LOCK_MS);
    return hold.Held() ? text : std::string();
}

void StaticText::SetHighlight(bool on)
{
    if (highlight.exchange(on) != on)
        RequestRedraw();
}

void StaticText::SetTextColour(const Colour& c)
{
    std::lock_guard<std::mutex> hold(colourLock);
    colour = c;
}

Colour StaticText::GetTextColour() const
{
    std::lock_guard<std::mutex> hold(colourLock);
    return colour;
}

std::string StaticText::GetRenderText() const
{
    return renderText;
}

void StaticText::SetWidth(double width)
{
    View::SetWidth(width);
    built = false;
}

void StaticText::BuildRenderText(cairo_t* cr)
{
    const std::string s = FriendlyFloat(GetText());
    renderText = s;
    if (abbreviate && s.size() > 3) {
        const StringAbbreviator& abbreviator = StringAbbreviator::Get();
        // Tries the full length first and then one less each time, so a text of 10 has up to seven
        // tries. When none fits, the result for 4 stays.
        for (int n = int(s.size()); n >= 4; --n) {
            renderText = abbreviator.Abbreviate(s, n);
            if (GetTextWidthIncludingTrailingSpace(cr, renderText.c_str(), fontSize) < w - 0.004)
                break;
        }
    }
    offsetKnown = false;
}

void StaticText::Draw(cairo_t* cr)
{
    // The flag is set before the build, so a SetText arriving meanwhile clears it again and the
    // next draw picks up the new text.
    if (!built.exchange(true))
        BuildRenderText(cr);
    if (renderText.empty())
        return;
    cairo_set_font_size(cr, fontSize);
    const Colour c = highlight ? HIGHLIGHT_RED : GetTextColour();
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
    cairo_select_font_face(cr, "Helvetica", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    if (!offsetKnown) {
        cairo_text_extents_t extents;
        cairo_text_extents(cr, renderText.c_str(), &extents);
        // Needs the font size and face set above. With w 0.2 and a text 0.08 wide, CENTRE gives
        // 0.06 and RIGHT 0.12.
        xOffset = align == CENTRE ? (w - extents.width) / 2 : align == RIGHT ? w - extents.width : 0;
        offsetKnown = true;
    }
    cairo_move_to(cr, x + xOffset, y + 0.75 * h);
    cairo_show_text(cr, renderText.c_str());
}
