#pragma once
// Text over several lines, where a part between '<' and '>' is a hyperlink that the
// window opens when clicked. The widget lays itself out as children (a StaticText per
// plain part, a Hyperlink per link) when first drawn after its text changed.
//
// Thread contract: no lock of its own: a caller on the server thread changes the text
// only while holding the window's lock (SetText takes it for that caller).
#include "server/view/widgets/BGRect.h"

#include <string>

class StaticText;

class StaticMultilineText : public View::View {
public:
    // fontSize is also the line height.
    StaticMultilineText(ViewWindow* window, double x, double y, double w, double h, double fontSize);

    // Stores the text, clears built and asks for a redraw.
    void SetText(const std::string& text);
    const std::string& GetText() const { return text; }
    void ClearBuilt() { built = false; }

    void Build(cairo_t* cr);
    void Draw(cairo_t* cr) override;
    bool IsSelectable() const override { return false; }

private:
    // Appends a StaticText or a Hyperlink holding segment at the offsets.
    void AddSegment(const std::string& segment, double xOffset, double yOffset, double width, bool link);

    double fontSize;
    bool built = false;
    std::string text;
};

class Hyperlink : public MouseoverBGRect {
public:
    Hyperlink(ViewWindow* window, double x, double y, double w, double h, double fontSize);
    void SetText(const std::string& text);
    std::string GetText() const;
    bool Mouse(double x, double y, bool down, bool dragging, bool doubleClick, bool right) override;

private:
    StaticText* label;
};
