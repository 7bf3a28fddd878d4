/*
 * Lets the encoders and buttons pick one of sixteen browser cells, and mirrors in their LEDs which
 * cells of the current page are filled. Control codes 0 to 15 double as cell positions, so
 * selection, LEDs and layout must keep the same numbering.
 */
#include "server/devices/SolvaneKeyboardBrowserInterface.h"

#include "server/devices/QuorvelDevice.h"
#include "server/view/BrowserView.h"

namespace {

constexpr int LINE = 8;
constexpr int FIRST_BUTTON = 8;
constexpr int LAST_BUTTON = 15;
constexpr float LIT = 127.0f;
constexpr double T = 0.958 / 9;
constexpr double X = 0.02;
constexpr double H = 0.11975;
constexpr double TOP_Y = 0.17;
constexpr double BOTTOM_Y = 0.42;

} // namespace

void SolvaneKeyboardBrowserInterface::ProcessEventOnlineInternal(const QuorvelEvent& event)
{
    // An encoder selects on any event, a button on a press.
    if (event.code >= 0 && event.code < LINE)
        SelectMapping(event.code);
    else if (event.code >= FIRST_BUTTON && event.code <= LAST_BUTTON && event.value != 0.0f)
        SelectMapping(event.code);
}

void SolvaneKeyboardBrowserInterface::UpdateLEDs()
{
    // Cells are numbered across pages: with sixteen cells a page, page 1 starts at cell 16. A
    // negative server index marks an empty cell, whose LED goes dark.
    const int firstCell = GetPage() * GetPageCells();
    const auto lit = [&](int position) { return GetServerIndex(firstCell + position) >= 0 ? LIT : 0.0f; };
    for (int i = 0; i < LINE; ++i) {
        device.PostOutputEvent({i, lit(i), QuorvelEvent::ABSOLUTE, 0});
        device.PostOutputEvent({FIRST_BUTTON + i, lit(LINE + i), QuorvelEvent::ABSOLUTE, 0});
    }
    device.PostOutputEvent({QUORVEL_VIEW, device.ViewWindowIsShown() ? 1.0f : 0.0f, QuorvelEvent::ABSOLUTE, 0});
}

void SolvaneKeyboardBrowserInterface::BuildLayout(BrowserView& view)
{
    const int firstCell = GetPage() * GetPageCells();
    // Cells 4 to 7 of a line move one step right, leaving a gap after the fourth; eight cells and
    // the gap make the nine steps of T.
    for (int line = 0; line < 2; ++line)
        for (int k = 0; k < LINE; ++k)
            view.AddControl(k + LINE * line + firstCell, X + T * (k > 3 ? k + 1 : k), line == 0 ? TOP_Y : BOTTOM_Y, T,
                            H);
}
