#pragma once
// The controls page of the view window as a mapping interface lays it out: the model's
// BuildLayout adds one on-screen control per physical control, bound to an entry of a
// row, at a rectangle in fractions of the window. Headless, the page keeps the
// placements it was given and draws nothing; the on-screen view makes widgets of them.
//
// Thread contract: the thread that builds the page (the server thread).
#include "server/interfaces/IViewRow.h"

#include <vector>

class ControlsRootView {
public:
    struct Placed {
        eControlType type;
        IViewRow* row;  // not owned
        int index;      // the entry of the row
        double x, y, w, h;
    };

    void AddControl(eControlType type, IViewRow* row, int index, double x, double y, double w, double h)
    {
        controls.push_back({type, row, index, x, y, w, h});
    }
    // In the order they were added.
    const std::vector<Placed>& GetControls() const { return controls; }

private:
    std::vector<Placed> controls;
};
