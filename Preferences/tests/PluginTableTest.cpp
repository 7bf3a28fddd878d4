// The plug-in table over a scripted manager: switching selected rows, the question for a
// natively supported plug-in, sorting, and the selection following the plug-ins.
#include "Preferences/PluginTable.h"
#include "platform/ui/Alert.h"
#include "shell/FailureReason.h"
#include "shell/tests/FakePluginManager.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Runs a PluginTable against an in-memory manager and checks what the table asks of it, which
// alerts it shows and what its rows hold afterwards. A test fills names, wrapped and native before
// populateTableWith, then selects rows and sends a key or enablePlug. The manager logs each
// attempt in calls, so order and omissions can be compared as one list. Alert answers are scripted
// before the action that needs them, and TakeShownAlerts both returns and clears what was shown,
// which is why tests call it once beforehand to drop older alerts.
struct ScriptedManager : ShellTest::FakePluginManager {
    // The position in this list is the plug-in's number, which also keys wrapped and native.
    std::vector<std::string> names;
    std::map<int, bool> wrapped;
    std::map<int, bool> native;
    std::vector<std::string> calls;
    int GetPlugCount() const override { return int(names.size()); }
    std::string GetPlugName(int i) const override { return names[std::size_t(i)]; }
    std::string GetPlugPath(int i) const override { return "/p/" + names[std::size_t(i)] + ".so"; }
    // A number missing from the map counts as not wrapped; testing count first keeps at() from
    // throwing.
    bool IsQuorvelled(int i) const override { return wrapped.count(i) && wrapped.at(i); }
    bool IsSDKSupported(int i) const override { return native.count(i) && native.at(i); }
    bool EnablePlugin(int i) override
    {
        // Logged before the outcome is known, so failed attempts appear in calls too. The wrapped
        // map is left as it was, whatever the result.
        calls.push_back("enable " + names[std::size_t(i)]);
        return Succeeds(names[std::size_t(i)]);
    }
    bool DisablePlugin(int i) override
    {
        calls.push_back("disable " + names[std::size_t(i)]);
        return Succeeds(names[std::size_t(i)]);
    }
    // "Broken" fails with a cause, "Mute" without one.
    static bool Succeeds(const std::string& name)
    {
        if (name == "Broken")
            FailureReason::Set("the helper could not copy it");
        return name != "Broken" && name != "Mute";
    }
    void Update() override { calls.push_back("update"); }
    void FindPlugins(bool check) override { calls.push_back(check ? "find checking" : "find"); }
};

std::vector<std::string> Column(PluginTable& table, const std::string& key)
{
    // Rows come out in their present display order, and every key but "Plug-in" gives the state
    // text.
    std::vector<std::string> out;
    for (const auto& row : table.items())
        out.push_back(key == "Plug-in" ? row.plugin : row.state);
    return out;
}

TEST(PluginTable, RowsShowTheManagersPlugins)
{
    ScriptedManager manager;
    manager.names = {"beta", "Alpha", "Gamma"};
    manager.wrapped[1] = true;
    manager.native[2] = true;
    PluginTable table;
    table.populateTableWith(&manager);
    // A plain byte comparison would put "beta" last, after "Gamma".
    ASSERT_EQ(Column(table, "Plug-in"), (std::vector<std::string>{"Alpha", "beta", "Gamma"})) << "sorted by name, any case";
    const PluginTable::Row& alpha = table.items()[0];
    EXPECT_TRUE(alpha.enabled);
    EXPECT_EQ(alpha.state, "1");
    EXPECT_EQ(alpha.path, "/p/Alpha.so");
    // The row keeps the manager's number through the sort: Alpha is shown in row 0 but is still
    // plug-in 1.
    EXPECT_EQ(alpha.index, 1);
    const PluginTable::Row& gamma = table.items()[2];
    EXPECT_EQ(gamma.notes, "Natively supported");
    EXPECT_FALSE(gamma.enabledCell);
}

TEST(PluginTable, SpaceOnRowsWhoseFirstIsCheckedDisablesThemAll)
{
    ScriptedManager manager;
    manager.names = {"A", "B", "C", "D"};
    // A and C are wrapped and B is not. The first selected row, A, decides the direction for the
    // whole selection, while the question counts just the two that have wrappers.
    manager.wrapped[0] = true;
    manager.wrapped[2] = true;
    PluginTable table;
    table.populateTableWith(&manager);
    table.selectRows({0, 1, 2}, false);
    Platform::TakeShownAlerts();
    Platform::ScriptAlertResponse(Platform::AlertResponse::Alternate);  // Cancel
    EXPECT_TRUE(table.keyDown(49, false));
    EXPECT_TRUE(manager.calls.empty()) << "nothing removed without the user's word";
    const std::vector<Platform::AlertRequest> asked = Platform::TakeShownAlerts();
    ASSERT_EQ(asked.size(), 1u);
    // rfind from position 0 that returns 0 means the message starts with this text.
    EXPECT_EQ(asked[0].message.rfind("Remove the Quorvel wrappers of 2 plug-ins?", 0), 0u) << asked[0].message;
    EXPECT_NE(asked[0].message.find("Sessions saved with a wrapped plug-in lose it"), std::string::npos);
    Platform::ScriptAlertResponse(Platform::AlertResponse::Default);  // Remove
    table.keyDown(49, false);
    // B is passed to the manager too although it has no wrapper. Update and find follow once,
    // after the whole batch.
    EXPECT_EQ(manager.calls, (std::vector<std::string>{"disable A", "disable B", "disable C", "update", "find"}));
    // The manager's map still says A and C are wrapped, so these zeros come from the table
    // changing its own rows, not from reading the manager again.
    EXPECT_EQ(Column(table, "State"), (std::vector<std::string>{"0", "0", "0", "0"}));
    EXPECT_EQ(table.selectedRows(), (std::vector<int>{0, 1, 2}));

    // Sorting by the "Enabled" column keeps the same plug-ins selected, wherever they go.
    manager.calls.clear();
    // D's row is altered by hand without telling the manager, which gives the sort a single "1" to
    // bring to the front.
    table.items()[3].state = "1";
    table.items()[3].enabled = true;
    table.tableViewDidClickTableColumn("Enabled");
    EXPECT_EQ(table.sortDescriptor().key, "State");
    EXPECT_FALSE(table.sortDescriptor().ascending) << "the first click sorts descending: wrapped first";
    // A, B and C all have state "0" and keep their order behind D.
    ASSERT_EQ(Column(table, "Plug-in"), (std::vector<std::string>{"D", "A", "B", "C"}));
    EXPECT_EQ(table.selectedRows(), (std::vector<int>{1, 2, 3}));
    table.keyDown(49, false);
    EXPECT_EQ(manager.calls, (std::vector<std::string>{"enable A", "enable B", "enable C", "update", "find"}))
        << "the space bar acts on the plug-ins selected, not on D";
    table.tableViewDidClickTableColumn("Enabled");
    EXPECT_TRUE(table.sortDescriptor().ascending);
}

TEST(PluginTable, ANativelySupportedPluginAsksFirst)
{
    ScriptedManager manager;
    manager.names = {"A", "Broken", "Native"};
    manager.native[2] = true;
    PluginTable table;
    table.populateTableWith(&manager);
    Platform::TakeShownAlerts();

    table.selectRows({0, 1, 2}, false);
    Platform::ScriptAlertResponse(Platform::AlertResponse::Alternate);  // No
    table.enablePlug();
    // A and Broken come before the native row and are already tried when the question appears.
    // After No there is neither an enable for Native nor the closing update and find.
    EXPECT_EQ(manager.calls, (std::vector<std::string>{"enable A", "enable Broken"})) << "No ends the command";
    const std::vector<Platform::AlertRequest> shown = Platform::TakeShownAlerts();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].title, "Plugin Natively Supported");
    EXPECT_EQ(shown[1].message, "Quorvel could not enable these plug-ins:\n\nBroken: the helper could not copy it")
        << "what failed before the No is said too";
    EXPECT_EQ(Column(table, "State"), (std::vector<std::string>{"1", "0", "0"})) << "a failed enable shows unchecked";

    manager.calls.clear();
    // Passing false replaces the earlier selection, so just the native row is acted on.
    table.selectRows({2}, false);
    Platform::ScriptAlertResponse(Platform::AlertResponse::Default);  // Yes
    table.enablePlug();
    EXPECT_EQ(manager.calls, (std::vector<std::string>{"enable Native", "update", "find"}));
}

// Every plug-in that could not be changed is named in one message, with its cause; a
// wrapper that was not there to remove is no failure.
TEST(PluginTable, FailuresAreSaidWithTheirCauses)
{
    ScriptedManager manager;
    manager.names = {"A", "Broken", "Mute"};
    PluginTable table;
    table.populateTableWith(&manager);
    // A stale cause must not be blamed on a later failure: Mute sets none, and its line below has
    // to say that no cause was reported.
    FailureReason::Set("left over from an earlier call");
    Platform::TakeShownAlerts();
    table.selectRows({0, 1, 2}, false);
    table.enablePlug();
    std::vector<Platform::AlertRequest> shown = Platform::TakeShownAlerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].message, "Quorvel could not enable these plug-ins:\n\nBroken: the helper could not copy it\n\n"
                                "Mute: no cause was reported");
    EXPECT_EQ(Column(table, "State"), (std::vector<std::string>{"1", "0", "0"}));

    // Broken and Mute now count as wrapped, but the rows show it only after populating again. With
    // Broken checked and selected first, enablePlug removes instead of enabling.
    manager.wrapped = {{1, true}, {2, true}};
    table.populateTableWith(&manager);
    table.selectRows({1}, false);
    Platform::ScriptAlertResponse(Platform::AlertResponse::Default);  // Remove
    table.enablePlug();
    shown = Platform::TakeShownAlerts();
    // The first alert is the question and the second is the report of the failed removal.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].message.rfind("Remove the Quorvel wrapper of \"Broken\"?", 0), 0u) << shown[0].message;
    EXPECT_EQ(shown[1].message, "Quorvel could not remove the wrappers of these plug-ins:\n\nBroken: the helper could "
                                "not copy it");

    // Only wrapped rows are asked about, and only theirs can fail to be removed.
    manager.wrapped = {{0, true}};
    table.populateTableWith(&manager);
    table.selectRows({0, 1}, false);
    Platform::ScriptAlertResponse(Platform::AlertResponse::Default);  // Remove
    table.enablePlug();
    shown = Platform::TakeShownAlerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].message.rfind("Remove the Quorvel wrapper of \"A\"?", 0), 0u) << shown[0].message;
}

TEST(PluginTable, CommandASelectsAllAndNoSelectionStillUpdates)
{
    ScriptedManager manager;
    manager.names = {"A", "B"};
    PluginTable table;
    table.populateTableWith(&manager);
    // With nothing selected there is no plug-in to change, yet the closing update and find still
    // run.
    table.keyDown(49, false);
    EXPECT_EQ(manager.calls, (std::vector<std::string>{"update", "find"}));
    table.keyDown(0, true);
    EXPECT_EQ(table.selectedRows(), (std::vector<int>{0, 1}));
    // With several rows selected, the value comes from the first of them.
    EXPECT_EQ(Platform::TableValueText(table.selectedRowItemforColumnIdentifier("Plug-in")), "A");
}

} // namespace
