/*
 * Measures, shortens and draws one line of text through a single Pango layout that the methods
 * share. Draw gets its text from Fit, which first asks Width whether shortening is needed. Each
 * call changes the layout's text and width, so each method sets both again before relying on them.
 */
#include "platform/ui/GtkLabelLine.h"

#include <algorithm>

namespace Platform {
namespace {

const char kEllipsis[] = "\u2026";

} // namespace

GtkLabelLine::GtkLabelLine(PangoContext* context) : layout(pango_layout_new(context))
{
    PangoFontDescription* font = pango_font_description_from_string("Sans");
    pango_font_description_set_absolute_size(font, 13 * PANGO_SCALE);
    pango_layout_set_font_description(layout.get(), font);
    pango_font_description_free(font);
    pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
}

int GtkLabelLine::Width(const std::string& text) const
{
    // Clears the wrap width a former Fit left, which would otherwise limit the measured width.
    pango_layout_set_width(layout.get(), -1);
    pango_layout_set_text(layout.get(), text.c_str(), -1);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout.get(), &w, &h);
    return w;
}

std::string GtkLabelLine::Fit(const std::string& text, int width) const
{
    if (Width(text) <= width)
        return text;
    // Pango breaks the text where a line may break (between words); the first line is
    // what fits beside the ellipsis. Only a word wider than the whole label is cut.
    const int room = std::max(1, width - Width(kEllipsis));
    pango_layout_set_text(layout.get(), text.c_str(), -1);
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    // With width 100 and an ellipsis of 12, room is 88. The floor of 1 matters because a negative
    // width would turn wrapping off.
    pango_layout_set_width(layout.get(), room * PANGO_SCALE);
    const PangoLayoutLine* first = pango_layout_get_line_readonly(layout.get(), 0);
    // Pango gives the length in bytes, as substr counts.
    std::string line = text.substr(0, first ? std::size_t(first->length) : 0);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
        line.pop_back();
    return line + kEllipsis;
}

void GtkLabelLine::Draw(cairo_t* cr, const std::string& text, double x, double y, int width) const
{
    const std::string shown = Fit(text, width);
    pango_layout_set_width(layout.get(), -1);
    pango_layout_set_text(layout.get(), shown.c_str(), -1);
    // Cairo draws the layout from its top, so the baseline's depth is taken off y.
    cairo_move_to(cr, x, y - double(pango_layout_get_baseline(layout.get())) / PANGO_SCALE);
    pango_cairo_show_layout(cr, layout.get());
}

} // namespace Platform
