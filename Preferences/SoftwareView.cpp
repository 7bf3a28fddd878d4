#include "Preferences/SoftwareView.h"

#include "common/Folders.h"
#include "platform/plist/PropertyList.h"
#include "platform/system/InstalledApplications.h"
#include "server/clients/ServerClient.h"
#include "shell/DiskScan.h"
#include "shell/IPluginManager.h"
#include "shell/SetupSheetController.h"
#include "shell/ShellBridge.h"

#include <algorithm>

namespace {

const char kGettingStarted[] = "gettingstarted.rtf";

std::string Text(const Platform::TableValue& value)
{
    return Platform::TableValueText(value);
}

Platform::Image ResourcePng(const std::string& name)
{
    return Platform::Image::ByReference(GetResourcesDirectory() + "/" + name + ".png");
}

// The icon named by the bundle's Info.plist; the name may leave out its extension.
Platform::Image DawIcon(const std::string& appPath)
{
    const auto plist = Platform::PropertyList::ReadFile(appPath + "/Contents/Info.plist");
    const std::optional<std::string> name = plist ? plist->GetString("CFBundleIconFile") : std::nullopt;
    if (!name || name->empty() || name->find('/') != std::string::npos)
        return {};
    const std::string& icon = *name;
    const std::string folder = appPath + "/Contents/Resources/";
    Platform::Image image = Platform::Image::ByReference(folder + icon);
    if (!image.IsValid())
        image = Platform::Image::ByReference(folder + icon + ".png");
    return image;
}

// A DAW installed the Linux way (a desktop entry or a program, not an application
// bundle) is listed with the picture its desktop entry names, or with none: it has no
// bundle whose icon could be missing. PNG pictures decode here; an SVG keeps its path
// for the desktop's own image loader.
bool IsLinuxForm(const std::string& appPath)
{
    return appPath.size() < 4 || appPath.compare(appPath.size() - 4, 4, ".app") != 0;
}

Platform::Image LinuxDawIcon(const std::string& appPath)
{
    const std::string file = Platform::ApplicationIconFile(appPath);
    if (file.size() > 4 && file.compare(file.size() - 4, 4, ".svg") == 0)
        return Platform::Image{file};
    return file.empty() ? Platform::Image{} : Platform::Image::ByReference(file);
}

} // namespace

// Tables -------------------------------------------------------------------------------------

TableView::TableView() : ItemTable({"SoftwareIcon", "Software", "Status", "statusComment"}) {}

Platform::TableValue TableView::Shown(const std::string& column, const Platform::TableValue& value) const
{
    // The rows keep the state word that getStatus reads; the cell says it in words.
    if (column == "statusComment" && Text(value) == "notconnected")
        return std::string("not connected");
    return value;
}

void TableView::PopulateTable(const std::vector<DawInfo>& daws)
{
    for (const DawInfo& daw : daws) {
        const bool linuxForm = IsLinuxForm(daw.appPath);
        const Platform::Image icon = linuxForm ? LinuxDawIcon(daw.appPath) : DawIcon(daw.appPath);
        const Platform::Image light = statusIconForDaw(daw.appName, false);
        if (!icon.IsValid() && !linuxForm)
            continue;
        TableRowItem row{{"SoftwareIcon", icon},
                         {"Software", daw.appName},
                         {"Status", light},
                         {"statusComment", std::string("notconnected")}};
        rows.push_back(std::move(row));
        plugins.push_back(daw.plugins);
    }
    // Sorted by name, the formats travelling with their rows.
    std::vector<std::size_t> order(rows.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return Text(rows[a]["Software"]) < Text(rows[b]["Software"]);
    });
    std::vector<TableRowItem> sortedRows;
    std::vector<std::vector<std::string>> sortedPlugins;
    for (std::size_t i : order) {
        sortedRows.push_back(rows[i]);
        sortedPlugins.push_back(plugins[i]);
    }
    rows = std::move(sortedRows);
    plugins = std::move(sortedPlugins);
    rows.push_back({{"SoftwareIcon", ResourcePng("midi")},
                    {"Software", std::string("Advanced")},
                    {"statusComment", std::string("MIDI")}});
    plugins.push_back({});
    ReloadData();
}

const std::vector<std::string>* TableView::pluginsOfRow(int row) const
{
    if (row < 0 || row + 1 >= int(rows.size()))
        return nullptr;  // no row, or the "Advanced" row, which has no formats
    return &plugins[std::size_t(row)];
}

void TableView::clearItems()
{
    rows.clear();
    plugins.clear();
}

Platform::Image TableView::statusIconForDaw(const std::string& name, bool connected)
{
    if (connected || name.find("Live") == std::string::npos)
        return ResourcePng(connected ? "ball_GreenMarble" : "ball_RedMarble");
    return Platform::Image::Blank(12, 12);
}

void TableView::setStatus(bool connected, const std::string& software)
{
    for (TableRowItem& row : rows) {
        if (Text(row["Software"]) == software) {
            row["Status"] = statusIconForDaw(software, connected);
            row["statusComment"] = std::string(connected ? "connected" : "notconnected");
            return;
        }
    }
}

bool TableView::getStatus(const std::string& software) const
{
    for (const TableRowItem& row : rows)
        if (row.count("Software") && Text(row.at("Software")) == software)
            return row.count("statusComment") && Text(row.at("statusComment")) == "connected";
    return false;
}

Platform::Image TableView::getImage(const std::string& software) const
{
    for (const TableRowItem& row : rows) {
        if (row.count("Software") && Text(row.at("Software")) == software) {
            const auto it = row.find("SoftwareIcon");
            if (it != row.end())
                if (const auto* image = std::get_if<Platform::Image>(&it->second))
                    return *image;
            return {};
        }
    }
    return {};
}

AdvancedTable::AdvancedTable() : ItemTable({"SoftwareIcon", "Software", "statusComment"}) {}

void AdvancedTable::PopulateTable()
{
    static const char* const kRows[][3] = {{"Audio Units", "AudioUnit.icns", "Audio Units plug-ins"},
                                           {"RTAS", "ProTools.icns", "RTAS plug-ins"},
                                           {"VST", "VSTIcon.icns", "VST plug-ins"},
                                           {"VST3", "VST3Icon.icns", "VST3 plug-ins"}};
    for (const auto& r : kRows)
        rows.push_back({{"Software", std::string(r[0])},
                        {"SoftwareIcon", Platform::Image::ByReference(GetResourcesDirectory() + "/" + r[1])},
                        {"statusComment", std::string(r[2])}});
    ReloadData();
}

// The page -----------------------------------------------------------------------------------

SoftwareView::SoftwareView() : m_SetupSheet(std::make_unique<SetupSheetController>())
{
    Connect("mTableView", &mTableView);
    Connect("mAdvTable", &mAdvTable);
    Connect("mPluginTable", &mPluginTable);
    Connect("mWizard", &mWizard);
    Connect("removeButton", &removeButton);
    Connect("rescanButton", &rescanButton);
    Connect("setupButton", &setupButton);
}

SoftwareView::~SoftwareView() = default;

void SoftwareView::awakeFromNib()
{
    ScanSoftware();
}

void SoftwareView::ScanSoftware()
{
    // The open setup sheet works on the managers (its wrapping thread too): they stay.
    if (m_SetupSheet->isOpen)
        return;
    const int r = mTableView.GetSelectedRow();
    DiskScan& listOfDaws = DiskScan::sharedManager();
    const std::vector<DawInfo>* found = listOfDaws.scanForDAWs("daws.xml");
    const std::vector<DawInfo> daws = found ? *found : std::vector<DawInfo>();

    std::unique_ptr<IPluginManager> fresh[4] = {
        std::unique_ptr<IPluginManager>(CreateAudioUnitPluginManager()),
        std::unique_ptr<IPluginManager>(CreateVSTPluginManager()),
        std::unique_ptr<IPluginManager>(CreateCubasePluginManager()),
        std::unique_ptr<IPluginManager>(CreateRTASPluginManager())};
    for (auto& manager : fresh)
        manager->FindPlugins(true);

    mPluginTable.items().clear();
    mTableView.clearItems();
    mAdvTable.items().clear();
    // The old managers go only after the tables were refilled from the new ones.
    mPluginTable.populateTableWith(fresh[AU].get());
    retired.clear();
    for (int i = 0; i < 4; ++i) {
        if (managers[i])
            retired.push_back(std::move(managers[i]));
        managers[i] = std::move(fresh[i]);
    }
    mTableView.PopulateTable(daws);
    mAdvTable.PopulateTable();

    const int dawRows = mTableView.NumberOfRows() - 1;
    if (dawRows > 0) {
        removeButton.SetEnabled(true);
        const int row = r >= 0 && r < mTableView.NumberOfRows() ? r : 0;
        mTableView.SelectRow(row);
        loadWizard(row, false);
    } else {
        removeButton.SetEnabled(false);
        mWizard.loadGetStartedPage(kGettingStarted);
    }
}

void SoftwareView::RowSelected(ItemTable& table)
{
    loadWizard(table.GetSelectedRow(), &table == &mAdvTable);
}

void SoftwareView::loadWizard(int row, bool advanced)
{
    ItemTable& table = advanced ? static_cast<ItemTable&>(mAdvTable) : static_cast<ItemTable&>(mTableView);
    if (row >= 0 && row < table.NumberOfRows()) {
        m_CurrentSoftware = Text(table.CellValue(row, "Software"));
        static const std::pair<const char*, int> kFormats[] = {
            {"Audio Units", AU}, {"RTAS", RTAS}, {"VST", VST}, {"VST3", VST3}};
        for (const auto& [name, index] : kFormats) {
            if (m_CurrentSoftware == name) {
                mPluginTable.populateTableWith(managers[index].get());
                mWizard.ShowOnlyPane(1);
                mTableView.ReloadData();
                return;
            }
        }
        if (m_CurrentSoftware == "Advanced") {
            mWizard.ShowOnlyPane(2);
            mWizard.CheckMidiChannels();
            mWizard.updateMidiIn();
            mWizard.updateMidiOut();
        } else {
            mWizard.LoadSoftwareStartPage(m_CurrentSoftware);
        }
    } else if (row < 0) {
        mWizard.loadGetStartedPage(kGettingStarted);
    }
    mTableView.ReloadData();
}

void SoftwareView::Setup()
{
    if (m_SetupSheet->isOpen)
        return;  // one run at a time
    const int row = mTableView.GetSelectedRow();
    if (row < 0)
        return;
    const std::vector<std::string>* formats = mTableView.pluginsOfRow(row);
    int n = 0;
    if (formats) {
        for (const std::string& word : *formats) {
            const int index = word == "au" ? AU : word == "vst" ? VST : word == "vst3" ? VST3 : word == "rtas" ? RTAS : -1;
            if (index >= 0 && managers[index])
                n += managers[index]->GetPlugCount();
        }
    }
    m_SetupSheet->initWithMyWindow(this, n, formats);
}

void SoftwareView::updateConnectionStatus()
{
    for (const DawInfo& daw : DiskScan::sharedManager().items()) {
        if (daw.guid.empty())
            continue;
        Quorvel::GUID guid;
        if (!Quorvel::GUID::Parse(daw.guid.c_str(), guid))
            continue;
        mTableView.setStatus(ServerClient::IsConnected(guid), daw.appName);
    }
    m_SetupSheet->updateConnectionStatus();
    mTableView.ReloadData();
}

void SoftwareView::updateDevicesMenu()
{
    mWizard.updateMidiIn();
    mWizard.updateMidiOut();
}

void SoftwareView::uninstall()
{
    // Each manager removes what its last scan listed: scanned afresh, wrappers made since
    // the page was built (by the setup sheet, or by another run) go too.
    for (int index : {AU, VST, VST3, RTAS})
        if (managers[index]) {
            managers[index]->FindPlugins(false);
            managers[index]->Uninstall();
        }
}
