// Draws the pictures of the on-screen view and the device classes (ViewImageList.h), of
// the setup guides (GuidePictureList.h) and of the firmware update (UpdatePictureList.h)
// into a folder, at build time: our own simple drawings, one PNG file each.
#include "resources/GuidePictureList.h"
#include "resources/UpdatePictureList.h"
#include "resources/ViewImageList.h"

#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// Builds the pictures by walking three lists in main and passing each entry to the Draw overload
// for its type. Draw makes a cairo surface of the right size, lets Frame, Window or Unit paint on
// it, and hands it to Save, which writes the PNG and frees the surface. The painters leave sizes
// and files to Draw and Save and work in pixels from the top left corner. Shapes and colours are
// fixed in code or derived from the entry, so the same lists give the same drawings. The first
// picture that can't be written ends the run.
void RoundedRect(cairo_t* c, double x, double y, double w, double h, double r)
{
    // Without a new sub-path, cairo would join the current point to the first arc with a line. The
    // straight sides need no calls, because each arc is joined to the end of the one before it.
    cairo_new_sub_path(c);
    cairo_arc(c, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(c, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(c, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(c, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(c);
}

// A colour of the picture's own, from its name.
void Tint(cairo_t* c, const std::string& name, double light)
{
    // A simple hash of the name; unsigned arithmetic wraps on overflow, and the cast keeps the
    // result the same whether char is signed or not.
    unsigned h = 0;
    for (char ch : name)
        h = h * 31 + static_cast<unsigned char>(ch);
    // The three lowest base-7 digits of the hash pick red, green and blue, each from 0.3 to 0.9
    // before the light factor. A hash of 100 has the digits 2, 0 and 2, which give 0.5, 0.3 and
    // 0.5.
    cairo_set_source_rgb(c, light * (0.3 + (h % 7) / 10.0), light * (0.3 + (h / 7 % 7) / 10.0),
                         light * (0.3 + (h / 49 % 7) / 10.0));
}

// Paints one frame as if it were a whole picture at the origin; Draw has already moved and clipped
// the drawing area to the frame's place in the strip.
void Frame(cairo_t* c, const ViewImage& image, int frame)
{
    const double w = image.width, h = image.height;
    // The view picks a strip's frame from 1 - the control's value: the first frame shows
    // the full value (t = 1), the last none.
    const double t = image.frames > 1 ? 1 - double(frame) / (image.frames - 1) : 0;
    // A picture with a single frame is never drawn as on.
    const bool on = image.frames > 1 && frame == 0;
    const std::string name = image.name;
    // Selected and keystroke variants are told apart only by these lower-case words in the file
    // name, so renaming a picture can change how it looks.
    const bool selected = name.find("selected") != std::string::npos;
    const bool keystroke = name.find("keystroke") != std::string::npos;
    switch (image.kind) {
    case ViewImage::ICON:
    case ViewImage::PICTURE:
        Tint(c, name, 1);
        RoundedRect(c, 1, 1, w - 2, h - 2, h / 8);
        cairo_fill(c);
        cairo_set_source_rgb(c, 0.95, 0.95, 0.95);
        // The eight bars gather in one path and are filled together below; the last one ends at
        // 0.87 of the width.
        for (int i = 0; i < 8; ++i) {
            cairo_rectangle(c, w * (0.1 + i * 0.1), h * 0.6, w * 0.07, h * 0.25);
        }
        cairo_fill(c);
        break;
    case ViewImage::BACKGROUND: {
        cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, h);
        cairo_pattern_add_color_stop_rgb(p, 0, 0.22, 0.22, 0.25);
        cairo_pattern_add_color_stop_rgb(p, 1, 0.08, 0.08, 0.1);
        cairo_set_source(c, p);
        // Paint covers the whole clip area, which is this frame alone, so other frames of a strip
        // stay untouched.
        cairo_paint(c);
        // The context keeps its own reference to the pattern; this drops ours.
        cairo_pattern_destroy(p);
        break;
    }
    case ViewImage::KNOB:
    case ViewImage::KNOB_VALUE: {
        const double r = w / 2 - 3;
        if (image.kind == ViewImage::KNOB) {
            cairo_set_source_rgb(c, selected ? 0.9 : 0.3, keystroke ? 0.6 : 0.3, 0.3);
            cairo_arc(c, w / 2, h / 2, r, 0, 2 * M_PI);
            cairo_fill(c);
        } else {
            cairo_set_line_width(c, 3);
            cairo_set_source_rgb(c, selected ? 1 : 0.2, selected ? 0.6 : 0.8, 0.2);
            // Angles run clockwise because y points down. The arc starts at the lower left and
            // covers at most three quarters of a circle: t = 0.5 ends at the top, t = 1 at the
            // lower right. The added 0.001 keeps a sliver of arc at t = 0.
            cairo_arc(c, w / 2, h / 2, r, 0.75 * M_PI, 0.75 * M_PI + t * 1.5 * M_PI + 0.001);
            cairo_stroke(c);
        }
        break;
    }
    case ViewImage::FADER:
    case ViewImage::FADER_VALUE: {
        if (image.kind == ViewImage::FADER) {
            cairo_set_source_rgb(c, 0.3, 0.3, 0.3);
            cairo_rectangle(c, w / 2 - 2, 2, 4, h - 4);
            cairo_fill(c);
        } else {
            // The inverted strips too: an inverted fader's frame follows its stored
            // (flipped) value, the position of the physical fader.
            cairo_set_source_rgb(c, selected ? 1 : 0.2, selected ? 0.6 : 0.8, 0.2);
            // The bar grows upwards from the bottom. With h = 104 and t = 0.25 it starts at y = 77
            // and is 25 high, ending at 102, two pixels above the edge.
            cairo_rectangle(c, w / 2 - 3, (h - 4) * (1 - t) + 2, 6, (h - 4) * t);
            cairo_fill(c);
        }
        break;
    }
    case ViewImage::BUTTON:
        // Selection changes only the green of a lit button; an unlit one looks the same either
        // way.
        cairo_set_source_rgb(c, on ? 0.2 : 0.35, on ? (selected ? 0.9 : 0.7) : 0.35, on ? 0.3 : 0.35);
        RoundedRect(c, 1, 1, w - 2, h - 2, 4);
        cairo_fill(c);
        if (keystroke) {
            cairo_set_source_rgb(c, 1, 0.8, 0.2);
            cairo_set_line_width(c, 2);
            RoundedRect(c, 2, 2, w - 4, h - 4, 4);
            cairo_stroke(c);
        }
        break;
    case ViewImage::BADGE:
        cairo_set_source_rgb(c, 0.1, 0.4, 0.9);
        cairo_arc(c, w / 2, h / 2, w / 2 - 1, 0, 2 * M_PI);
        cairo_fill(c);
        break;
    case ViewImage::STEP:
        // The darker tint leaves the white outline below easy to see.
        Tint(c, name, 0.8);
        RoundedRect(c, 1, 1, w - 2, h - 2, 8);
        cairo_fill(c);
        cairo_set_source_rgb(c, 1, 1, 1);
        cairo_set_line_width(c, 2);
        RoundedRect(c, w * 0.2, h * 0.25, w * 0.6, h * 0.5, 6);
        cairo_stroke(c);
        break;
    case ViewImage::ARROW: {
        // Green and whole when connected; red with a gap when not.
        const bool broken = name.find("Broken") != std::string::npos;
        cairo_set_source_rgb(c, broken ? 0.85 : 0.2, broken ? 0.2 : 0.75, 0.2);
        cairo_set_line_width(c, h / 6);
        cairo_move_to(c, w * 0.05, h / 2);
        // The whole shaft runs from 0.05 to 0.8 of the width; the broken one stops at 0.4 and
        // resumes at 0.55. Both meet the head at 0.8.
        cairo_line_to(c, broken ? w * 0.4 : w * 0.8, h / 2);
        if (broken) {
            cairo_move_to(c, w * 0.55, h / 2);
            cairo_line_to(c, w * 0.8, h / 2);
        }
        cairo_stroke(c);
        cairo_move_to(c, w * 0.8, h * 0.15);
        cairo_line_to(c, w * 0.97, h / 2);
        cairo_line_to(c, w * 0.8, h * 0.85);
        cairo_close_path(c);
        cairo_fill(c);
        break;
    }
    case ViewImage::PROGRESS: {
        // Five dots, those up to the step in the name filled.
        const int step = name[name.find('_') + 1] - '0';
        for (int i = 0; i < 5; ++i) {
            cairo_arc(c, w * (0.1 + i * 0.2), h / 2, h / 2 - 2, 0, 2 * M_PI);
            if (i < step)
                cairo_set_source_rgb(c, 0.2, 0.5, 0.9);
            else
                cairo_set_source_rgb(c, 0.75, 0.75, 0.75);
            // Each dot is filled on its own because the colour may change from one to the next;
            // the colour counts at the fill, so it can be set after the arc.
            cairo_fill(c);
        }
        break;
    }
    }
}

// The window of a guide picture: a title bar, then its rows, the marked one in blue.
void Window(cairo_t* c, const GuidePicture& picture, double w, double h)
{
    // Draw computes the picture's height from the same 30 and 26, so these must change together
    // with it.
    constexpr double kTitle = 30, kRow = 26;
    cairo_set_source_rgb(c, 0.97, 0.97, 0.97);
    cairo_paint(c);
    cairo_set_source_rgb(c, 0.2, 0.2, 0.22);
    cairo_rectangle(c, 0, 0, w, kTitle);
    cairo_fill(c);
    cairo_select_font_face(c, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(c, 13);
    cairo_set_source_rgb(c, 1, 1, 1);
    cairo_move_to(c, 12, 20);
    cairo_show_text(c, picture.title);
    cairo_select_font_face(c, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    for (std::size_t i = 0; i < picture.rows.size(); ++i) {
        // Rows start 8 pixels below the title bar. Row 2 begins at 30 + 8 + 52 = 90, and its text
        // stands on a baseline at 107.
        const double y = kTitle + 8 + double(i) * kRow;
        // An index outside the rows simply leaves none of them highlighted.
        const bool marked = int(i) == picture.marked;
        if (marked) {
            cairo_set_source_rgb(c, 0.25, 0.45, 0.85);
            cairo_rectangle(c, 6, y, w - 12, kRow - 2);
            cairo_fill(c);
        }
        cairo_set_source_rgb(c, marked ? 1 : 0.1, marked ? 1 : 0.1, marked ? 1 : 0.1);
        cairo_move_to(c, 16, y + 17);
        cairo_show_text(c, picture.rows[i]);
    }
    cairo_set_source_rgb(c, 0.6, 0.6, 0.6);
    cairo_set_line_width(c, 1);
    // The half-pixel offset puts the one-pixel line on pixel centres, so it stays sharp instead of
    // spreading over two pixels. It comes last so that the title bar doesn't cover it.
    cairo_rectangle(c, 0.5, 0.5, w - 1, h - 1);
    cairo_stroke(c);
}

// Centres the text by its advance width: a text 30 wide round x = 100 starts at 85. The size is
// set before measuring because the extents depend on it. Font face and colour are the caller's to
// set.
void Label(cairo_t* c, const char* text, double centreX, double baseline, double size)
{
    cairo_text_extents_t extents;
    cairo_set_font_size(c, size);
    cairo_text_extents(c, text, &extents);
    cairo_move_to(c, centreX - extents.x_advance / 2, baseline);
    cairo_show_text(c, text);
}

// Takes its place from UnitPartRect, as the red ring does, so a button and its ring can't drift
// apart. For GLOBAL the caption is centred at x = 40 on a baseline at 103.
void UnitButton(cairo_t* c, UpdatePicture::Part part, const char* caption)
{
    const UnitRect r = UnitPartRect(part);
    cairo_set_source_rgb(c, 0.55, 0.55, 0.58);
    RoundedRect(c, r.x, r.y, r.w, r.h, 3);
    cairo_fill(c);
    cairo_set_source_rgb(c, 0.05, 0.05, 0.05);
    Label(c, caption, r.x + r.w / 2, r.y + r.h / 2 + 3, 8);
}

// The unit: body, display with its two lines, the buttons, the power switch with its
// lamp and a row of keys; then the red ring round the part to press.
void Unit(cairo_t* c, const UpdatePicture& picture)
{
    const double w = UPDATE_PICTURE_WIDTH, h = UPDATE_PICTURE_HEIGHT;
    cairo_set_source_rgb(c, 1, 1, 1);
    cairo_paint(c);
    cairo_set_source_rgb(c, 0.2, 0.2, 0.22);
    RoundedRect(c, 4, 12, w - 8, h - 16, 8);
    cairo_fill(c);

    const UnitRect display = UnitPartRect(UpdatePicture::DISPLAY);
    if (picture.on)
        cairo_set_source_rgb(c, 0.62, 0.78, 0.45);
    else
        cairo_set_source_rgb(c, 0.12, 0.14, 0.1);
    cairo_rectangle(c, display.x, display.y, display.w, display.h);
    cairo_fill(c);
    // Set whether or not the unit is on, because the button captions below use this face too.
    cairo_select_font_face(c, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    if (picture.on) {
        cairo_set_source_rgb(c, 0.08, 0.12, 0.05);
        Label(c, picture.line1, display.x + display.w / 2, display.y + 15, 9);
        // The second line's texts stand above the buttons they belong to.
        for (std::size_t i = 0; i < picture.line2.size() && i < 4; ++i) {
            // The text's index picks the button: text 1 goes with SOFT_2, at x = 74 and 42 wide,
            // so it is centred at 95. The loop stops at four because the parts after SOFT_4 are
            // not soft buttons.
            const UnitRect b = UnitPartRect(UpdatePicture::Part(UpdatePicture::SOFT_1 + int(i)));
            Label(c, picture.line2[i], b.x + b.w / 2, display.y + 32, 8);
        }
    }
    for (int i = 0; i < 4; ++i)
        UnitButton(c, UpdatePicture::Part(UpdatePicture::SOFT_1 + i), "");
    UnitButton(c, UpdatePicture::GLOBAL, "global");
    UnitButton(c, UpdatePicture::PAGE_UP, "^");
    UnitButton(c, UpdatePicture::PAGE_DOWN, "v");
    UnitButton(c, UpdatePicture::POWER, "power");
    const UnitRect power = UnitPartRect(UpdatePicture::POWER);
    cairo_set_source_rgb(c, picture.on ? 0.1 : 0.3, picture.on ? 0.9 : 0.3, picture.on ? 0.2 : 0.3);
    cairo_arc(c, power.x + power.w + 6, power.y + power.h / 2, 3, 0, 2 * M_PI);
    cairo_fill(c);

    constexpr int kKeys = 16;
    // The keys share the width between margins of 14 pixels: (240 - 28) / 16 = 13.25 each, drawn
    // one pixel narrower to leave a gap.
    const double keyW = (w - 28) / kKeys;
    for (int i = 0; i < kKeys; ++i) {
        cairo_set_source_rgb(c, 0.95, 0.95, 0.95);
        cairo_rectangle(c, 14 + i * keyW, 116, keyW - 1, 30);
        cairo_fill(c);
    }

    // Drawn last, so that no button or key covers the ring. For POWER it runs from (96, 88) and
    // measures 48 by 24.
    const UnitRect m = UnitPartRect(picture.marked);
    cairo_set_source_rgb(c, 0.9, 0.05, 0.05);
    cairo_set_line_width(c, 3);
    RoundedRect(c, m.x - UPDATE_MARK_MARGIN, m.y - UPDATE_MARK_MARGIN, m.w + 2 * UPDATE_MARK_MARGIN,
                m.h + 2 * UPDATE_MARK_MARGIN, 5);
    cairo_stroke(c);
}

// Takes over the surface and destroys it whether or not the write succeeds, so callers must not
// use it afterwards.
bool Save(cairo_surface_t* surface, const std::string& folder, const char* name)
{
    const std::filesystem::path file = std::filesystem::path(folder) / name;
    std::error_code error;
    // Picture names contain folders of their own, which must exist before cairo can write. The
    // error is not checked here: if a folder could not be made, the write fails and reports it.
    std::filesystem::create_directories(file.parent_path(), error);
    const bool ok = cairo_surface_write_to_png(surface, file.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}

// Stacks the frames from top to bottom in one image: with a height of 40, frame 2 starts at y =
// 80.
bool Draw(const ViewImage& image, const std::string& folder)
{
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height * image.frames);
    cairo_t* c = cairo_create(surface);
    for (int frame = 0; frame < image.frames; ++frame) {
        // Save and restore undo the move and the clip after each frame; otherwise offsets would
        // add up and the clips would shrink to nothing.
        cairo_save(c);
        cairo_translate(c, 0, double(frame) * image.height);
        cairo_rectangle(c, 0, 0, image.width, image.height);
        cairo_clip(c);
        Frame(c, image, frame);
        cairo_restore(c);
    }
    // The surface outlives the context, because we still hold our own reference to it. If creating
    // it failed, cairo returns a surface in an error state, and the failure comes out when Save
    // writes it.
    cairo_destroy(c);
    return Save(surface, folder, image.name);
}

bool Draw(const GuidePicture& picture, const std::string& folder)
{
    // Title bar, 8 pixels above and below the rows, then the rows: four of them give 30 + 16 + 104
    // = 150.
    const int w = 460, h = 30 + 16 + 26 * int(picture.rows.size());
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* c = cairo_create(surface);
    Window(c, picture, w, h);
    cairo_destroy(c);
    return Save(surface, folder, picture.name);
}

bool Draw(const UpdatePicture& picture, const std::string& folder)
{
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, UPDATE_PICTURE_WIDTH, UPDATE_PICTURE_HEIGHT);
    cairo_t* c = cairo_create(surface);
    Unit(c, picture);
    cairo_destroy(c);
    return Save(surface, folder, picture.name);
}

} // namespace

// Returns 2 for wrong usage, 1 when a picture can't be written and 0 when the lists are done, so a
// build step can stop on failure. Pictures written before a failure stay in the folder.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    for (const ViewImage& image : ViewImages()) {
        if (!Draw(image, argv[1])) {
            std::fprintf(stderr, "cannot write %s\n", image.name);
            return 1;
        }
    }
    for (const GuidePicture& picture : GuidePictures()) {
        if (!Draw(picture, argv[1])) {
            std::fprintf(stderr, "cannot write %s\n", picture.name);
            return 1;
        }
    }
    for (const UpdatePicture& picture : UpdatePictures()) {
        if (!Draw(picture, argv[1])) {
            std::fprintf(stderr, "cannot write %s\n", picture.name);
            return 1;
        }
    }
    return 0;
}
