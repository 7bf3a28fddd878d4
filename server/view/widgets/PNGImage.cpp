/*
 * Draws PNG pictures, one frame of a strip at a time, and a progress bar. The constructor resolves
 * the path, takes the shared surface from the image cache and works out scale and frame size. If
 * any of that fails, scale stays 0 and Draw skips the picture but still draws the caption.
 * Otherwise the value picks a frame, which is copied to a temporary surface, flipped as asked,
 * then scaled onto the window.
 */
#include "server/view/widgets/PNGImage.h"

#include "common/Folders.h"
#include "midi/FileSystem.h"
#include "server/view/widgets/Drawing.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

// At least one frame is kept, since the frame size is divided by this count; the body uses
// this->frames because the parameter holds the raw number.
PNGImage::PNGImage(ViewWindow* window, double x, double y, double w, double h, const std::string& file,
                   const std::string& caption, int frames, eFrameDirection direction)
    : View(window, -1, x, y, w, h), path(file), text(caption), frames(std::max(1, frames)), direction(direction)
{
    // Only a bare file name is looked up in the resources; a name with a folder is used as it
    // stands.
    if (!file.empty() && GetDirectory(file).empty())
        path = AppendPath(GetHUDResourcesDirectory(), file);
    if (path.empty())
        return;
    image = LoadImage(path);
    // LoadImage gives an error surface rather than null, so the status has to be checked.
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS)
        return;
    const int width = cairo_image_surface_get_width(image);
    const int height = cairo_image_surface_get_height(image);
    if (width <= 0)
        return;
    scale = w / width;
    inverseScale = 1 / scale;
    frameWidth = direction == FRAMES_ACROSS ? width / this->frames : width;
    frameHeight = direction == FRAMES_ACROSS ? height : height / this->frames;
}

int PNGImage::FrameIndex() const
{
    if (frames <= 1)
        return 0;
    const float v = value;
    // In mirror mode the upper half of the range runs back through the frames: 0.8 picks the same
    // frame as 0.2.
    const float shown = mirrorHalf && v > 0.5f ? 1 - v : v;
    // With 5 frames a value of 0.6 gives floor(0.6 x 4 + 0.5) = 2; the clamp covers values outside
    // 0..1.
    return std::clamp(int(std::floor(shown * (frames - 1) + 0.5)), 0, frames - 1);
}

void PNGImage::DrawPicture(cairo_t* cr)
{
    // Integer division leaves 0 here when the strip has more frames than pixels along its
    // direction.
    if (frameWidth <= 0 || frameHeight <= 0)
        return;
    const float v = value;
    const bool mirrored = mirrorHalf && v > 0.5f;
    const int offset = FrameIndex() * (direction == FRAMES_ACROSS ? frameWidth : frameHeight);

    // The new surface starts transparent, so whatever the rectangle below leaves out stays clear.
    cairo_surface_t* frame = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, frameWidth, frameHeight);
    cairo_t* fcr = cairo_create(frame);
    if (flipHorizontal || mirrored) {
        // Together these map x to frameWidth - x; without the translation the flipped frame would
        // fall left of the surface.
        cairo_translate(fcr, frameWidth, 0);
        cairo_scale(fcr, -1, 1);
    }
    if (flipVertical) {
        cairo_translate(fcr, 0, frameHeight);
        cairo_scale(fcr, 1, -1);
    }
    if (direction == FRAMES_ACROSS)
        cairo_set_source_surface(fcr, image, -offset, 0);
    else
        cairo_set_source_surface(fcr, image, 0, -offset);
    if (!mirrorHalf)
        cairo_rectangle(fcr, 0, 0, frameWidth, frameHeight);
    else if (!mirrored)
        cairo_rectangle(fcr, frameWidth / 2.0, 0, frameWidth / 2.0, frameHeight);
    else
        cairo_rectangle(fcr, frameWidth, 0, -frameWidth / 2.0, frameHeight);
    cairo_fill(fcr);
    cairo_destroy(fcr);

    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, frame, 0, 0);
    // Alpha is applied to the finished frame as a whole.
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
    cairo_surface_destroy(frame);
}

void PNGImage::Draw(cairo_t* cr)
{
    if (scale > 0)
        DrawPicture(cr);
    if (text.empty())
        return;
    SetColour(cr, STATIC_TEXT_COLOUR);
    cairo_select_font_face(cr, "Helvetica", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 0.03);
    cairo_move_to(cr, x + 0.31 * w, y + 0.67 * h);
    cairo_show_text(cr, text.c_str());
}

ProgressBar::ProgressBar(ViewWindow* window, int dataId, double x, double y, double w, double h)
    : View(window, dataId, x, y, w, h)
{
}

void ProgressBar::Draw(cairo_t* cr)
{
    SetColour(cr, MID_GREY);
    ShowRoundedRect(cr, x, y, w, h, true, 0.015);
    // Read once, so the test and the width use the same percent even if another thread changes it.
    const int p = percent;
    if (p >= 1) {
        SetColour(cr, DIM_RED);
        // A percent of 99 fills the whole width. Small values are raised to 0.015: with w = 0.495,
        // 1 percent would be only 0.005 wide.
        ShowRoundedRect(cr, x, y, std::max(0.015, p * w / 99), h, true, 0.015);
    }
}
