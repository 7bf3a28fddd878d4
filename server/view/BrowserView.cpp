/*
 * Builds the plug-in browser page and keeps its texts and cells in step with the browser. The
 * constructor creates the header texts, then lets the browser lay out the page, which comes back
 * through AddControl once per cell. Later, Notify refreshes the page indicator or the instance
 * names, and OnSourceGone cuts the page and its cells off from the browser.
 */
#include "server/view/BrowserView.h"

#include "server/interfaces/IViewBrowser.h"
#include "server/view/ViewWindow.h"
#include "server/view/widgets/BrowserControl.h"
#include "server/view/widgets/StaticText.h"

#include <cstdio>

namespace {

std::unique_ptr<StaticText> HeaderText(ViewWindow* window, double x, double y, double w, double h, double size)
{
    return std::make_unique<StaticText>(window, x, y, w, h, size, StaticText::CENTRE, false, true, STATIC_TEXT_COLOUR);
}

} // namespace

BrowserView::BrowserView(ViewWindow* window, IViewBrowser* browser) : RootView(window), browser(browser)
{
    auto titleText = HeaderText(window, 0.2, 0.02, 0.6, 0.03, 0.03);
    auto infoText = HeaderText(window, 0.2, 0.048, 0.6, 0.024, 0.02);
    auto page = HeaderText(window, 0.83, 0.041, 0.15, 0.03, 0.025);
    if (browser) {
        infoText->SetText(browser->GetInfoText());
        titleText->SetText(browser->GetTitleText());
    }
    // The texts must be children before UpdatePage and BuildLayout run, since UpdatePage writes
    // through pageText.
    info = AddChild(std::move(infoText));
    title = AddChild(std::move(titleText));
    pageText = AddChild(std::move(page));
    UpdatePage();
    if (browser)
        browser->BuildLayout(*this);
    if (window) {
        window->ShowToolbar(false);
        window->EnableEditPanel(false);
    }
}

void BrowserView::AddControl(int cell, double x, double y, double w, double h)
{
    // Taken before the push, so the first cell gets id 0 and an id indexes both cells and
    // cellControls.
    const int id = int(cells.size());
    cells.push_back({cell, x, y, w, h});
    cellControls.push_back(AddChild(std::make_unique<BrowserControl>(window, browser, id, cell, x, y, w, h)));
}

void BrowserView::UpdatePage()
{
    const int page = browser ? browser->GetPage() : 0;
    const int pages = browser ? browser->GetNumPages() : 1;
    char text[64];
    // The browser counts pages from 0: page 2 of 5 reads "Page 3/5", and a count of 0 still reads
    // "Page 1/1".
    std::snprintf(text, sizeof text, "Page %d/%d", page + 1, pages < 2 ? 1 : pages);
    pageText->SetText(text);
}

void BrowserView::Notify(int code, void*)
{
    if (code == NOTIFY_BROWSER_PAGE) {
        UpdatePage();
    } else if (code == NOTIFY_INSTANCE_NAME) {
        for (BrowserControl* cell : cellControls)
            cell->RefreshInstanceName();
    }
}

const QuorvelDevice* BrowserView::GetViewingDevice() const
{
    return browser ? browser->GetViewingDevice() : nullptr;
}

void BrowserView::OnSourceGone()
{
    // From here on UpdatePage falls back to "Page 1/1" and GetViewingDevice returns null.
    browser = nullptr;
    for (BrowserControl* cell : cellControls)
        cell->Detach();
}
