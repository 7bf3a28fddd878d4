#pragma once
// The places of a window's widgets as the GTK desktop writes them for tests
// (QUORVEL_WIDGET_MAP, platform/ui/GtkForm.h), read back to find what to click, and
// the click itself through the X server's test extension.
//
// Thread contract: one thread at a time.
#include <functional>
#include <optional>
#include <string>

namespace Testing {

class XServer;

class WidgetMap {
public:
    struct Widget {
        int x = 0, y = 0, w = 0, h = 0;  // on the screen
        bool enabled = false;
        std::string text;  // a table cell's
    };
    // Waits until the condition holds or ms pass; whether it held. A test whose windows
    // live in its own process pumps its main loop meanwhile.
    using Wait = std::function<bool(const std::function<bool()>& condition, int ms)>;

    // The map in that file; the wait defaults to polling while another process draws.
    explicit WidgetMap(std::string path, Wait wait = {});

    const std::string& Path() const { return path; }
    // The whole file, for failure messages.
    std::string Text() const;
    std::optional<Widget> Find(const std::string& name) const;
    // The first row of the table whose cell in that column reads text; -1 when none.
    int RowOf(const std::string& table, const std::string& column, const std::string& text) const;
    // Waits until the widget is shown and enabled and its place has settled (a pane
    // just shown is still being laid out), then clicks its middle; whether it did.
    bool Click(XServer& x, const std::string& name) const;
    // Clicks the shown alert's button of that label and waits until the alert has gone; a
    // click that came before the alert took input is made again. Whether it went.
    bool AnswerAlert(XServer& x, const std::string& button) const;
    bool WaitUntil(const std::function<bool()>& condition, int ms = 30000) const { return wait(condition, ms); }

private:
    std::string path;
    Wait wait;
};

} // namespace Testing
