#pragma once
// The colours and drawing helpers that every widget shares, and the process-wide cache
// of PNG images. Sizes are in window units (see View).
//
// Thread contract: the helpers draw on the caller's context. LoadImage may be called
// from any thread (pages are built on the server thread while the main thread draws);
// the cache keeps its own lock.
#include <string>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

struct Colour {
    double r, g, b, a;
};

extern const Colour STATIC_TEXT_COLOUR;
extern const Colour EDIT_TEXT_COLOUR;
extern const Colour KEYSTROKE_TEXT_COLOUR;

// The fixed colours of the drawing code.
extern const Colour HIGHLIGHT_RED;  // emphasised backgrounds, highlighted text, links
extern const Colour DIM_RED;        // active backgrounds, progress fill
extern const Colour GOLD;           // secondary highlight
extern const Colour DIM_GOLD;       // a keystroke control that is not selected
extern const Colour LIGHT_GREY;     // outlines, the focus ring
extern const Colour MID_GREY;       // progress track, inactive marks
extern const Colour DARK_GREY;      // inactive backgrounds
extern const Colour HOVER_VEIL;     // laid over a hovered widget

void SetColour(cairo_t* cr, const Colour& colour);

// A rounded rectangle (a plain one for a radius of 0.00001 or less), filled or stroked
// with the current source and line width.
void ShowRoundedRect(cairo_t* cr, double x, double y, double w, double h, bool fill, double radius);
// Mid grey without a; light grey with a and b; highlight red with a and not b.
void SetMainCol(cairo_t* cr, bool a, bool b);
// Light grey at that alpha with a; opaque mid grey without.
void SetMainColAlpha(cairo_t* cr, bool a, double alpha);
// Light grey (a) or mid grey, at alpha 0.5.
void SetBGCol(cairo_t* cr, bool a);
// The toy font "Helvetica" at that size; the text's advance, trailing spaces counted.
double GetTextWidthIncludingTrailingSpace(cairo_t* cr, const char* text, double size);
// c when printable ASCII (32..126), else a space.
char GetDisplaySafeChar(unsigned char c);

// The image at path, decoded once per process; a missing or unreadable file gives an
// error surface (width 0), which is cached too. The cache keeps the surface for the
// rest of the process: callers never release it.
cairo_surface_t* LoadImage(const std::string& path);
