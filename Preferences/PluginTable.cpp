#include "Preferences/PluginTable.h"

#include "platform/ui/Alert.h"
#include "shell/FailureReason.h"
#include "shell/IPluginManager.h"

#include <algorithm>
#include <set>

namespace {

constexpr int kKeyA = 0;
constexpr int kKeySpace = 49;

} // namespace

PluginTable::PluginTable() : DataTable({"Enabled", "Plug-in", "Notes", "Path"})
{
    m_Sort = {"Plug-in", true};
    SetSortImage("Plug-in", SortImage::Ascending);
    SetDataSource({[this] { return int(m_Items.size()); },
                   [this](int row, const std::string& column) {
                       return row < 0 || row >= int(m_Items.size()) ? Platform::TableValue{}
                                                                   : Value(m_Items[std::size_t(row)], column);
                   }});
    SetOnColumnClick([this](const std::string& column) { tableViewDidClickTableColumn(column); });
    SetAllowsMultipleSelection(true);
    SetOnKeyDown([this](int keyCode, bool command) { return keyDown(keyCode, command); });
    reloadData();
}

Platform::TableValue PluginTable::Value(const Row& row, const std::string& key)
{
    if (key == "Enabled")
        return long(row.enabled);
    if (key == "Plug-in")
        return row.plugin;
    if (key == "Notes")
        return row.notes;
    if (key == "Path")
        return row.path;
    if (key == "Index")
        return row.index;
    if (key == "State")
        return row.state;
    return {};
}

void PluginTable::populateTableWith(IPluginManager* manager)
{
    m_Items.clear();
    mPluginManager = manager;
    const int n = manager ? manager->GetPlugCount() : 0;
    for (int i = 0; i < n; ++i) {
        Row row;
        const bool wrapped = manager->IsQuorvelled(i);
        const bool native = manager->IsSDKSupported(i);
        row.enabled = wrapped;
        row.enabledCell = !native;
        row.plugin = manager->GetPlugName(i);
        row.notes = native ? "Natively supported" : "";
        const std::string path = manager->GetPlugPath(i);
        row.path = path == row.plugin ? "" : path;
        row.index = i;
        row.state = wrapped ? "1" : "0";
        m_Items.push_back(std::move(row));
    }
    reloadData();
}

void PluginTable::setItems(std::vector<Row> rows)
{
    m_Items = std::move(rows);
    reloadData();
}

void PluginTable::removeRow(int row)
{
    if (row >= 0 && row < int(m_Items.size()))
        m_Items.erase(m_Items.begin() + row);
    reloadData();
}

Platform::TableValue PluginTable::selectedRowItemforColumnIdentifier(const std::string& key) const
{
    const int row = GetSelectedRow();
    if (row < 0 || row >= int(m_Items.size()))
        return {};
    return Value(m_Items[std::size_t(row)], key);
}

void PluginTable::selectRows(const std::vector<int>& rows, bool extend)
{
    std::vector<int> chosen = extend ? GetSelectedRows() : std::vector<int>();
    chosen.insert(chosen.end(), rows.begin(), rows.end());
    SelectRows(chosen);
}

void PluginTable::Sort()
{
    const SortDescriptor sort = m_Sort;
    std::stable_sort(m_Items.begin(), m_Items.end(), [&sort](const Row& a, const Row& b) {
        const auto lower = [](std::string text) {
            std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
            return text;
        };
        const std::string x = lower(Platform::TableValueText(Value(a, sort.key)));
        const std::string y = lower(Platform::TableValueText(Value(b, sort.key)));
        return sort.ascending ? x < y : y < x;
    });
}

void PluginTable::reloadData()
{
    // The selection follows the plug-ins through the sort, not the positions.
    std::set<long> plugins;
    for (int row : GetSelectedRows())
        if (row < int(m_Items.size()))
            plugins.insert(m_Items[std::size_t(row)].index);
    ReloadData();
    Sort();
    std::vector<int> rows;
    for (int row = 0; row < int(m_Items.size()); ++row)
        if (plugins.count(m_Items[std::size_t(row)].index))
            rows.push_back(row);
    selectRows(rows, false);
}

void PluginTable::tableViewDidClickTableColumn(const std::string& column)
{
    if (column == lastColumn) {
        m_SortFlag = !m_SortFlag;
    } else {
        m_SortFlag = false;
        if (!lastColumn.empty())
            SetSortImage(lastColumn, SortImage::None);
        SetSortImage("Plug-in", SortImage::None);
        lastColumn = column;
    }
    m_Sort = {column == "Enabled" ? "State" : column, m_SortFlag};
    SetSortImage(column, m_SortFlag ? SortImage::Ascending : SortImage::Descending);
    reloadData();
}

bool PluginTable::keyDown(int keyCode, bool command)
{
    if (command && keyCode == kKeyA) {
        std::vector<int> all;
        for (int row = 0; row < int(m_Items.size()); ++row)
            all.push_back(row);
        selectRows(all, false);
        return true;
    }
    if (keyCode == kKeySpace) {
        enablePlug();
        return true;
    }
    return false;
}

bool PluginTable::mayRemoveWrappers(const std::vector<int>& rows) const
{
    std::vector<std::string> names;
    for (int position : rows)
        if (position < int(m_Items.size()) && m_Items[std::size_t(position)].enabled)
            names.push_back(m_Items[std::size_t(position)].plugin);
    if (names.empty())
        return true;
    const std::string which = names.size() == 1
                                  ? "the Quorvel wrapper of \"" + names.front() + "\""
                                  : "the Quorvel wrappers of " + std::to_string(names.size()) + " plug-ins";
    const Platform::AlertRequest question{
        "Remove Wrapper",
        "Remove " + which + "?\n\nSessions saved with a wrapped plug-in lose it: the host reports the plug-in as "
                            "missing when it opens them, until you enable the plug-in here again.",
        "Remove", "Cancel", "", Platform::AlertResponse::Alternate};
    return Platform::DisplayAlert(question) == Platform::AlertResponse::Default;
}

void PluginTable::reportFailures(const std::string& heading, const std::vector<std::string>& failures)
{
    if (failures.empty())
        return;
    std::string text = heading;
    for (const std::string& failure : failures)
        text += "\n\n" + failure;
    Platform::DisplayAlert({"Quorvel", text, "OK", "", "", Platform::AlertResponse::Default});
}

void PluginTable::enablePlug()
{
    if (mPluginManager == nullptr)
        return;
    const std::vector<int> selected = GetSelectedRows();
    const bool enable = selected.empty() || selected.front() >= int(m_Items.size()) ||
                        !m_Items[std::size_t(selected.front())].enabled;
    if (!enable && !mayRemoveWrappers(selected))
        return;
    std::vector<std::string> failures;
    bool stopped = false;  // "No" ends the whole command
    for (int position : selected) {
        if (position >= int(m_Items.size()))
            continue;
        Row& row = m_Items[std::size_t(position)];
        const int i = int(row.index);
        FailureReason::Take();  // what an earlier call left says nothing of this one
        if (enable) {
            if (mPluginManager->IsSDKSupported(i)) {
                const Platform::AlertRequest question{
                    "Plugin Natively Supported",
                    "The plug-in \"" + mPluginManager->GetPlugPath(i) +
                        "\" has Quorvel support built-in.  Do you want to enable it anyway?\n\nOnly choose \"Yes\" if "
                        "you have sessions which depend on the enabled version, if you were using it in the past.",
                    "Yes", "No", "", Platform::AlertResponse::Alternate};
                if (Platform::DisplayAlert(question) != Platform::AlertResponse::Default) {
                    stopped = true;
                    break;
                }
            }
            const bool ok = mPluginManager->EnablePlugin(i);
            row.state = ok ? "1" : "0";
            row.enabled = ok;
            if (!ok)
                failures.push_back(row.plugin + ": " + FailureReason::TakeToSay());
        } else {
            const bool wasWrapped = row.enabled;
            if (!mPluginManager->DisablePlugin(i) && wasWrapped)
                failures.push_back(row.plugin + ": " + FailureReason::TakeToSay());
            row.state = "0";
            row.enabled = false;
        }
    }
    if (!stopped) {
        mPluginManager->Update();
        mPluginManager->FindPlugins(false);
        selectRows(selected, false);
        reloadData();
    }
    reportFailures(enable ? "Quorvel could not enable these plug-ins:"
                          : "Quorvel could not remove the wrappers of these plug-ins:",
                   failures);
}
