#pragma once
// One line of text, bottom-aligned on a baseline at three quarters of the height, centred,
// left or right in its width; optionally abbreviated to fit. Characters outside printable
// ASCII show as spaces; a decimal number is shown with two decimals.
//
// Thread contract: the text is set from either thread (the server thread's notifications)
// under the widget's own lock, which SetText and GetText wait for at most 1000 ms; the
// render text is rebuilt lazily on the main thread.
#include "server/view/widgets/Drawing.h"
#include "server/view/widgets/View.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace Process {
class ICriticalSection;
}

class StaticText : public View::View {
public:
    enum Align { CENTRE = 0, LEFT = 1, RIGHT = 2 };
    static constexpr int LOCK_MS = 1000;

    StaticText(ViewWindow* window, double x, double y, double w, double h, double fontSize, Align align, bool highlight,
               bool abbreviate, Colour colour);
    ~StaticText() override;

    // Nothing when unchanged; otherwise stores it made display-safe and asks for a redraw.
    void SetText(const std::string& text);
    // A copy; empty when the lock cannot be had.
    std::string GetText() const;
    void SetHighlight(bool on);
    void SetTextColour(const Colour& c);
    Colour GetTextColour() const;
    double GetFontSize() const { return fontSize; }
    // The text as last drawn (after abbreviation).
    std::string GetRenderText() const;

    void BuildRenderText(cairo_t* cr);
    void Draw(cairo_t* cr) override;
    bool IsSelectable() const override { return false; }
    void SetWidth(double width) override;

private:
    std::string text;
    const double fontSize;
    const Align align;
    std::atomic<bool> highlight;
    std::atomic<bool> built{false};
    const bool abbreviate;
    std::unique_ptr<Process::ICriticalSection> lock;
    std::string renderText;
    bool offsetKnown = false;
    double xOffset = 0;
    mutable std::mutex colourLock;
    Colour colour;
};
