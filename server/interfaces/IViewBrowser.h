#pragma once
// A device's plug-in browser as the on-screen browser page sees it: the cells of the
// current group and page, the clients they hold, and the moves the page may make.
// Client indices are positions in the server's client list; a cell index counts cells
// across all pages.
//
// Thread contract: server thread (the page's selections and moves are view commands
// carried out there).
#include <string>

class BrowserView;
class QuorvelDevice;

class IViewBrowser {
public:
    virtual ~IViewBrowser() = default;
    virtual const QuorvelDevice* GetViewingDevice() const = 0;
    // The group's name.
    virtual std::string GetTitleText() const = 0;
    // How many clients the group holds.
    virtual std::string GetInfoText() const = 0;
    virtual int GetPage() const = 0;
    virtual int GetNumPages() const = 0;
    // Focuses the client of that cell of the current page; nothing for an empty cell.
    virtual void SelectMapping(int position) = 0;
    // Moves client into this group at that cell of the current page; displaced, the
    // client there (or -1), takes client's old place.
    virtual void RepositionMapping(int client, int displaced, int position) = 0;
    // The device's focused client when it is in the group; -2 when unknown.
    virtual int GetDefaultMapping() const = 0;
    // The client of a cell; -1 for an empty cell or one outside the pages.
    virtual int GetServerIndex(int cell) const = 0;
    virtual std::string GetClientInstanceName(int client) const = 0;
    virtual std::string GetClientTypeName(int client) const = 0;
    virtual std::string GetClientName(int client) const = 0;
    virtual std::string GetClientMfrName(int client) const = 0;
    // Adds the model's on-screen cells to the page.
    virtual void BuildLayout(BrowserView& view) = 0;
};
