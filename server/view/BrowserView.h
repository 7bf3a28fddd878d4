#pragma once
// The plug-in browser page: a title, an info line and a page indicator above the cells
// that the device's browser lays out (one BrowserControl per display cell). Selecting and
// moving clients is done by the cells on the server thread.
//
// Thread contract: built on the server thread; see RootView.
#include "server/view/RootView.h"

#include <vector>

class BrowserControl;
class IViewBrowser;
class StaticText;

class BrowserView : public RootView {
public:
    // Where a layout placed a cell: its absolute cell index and rectangle.
    struct Cell {
        int cell;
        double x, y, w, h;
    };

    // A page that only takes a layout (no window, no browser).
    BrowserView() : BrowserView(nullptr, nullptr) {}
    BrowserView(ViewWindow* window, IViewBrowser* browser);

    // Called by the browser's BuildLayout once per cell, in page order; the cell's id is
    // the number of cells added before it.
    void AddControl(int cell, double x, double y, double w, double h);
    // "Page n/m" from the browser.
    void UpdatePage();

    void Notify(int code, void* data) override;
    const QuorvelDevice* GetViewingDevice() const override;

    // In the order they were added: entry i is the page's position i.
    const std::vector<Cell>& GetCells() const { return cells; }
    const std::vector<BrowserControl*>& GetCellControls() const { return cellControls; }
    StaticText* GetTitle() const { return title; }
    StaticText* GetInfo() const { return info; }
    StaticText* GetPageText() const { return pageText; }

protected:
    void OnSourceGone() override;

private:
    IViewBrowser* browser;
    std::vector<Cell> cells;
    std::vector<BrowserControl*> cellControls;
    StaticText* title;
    StaticText* info;
    StaticText* pageText;
};
