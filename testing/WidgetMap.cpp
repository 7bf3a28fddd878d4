/*
 * Looks widgets up by name in a text file and clicks them on the X server. Lookups read the file
 * afresh, so Click can poll a widget until its place stops changing and AnswerAlert can see a
 * button leave. Both poll through wait, which must return true just when the condition held.
 */
#include "testing/WidgetMap.h"

#include "testing/WaitUntil.h"
#include "testing/XServer.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace Testing {
namespace {

// A place unchanged this long is taken as laid out.
constexpr auto kSettled = std::chrono::milliseconds(400);

bool Poll(const std::function<bool()>& condition, int ms)
{
    return WaitUntil(condition, std::chrono::milliseconds(ms), std::chrono::milliseconds(20));
}

} // namespace

WidgetMap::WidgetMap(std::string path, Wait wait) : path(std::move(path)), wait(wait ? std::move(wait) : Poll) {}

std::string WidgetMap::Text() const
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::optional<WidgetMap::Widget> WidgetMap::Find(const std::string& name) const
{
    std::istringstream lines(Text());
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string first;
        Widget w;
        int enabled = 0;
        // The line "ok 10 20 80 30 1 Save as" gives an enabled widget 80 by 30 at 10,20 with the
        // text "Save as"; a line cut short before the enabled field is skipped.
        if (!(fields >> first >> w.x >> w.y >> w.w >> w.h >> enabled) || first != name)
            continue;
        w.enabled = enabled != 0;
        std::getline(fields >> std::ws, w.text);
        return w;
    }
    return std::nullopt;
}

int WidgetMap::RowOf(const std::string& table, const std::string& column, const std::string& text) const
{
    // The first missing cell ends the search, so rows must be numbered from 0 without a gap.
    for (int row = 0;; ++row) {
        const std::optional<Widget> cell = Find(table + "/" + std::to_string(row) + "/" + column);
        if (!cell)
            return -1;
        if (cell->text == text)
            return row;
    }
}

bool WidgetMap::Click(XServer& x, const std::string& name) const
{
    std::optional<Widget> seen;
    auto since = std::chrono::steady_clock::now();
    const auto settled = [&] {
        const std::optional<Widget> now = Find(name);
        if (!now || !now->enabled || now->w <= 0 || now->h <= 0) {
            seen.reset();
            return false;
        }
        // A move or resize restarts the 400 ms, as does a spell hidden or disabled.
        if (!seen || seen->x != now->x || seen->y != now->y || seen->w != now->w || seen->h != now->h) {
            seen = now;
            since = std::chrono::steady_clock::now();
            return false;
        }
        return std::chrono::steady_clock::now() - since >= kSettled;
    };
    if (!wait(settled, 20000))
        return false;
    x.Click(seen->x + seen->w / 2, seen->y + seen->h / 2);
    x.Sync();
    return true;
}

bool WidgetMap::AnswerAlert(XServer& x, const std::string& button) const
{
    // Spaces separate the map's fields, so the button "Save as" is looked up as "alert:Save_as".
    std::string name = "alert:" + button;
    std::replace(name.begin(), name.end(), ' ', '_');
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!Click(x, name))
            return false;
        if (wait([&] { return !Find(name).has_value(); }, 5000))
            return true;
    }
    return false;
}

} // namespace Testing
