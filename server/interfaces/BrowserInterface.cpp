#include "server/interfaces/BrowserInterface.h"

#include "midi/DisplayText.h"
#include "midi/StringAbbreviator.h"
#include "server/app/QuorvelApp.h"
#include "server/clients/ServerClient.h"
#include "server/devices/QuorvelDevice.h"
#include "server/maps/Mapping.h"
#include "server/registry/QuorvelServer.h"
#include "server/view/ViewWindow.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace {

constexpr int kMarkedWidth = 7;
constexpr float kPageLEDOn = 127.0f;
constexpr const char* kHelpTop = "Use the top and bottom rows of buttons on the left hand side";
constexpr const char* kHelpBottom = "to select a control map to control";

QuorvelEvent Absolute(int code, float value)
{
    return {code, value, QuorvelEvent::ABSOLUTE, 0};
}

} // namespace

BrowserInterface::BrowserInterface(QuorvelDevice& device, QuorvelServer& server)
    : DeviceInterface(device), server(server)
{
}

BrowserInterface::BrowserInterface(QuorvelDevice& device)
    : BrowserInterface(device, QuorvelApp::Get()->GetServer())
{
}

int BrowserInterface::PageCells() const
{
    return std::max(GetPageCells(), 0);
}

// The device's tick and events ----------------------------------------------------------

void BrowserInterface::Activate()
{
    device.ClearDisplays();
    ShowLED(true);
    Update();
}

void BrowserInterface::Update(int elapsedMs)
{
    blinkTime += elapsedMs;
    if (blinkTime < 501)
        return;
    blinkOn = !blinkOn;
    blinkTime = 0;
    ShowLED(blinkOn);
}

void BrowserInterface::OnDeActivate(bool send)
{
    if (send)
        ShowLED(false);
}

void BrowserInterface::ResetGroup(int newType)
{
    type = newType;
    page = 0;
    defaultMapping = -2;
    blinkOn = true;
    blinkTime = 0;
}

void BrowserInterface::ProcessEventOnline(const QuorvelEvent& event)
{
    const bool pressed = event.value != 0.0f;
    switch (event.code) {
    case QUORVEL_PAGE_UP:
    case QUORVEL_PAGE_DOWN:
        if (pressed)
            Page(event.code == QUORVEL_PAGE_UP);
        return;
    case QUORVEL_VIEW:
        if (pressed)
            device.OnViewPress(static_cast<IViewBrowser&>(*this));
        return;
    case QUORVEL_GROUP_USER:
    case QUORVEL_GROUP_FX:
    case QUORVEL_GROUP_INST:
    case QUORVEL_GROUP_MIXER:
        if (!pressed)
            return;
        if (event.code - QUORVEL_GROUP_USER == type) {
            if (device.UseAutoBrowse())
                device.Quorvel(device.GetFocusedClient(), true);
            return;
        }
        ShowLED(false);
        ResetGroup(event.code - QUORVEL_GROUP_USER);
        if (RebuildMapping())
            Activate();
        return;
    default:
        ProcessEventOnlineInternal(event);
        return;
    }
}

// Rebuilding ------------------------------------------------------------------------------

bool BrowserInterface::SetType(eMappingType newType)
{
    ShowLED(false);
    ResetGroup(newType);
    return RebuildMapping();
}

void BrowserInterface::Rebuild()
{
    if (RebuildMapping())
        Activate();
}

bool BrowserInterface::RebuildMapping()
{
    cells.assign(std::size_t(PageCells()), -1);
    onlyClient = -1;
    AssignMappings();
    RemoveBlankPages();
    CorrectHints();
    if (device.UseAutoBrowse() && onlyClient >= 0) {
        device.Quorvel(onlyClient);
        return false;
    }
    return true;
}

void BrowserInterface::AssignMappings()
{
    const int pageCells = PageCells();
    // Without cells there is nowhere to put a client.
    if (pageCells == 0)
        return;
    const ServerClient* focused = device.GetFocusedClient();
    // Clients by cell, kept sparse: a hint read from a file may lie any number of pages
    // beyond the others, and the empty pages between would only be removed again.
    std::map<long long, int> byCell;
    // The count is read again for every client: focusing one may change the list.
    for (int j = 0; j < server.GetNumActiveClients(); ++j) {
        if (!server.ShouldListClientInBrowser(j) || device.GetMappingType(j) != type)
            continue;
        long long cell = std::max(device.GetMappingBrowserHint(j), 0);
        while (byCell.count(cell))
            ++cell;
        byCell[cell] = j;
        const std::vector<ClientInfo> clients = server.GetAllClientInfo();
        if (focused && std::size_t(j) < clients.size() && clients[std::size_t(j)].id == focused->GetID())
            defaultMapping = j;
    }
    if (byCell.empty())
        return;
    // Every page that holds a client, in order; the rest are blank pages.
    cells.clear();
    long long lastPage = -1;
    for (const auto& [cell, client] : byCell) {
        if (cell / pageCells != lastPage) {
            lastPage = cell / pageCells;
            cells.resize(cells.size() + std::size_t(pageCells), -1);
        }
        cells[cells.size() - std::size_t(pageCells) + std::size_t(cell % pageCells)] = client;
    }
}

void BrowserInterface::RemoveBlankPages()
{
    const std::size_t pageCells = std::size_t(PageCells());
    std::vector<int> kept;
    for (std::size_t start = 0; start + pageCells <= cells.size() && pageCells > 0; start += pageCells) {
        const auto from = cells.begin() + std::ptrdiff_t(start);
        const auto to = from + std::ptrdiff_t(pageCells);
        if (std::any_of(from, to, [](int client) { return client >= 0; }))
            kept.insert(kept.end(), from, to);
    }
    cells = std::move(kept);
    if (page >= GetNumPages())
        page = 0;
}

void BrowserInterface::CorrectHints()
{
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const int client = cells[i];
        if (client < 0)
            continue;
        device.SetMappingBrowserHint(client, int(i));
        onlyClient = onlyClient == -1 ? client : -2;
    }
}

// Moving and selecting --------------------------------------------------------------------

void BrowserInterface::SelectMapping(int position)
{
    device.Quorvel(GetServerIndex(CellOf(position)));
}

void BrowserInterface::RepositionMapping(int client, int displaced, int position)
{
    if (client < 0)
        return;
    device.SetMappingType(client, eMappingType(type));
    if (displaced >= 0)
        device.SetMappingBrowserHint(displaced, device.GetMappingBrowserHint(client));
    device.SetMappingBrowserHint(client, CellOf(position));
    Rebuild();
}

int BrowserInterface::GetServerIndex(int cell) const
{
    if (cell < 0 || std::size_t(cell) >= cells.size())
        return -1;
    return cells[std::size_t(cell)];
}

// Pages -----------------------------------------------------------------------------------

int BrowserInterface::GetNumPages() const
{
    const int pageCells = PageCells();
    if (pageCells == 0)
        return 0;
    return (int(cells.size()) + pageCells - 1) / pageCells;
}

void BrowserInterface::Page(bool back)
{
    const int pages = GetNumPages();
    if (pages <= 0)
        return;
    page = back ? std::max(page - 1, 0) : std::min(page + 1, pages - 1);
    Update();
}

// Showing ---------------------------------------------------------------------------------

void BrowserInterface::InsertClient(std::string& line, int client, bool& empty) const
{
    if (client < 0 || client >= server.GetNumActiveClients()) {
        line.append(CELL_WIDTH, ' ');
        return;
    }
    const bool marked = client == defaultMapping && device.UseAutoBrowse();
    const int width = marked ? kMarkedWidth : CELL_WIDTH;
    const std::string name = CentreOnDisplay(StringAbbreviator::Get().Abbreviate(GetClientInstanceName(client), width), width);
    line += marked ? "[" + name + "]" : name;
    empty = false;
}

void BrowserInterface::Update()
{
    device.ViewWindowSetView(static_cast<IViewBrowser*>(this));
    const int displays = device.GetNumBrowserDisplays();
    if (displays == SINGLE_LINE_DISPLAYS) {
        std::string line;
        bool empty = true;
        for (int p = 0; p < device.GetNumCells(0); ++p)
            InsertClient(line, GetServerIndex(CellOf(p)), empty);
        device.SetDisplayText(line, 0, 0, -1);
    } else if (displays > 0) {
        const int n = device.GetNumCells(0);
        std::string top, bottom;
        bool empty = true;
        for (int p = 0; p < n; ++p) {
            InsertClient(top, GetServerIndex(CellOf(p)), empty);
            InsertClient(bottom, GetServerIndex(CellOf(n + p)), empty);
        }
        if (empty && displays >= 2) {
            top = CentreOnDisplay(GetTitlePageText(), n * CELL_WIDTH);
            bottom = CentreOnDisplay(GetInfoText(), n * CELL_WIDTH);
        }
        device.SetDisplayText(top, 0, 0, -1);
        device.SetDisplayText(bottom, 0, 1, -1);
        device.SetDisplayText(GetTitleText(), 3, 0, -1);
        device.SetDisplayText(GetTitlePageText(), 3, 1, -1);
    }
    if (displays >= 2 && displays != SINGLE_LINE_DISPLAYS) {
        const int m = device.GetNumCells(1);
        device.SetDisplayText(CentreOnDisplay(kHelpTop, m * CELL_WIDTH), 1, 0, -1);
        device.SetDisplayText(CentreOnDisplay(kHelpBottom, m * CELL_WIDTH), 1, 1, -1);
    }
    UpdateLEDs();
    device.PostOutputEvent(Absolute(QUORVEL_PAGE_UP, page > 0 ? kPageLEDOn : 0.0f));
    device.PostOutputEvent(Absolute(QUORVEL_PAGE_DOWN, page >= 0 && page < GetNumPages() - 1 ? kPageLEDOn : 0.0f));
}

void BrowserInterface::ShowLED(bool on)
{
    if (type >= MAPPING_USER && type <= MAPPING_MIXER)
        device.PostOutputEvent(Absolute(QUORVEL_GROUP_USER + type, on ? 1.0f : 0.0f));
}

// Texts -----------------------------------------------------------------------------------

std::string BrowserInterface::GetTitleText() const
{
    return ViewWindow::GetMappingTypeName(type);
}

std::string BrowserInterface::GetTitlePageText() const
{
    const int pages = GetNumPages();
    char text[48];
    std::snprintf(text, sizeof text, "Page %d of %d", page + 1, pages > 0 ? pages : 1);
    return text;
}

int BrowserInterface::OccupiedCells() const
{
    return int(std::count_if(cells.begin(), cells.end(), [](int client) { return client >= 0; }));
}

std::string BrowserInterface::GetInfoText() const
{
    const int k = OccupiedCells();
    if (k == 1)
        return "There is one control map in this group";
    if (k >= 2)
        return "There are " + FriendlyNumber(k, false) + " control maps in this group";
    return "There are no control maps assigned to this group";
}

// Clients ---------------------------------------------------------------------------------

namespace {

// The summary of the client at that list position, or an empty one.
ClientInfo InfoAt(const QuorvelServer& server, int client)
{
    const std::vector<ClientInfo> clients = server.GetAllClientInfo();
    if (client < 0 || std::size_t(client) >= clients.size())
        return {};
    return clients[std::size_t(client)];
}

} // namespace

std::string BrowserInterface::GetClientInstanceName(int client) const
{
    return InfoAt(server, client).instanceName;
}

std::string BrowserInterface::GetClientTypeName(int client) const
{
    return InfoAt(server, client).typeName;
}

std::string BrowserInterface::GetClientName(int client) const
{
    return InfoAt(server, client).clientName;
}

std::string BrowserInterface::GetClientMfrName(int client) const
{
    return InfoAt(server, client).mfrName;
}
