#pragma once
// Rounded background rectangles: dark grey while inactive, dim red while active, bright
// red with emphasis, gold with the secondary highlight, with an optional light outline.
// MouseoverBGRect also veils itself while the pointer is over it and takes the focus.
//
// Thread contract: as View; the flags may be set from either thread (each set asks for a
// redraw when it changes the flag).
#include "server/view/widgets/View.h"

#include <atomic>

class BGRect : public View::View {
public:
    BGRect(ViewWindow* window, int dataId, double x, double y, double w, double h, double radius);

    void SetActive(bool on) { SetFlag(active, on); }
    void SetEmphasis(bool on) { SetFlag(emphasis, on); }
    void SetSecondaryHighlight(bool on) { SetFlag(secondary, on); }
    void SetOutline(bool on) { SetFlag(outline, on); }
    bool IsActive() const { return active; }
    bool HasEmphasis() const { return emphasis; }
    bool HasSecondaryHighlight() const { return secondary; }
    bool HasOutline() const { return outline; }

    // Fills the inset rounded rectangle with the current source.
    void DrawRect(cairo_t* cr) const;
    void Draw(cairo_t* cr) override;
    bool IsSelectable() const override { return false; }

protected:
    double radius;

private:
    void SetFlag(std::atomic<bool>& flag, bool on);

    std::atomic<bool> active{false};
    std::atomic<bool> emphasis{false};
    std::atomic<bool> secondary{false};
    std::atomic<bool> outline{false};
};

class MouseoverBGRect : public BGRect {
public:
    using BGRect::BGRect;
    void Draw(cairo_t* cr) override;
    bool IsSelectable() const override { return visible; }
};
