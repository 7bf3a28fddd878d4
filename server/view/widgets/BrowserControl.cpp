/*
 * Fills one browser cell with the names of the client it shows and turns input on it into browser
 * calls. The constructor looks the client up once; clicks, Return and drops then travel as one
 * event type carrying a client index and this cell's dataId. ServerThreadEvent compares that index
 * with the cell's own to tell a selection from a move.
 */
#include "server/view/widgets/BrowserControl.h"

#include "server/interfaces/IViewBrowser.h"
#include "server/view/widgets/Drawing.h"
#include "server/view/widgets/StaticText.h"

BrowserControl::BrowserControl(ViewWindow* window, IViewBrowser* browser, int dataId, int cell, double x, double y,
                               double w, double h)
    : MouseoverBGRect(window, dataId, x, y, w, h, 0.02), browser(browser)
{
    // With no browser or a negative index the cell is empty: no texts are created, instanceName
    // stays null and RefreshInstanceName does nothing.
    clientIndex = browser ? browser->GetServerIndex(cell) : -1;
    if (clientIndex >= 0) {
        const auto text = [&](double dy, double size) {
            return AddChild(std::make_unique<StaticText>(window, x, y + dy * h, w, 0.03, size, StaticText::CENTRE,
                                                         false, true, STATIC_TEXT_COLOUR));
        };
        instanceName = text(0.05, 0.02);
        text(0.25, 0.015)->SetText(browser->GetClientName(clientIndex));
        text(0.45, 0.015)->SetText(browser->GetClientMfrName(clientIndex));
        text(0.65, 0.02)->SetText(browser->GetClientTypeName(clientIndex));
    }
    RefreshInstanceName();
    // Should an empty cell's -1 equal the default mapping, it still draws dark, because inactive
    // is tested before emphasis.
    SetEmphasis(browser && clientIndex == browser->GetDefaultMapping());
    SetActive(clientIndex >= 0);
}

void BrowserControl::RefreshInstanceName()
{
    if (instanceName && browser)
        instanceName->SetText(browser->GetClientInstanceName(clientIndex));
}

void BrowserControl::ReceiveData(const Data& data)
{
    // The param is the dragged client, not this cell's, which is how the server thread recognises
    // a move.
    PostEvent({BROWSER_CELL, data.id, "", dataId});
}

bool BrowserControl::OnEnter()
{
    PostEvent({BROWSER_CELL, clientIndex, "", dataId});
    return true;
}

bool BrowserControl::ServerThreadEvent(const Event& event)
{
    if (event.type != BROWSER_CELL || event.extra != dataId)
        return false;
    // After Detach the event still counts as handled, but nothing is called.
    if (!browser)
        return true;
    // Dropping a cell on itself also arrives with its own index and so selects it.
    if (event.param == clientIndex)
        browser->SelectMapping(dataId);
    else
        browser->RepositionMapping(event.param, clientIndex, dataId);
    return true;
}
