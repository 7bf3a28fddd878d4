#pragma once
// A PNG picture scaled to the widget's width at its own aspect ratio, optionally a film
// strip of frames chosen by a value 0..1, flipped or mirrored, with an optional caption
// (the update page's step numbers). A name without a folder is taken from the view's
// resources. A missing or unreadable file draws no picture.
//
// Thread contract: as View. The value, alpha and flags are set by the skinned controls
// on the main thread while drawing, or on the server thread as plain values read whole.
#include "server/view/widgets/View.h"

#include <atomic>
#include <string>

typedef struct _cairo_surface cairo_surface_t;

class PNGImage : public View::View {
public:
    enum eFrameDirection { FRAMES_DOWN = 0, FRAMES_ACROSS = 1 };

    PNGImage(ViewWindow* window, double x, double y, double w, double h, const std::string& file,
             const std::string& caption, int frames, eFrameDirection direction);

    void Draw(cairo_t* cr) override;
    bool IsSelectable() const override { return false; }

    // The frame shown: (frames - 1) x value, rounded.
    void SetValue(float v) { value = v; }
    float GetValue() const { return value; }
    void SetAlpha(float a) { alpha = a; }
    float GetAlpha() const { return alpha; }
    void SetFlipHorizontal(bool on) { flipHorizontal = on; }
    void SetFlipVertical(bool on) { flipVertical = on; }
    void SetMirrorHalf(bool on) { mirrorHalf = on; }
    bool GetFlipHorizontal() const { return flipHorizontal; }
    bool GetMirrorHalf() const { return mirrorHalf; }
    const std::string& GetPath() const { return path; }
    const std::string& GetCaption() const { return text; }
    // The frame index the value chooses, and whether a picture loaded.
    int FrameIndex() const;
    bool HasPicture() const { return scale > 0; }

private:
    void DrawPicture(cairo_t* cr);

    std::string path;
    double scale = 0;
    double inverseScale = 0;
    std::string text;
    std::atomic<float> alpha{1.0f};
    int frames;
    eFrameDirection direction;
    std::atomic<float> value{0.0f};
    int frameHeight = 0;
    int frameWidth = 0;
    std::atomic<bool> flipHorizontal{false};
    std::atomic<bool> flipVertical{false};
    std::atomic<bool> mirrorHalf{false};
    cairo_surface_t* image = nullptr;
};

// The update page's progress: a track filled by the percent over 99.
class ProgressBar : public View::View {
public:
    ProgressBar(ViewWindow* window, int dataId, double x, double y, double w, double h);
    void Draw(cairo_t* cr) override;
    bool IsSelectable() const override { return false; }
    std::atomic<int> percent{0};
};
