#pragma once
// One cell of the plug-in browser page: the client of a display cell with its instance,
// client, maker and type names; bright red for the device's default client, dim red for
// others, dark when empty. A click, Return or a drop of another cell posts event 265,
// which the cell turns into a selection or a move on the server thread.
//
// Thread contract: input on the main thread; ServerThreadEvent and RefreshInstanceName
// on the server thread.
#include "server/view/widgets/BGRect.h"

class IViewBrowser;
class StaticText;

class BrowserControl : public MouseoverBGRect {
public:
    // cell: the absolute display cell; dataId: its position among the page's cells.
    BrowserControl(ViewWindow* window, IViewBrowser* browser, int dataId, int cell, double x, double y, double w,
                   double h);

    void RefreshInstanceName();
    // The browser is going: the cell does not reach it again.
    void Detach() { browser = nullptr; }
    int GetClientIndex() const { return clientIndex; }

    Data CreateData() override { return {2, clientIndex}; }
    bool CanReceiveData(const Data& data) const override { return data.kind == 2; }
    void ReceiveData(const Data& data) override;
    bool ChildrenAreDragTargets() const override { return false; }
    bool Mouse(double x, double y, bool down, bool dragging, bool doubleClick, bool right) override { return false; }
    bool OnEnter() override;
    bool ServerThreadEvent(const Event& event) override;

private:
    IViewBrowser* browser;
    int clientIndex = -1;
    StaticText* instanceName = nullptr;
};
