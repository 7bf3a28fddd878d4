/*
 * Supplies the palette, cairo helpers and image cache that the widgets draw with. The helpers
 * change the source, path or font of the context they are given and do not restore it, so callers
 * set what they need before each drawing step. Images are looked up by path under one lock, and
 * the surfaces handed out remain owned by the cache.
 */
#include "server/view/widgets/Drawing.h"

#include <cairo.h>

#include <cmath>
#include <map>
#include <mutex>

const Colour STATIC_TEXT_COLOUR{0.8, 0.8, 0.8, 1.0};
const Colour EDIT_TEXT_COLOUR{0.1, 0.1, 0.1, 1.0};
const Colour KEYSTROKE_TEXT_COLOUR{169 / 255.0, 133 / 255.0, 8 / 255.0, 1.0};

const Colour HIGHLIGHT_RED{237 / 255.0, 28 / 255.0, 36 / 255.0, 1.0};
// The dim colours are their bright counterparts with each channel times 0.6.
const Colour DIM_RED{0.6 * 237 / 255.0, 0.6 * 28 / 255.0, 0.6 * 36 / 255.0, 1.0};
const Colour GOLD{169 / 255.0, 133 / 255.0, 8 / 255.0, 1.0};
const Colour DIM_GOLD{0.6 * 169 / 255.0, 0.6 * 133 / 255.0, 0.6 * 8 / 255.0, 1.0};
const Colour LIGHT_GREY{0.8, 0.8, 0.8, 1.0};
const Colour MID_GREY{0.3, 0.3, 0.3, 1.0};
const Colour DARK_GREY{0.2, 0.2, 0.2, 0.8};
const Colour HOVER_VEIL{0.3, 0.3, 0.3, 0.5};

void SetColour(cairo_t* cr, const Colour& c)
{
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
}

void ShowRoundedRect(cairo_t* cr, double x, double y, double w, double h, bool fill, double r)
{
    // Drops any path left on the context, which would otherwise be filled or stroked too.
    cairo_new_path(cr);
    if (r <= 0.00001) {
        cairo_rectangle(cr, x, y, w, h);
    } else {
        cairo_move_to(cr, x + r, y);
        cairo_line_to(cr, x + w - r, y);
        // Angles grow clockwise because y points down: -90 degrees is the top of the corner and 0
        // its right side.
        cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
        cairo_line_to(cr, x + w, y + h - r);
        cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
        cairo_line_to(cr, x + r, y + h);
        cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
        cairo_line_to(cr, x, y + r);
        // Ends at (x + r, y), where the path began, so the outline meets without an explicit
        // close.
        cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    }
    if (fill)
        cairo_fill(cr);
    else
        cairo_stroke(cr);
}

void SetMainCol(cairo_t* cr, bool a, bool b)
{
    SetColour(cr, !a ? MID_GREY : b ? LIGHT_GREY : HIGHLIGHT_RED);
}

void SetMainColAlpha(cairo_t* cr, bool a, double alpha)
{
    if (a)
        cairo_set_source_rgba(cr, LIGHT_GREY.r, LIGHT_GREY.g, LIGHT_GREY.b, alpha);
    else
        SetColour(cr, MID_GREY);
}

void SetBGCol(cairo_t* cr, bool a)
{
    const Colour& c = a ? LIGHT_GREY : MID_GREY;
    // Only the channels are taken from the colour; its own alpha is replaced by 0.5.
    cairo_set_source_rgba(cr, c.r, c.g, c.b, 0.5);
}

double GetTextWidthIncludingTrailingSpace(cairo_t* cr, const char* text, double size)
{
    cairo_set_font_size(cr, size);
    cairo_select_font_face(cr, "Helvetica", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text, &extents);
    // The extents' width covers only the inked area and would lose trailing spaces; the advance
    // keeps them.
    return extents.x_advance;
}

char GetDisplaySafeChar(unsigned char c)
{
    return c >= 32 && c <= 126 ? char(c) : ' ';
}

namespace {

// Holds one reference to a decoded image for the rest of the process.
struct cairo_img {
    cairo_img() = default;
    // A copy would release the same surface reference twice.
    cairo_img(const cairo_img&) = delete;
    cairo_img& operator=(const cairo_img&) = delete;
    ~cairo_img()
    {
        if (surface)
            cairo_surface_destroy(surface);
    }
    cairo_surface_t* surface = nullptr;
};

std::mutex g_ImgCacheLock;
std::map<std::string, cairo_img> g_ImgCache;

} // namespace

cairo_surface_t* LoadImage(const std::string& path)
{
    // Held during decoding as well, so two threads asking for one path cannot both decode it;
    // requests for other images wait meanwhile.
    std::lock_guard<std::mutex> hold(g_ImgCacheLock);
    cairo_img& entry = g_ImgCache[path];
    // cairo returns a non-null error surface on failure, so a failed path is not tried again.
    if (!entry.surface)
        entry.surface = cairo_image_surface_create_from_png(path.c_str());
    return entry.surface;
}
