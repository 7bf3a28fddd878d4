#pragma once
// The browser page of the view window as a browser interface lays it out: the model's
// BuildLayout adds one on-screen cell per display cell, numbered by its order of
// addition, for an absolute cell index at a rectangle in fractions of the window.
// Headless, the page keeps the cells it was given and draws nothing; the on-screen view
// makes widgets of them.
//
// Thread contract: the thread that builds the page (the server thread).
#include <vector>

class BrowserView {
public:
    struct Cell {
        int cell;  // the absolute cell index, across pages
        double x, y, w, h;
    };

    void AddControl(int cell, double x, double y, double w, double h) { cells.push_back({cell, x, y, w, h}); }
    // In the order they were added: entry i is the page's position i.
    const std::vector<Cell>& GetCells() const { return cells; }

private:
    std::vector<Cell> cells;
};
