// The status item on a desktop, as a panel sees it: an Xvfb and a session bus of the
// test's own (the program runs under dbus-run-session), a small status-notifier watcher
// that the item registers with, the menu read and clicked through the D-Bus menu
// interface from a connection of its own on another thread.
#include "platform/core/RunLoop.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/EventLoop.h"
#include "shell/ShellBridge.h"
#include "shell/StatusItem.h"
#include "shell/StatusNotifierItem.h"
#include "testing/XServer.h"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

constexpr long kPrefs = 0x73685072;  // 'shPr'
constexpr long kEdit = 0x73685677;   // 'shVw'
constexpr long kQuit = 0x71756974;   // 'quit'

// Filled by Record, which only the last test hands to the bridge. The tests with the ItemAndPanel
// fixture collect their choices in its own list instead.
std::vector<std::tuple<long, long, long>> g_Calls;

long Record(long a, long b, long c)
{
    g_Calls.emplace_back(a, b, c);
    return 0;
}

// One entry of the menu as read over the bus.
struct Read {
    // The defaults stand for properties that the reply leaves out: an entry without "enabled"
    // counts as enabled, and one without "children-display" has no submenu. The root of a menu has
    // id 0.
    int id = 0;
    std::string label, type;
    bool enabled = true;
    bool submenu = false;  // says it opens a submenu
    std::vector<Read> children;
};

// Turns one (id, properties, children) triple into a Read and calls itself for the children, so
// the whole tree is copied and nothing in it refers to the reply afterwards.
Read Parse(GVariant* layout)
{
    Read entry;
    GVariant *props = nullptr, *children = nullptr;
    // The "@" formats hand out new references to both containers, which are released at the end of
    // the function.
    g_variant_get(layout, "(i@a{sv}@av)", &entry.id, &props, &children);
    const char* text = nullptr;
    // "&s" lends a pointer into the properties, so the text is copied into the entry before they
    // are released.
    if (g_variant_lookup(props, "label", "&s", &text))
        entry.label = text;
    if (g_variant_lookup(props, "type", "&s", &text))
        entry.type = text;
    // GLib writes a gboolean, which is as wide as an int, so a C++ bool must not be passed here.
    gboolean enabled = TRUE;
    if (g_variant_lookup(props, "enabled", "b", &enabled))
        entry.enabled = enabled;
    if (g_variant_lookup(props, "children-display", "&s", &text))
        entry.submenu = std::string(text) == "submenu";
    GVariantIter iter;
    GVariant* child = nullptr;
    g_variant_iter_init(&iter, children);
    // The children are an array of variants. "v" unwraps one and gives a reference of its own,
    // which has to be dropped in each round.
    while (g_variant_iter_next(&iter, "v", &child)) {
        entry.children.push_back(Parse(child));
        g_variant_unref(child);
    }
    g_variant_unref(props);
    g_variant_unref(children);
    return entry;
}

// Looks at direct children only and returns the first match. The pointer leads into the given
// tree, so the tree must outlive it.
const Read* Find(const Read& in, const std::string& label)
{
    for (const Read& child : in.children)
        if (child.label == label)
            return &child;
    return nullptr;
}

std::vector<std::string> Labels(const Read& in)
{
    std::vector<std::string> out;
    // A separator is recognised by its type, since its label need not carry the dash; the tests
    // can then compare a whole level as one list of strings.
    for (const Read& child : in.children)
        out.push_back(child.type == "separator" ? "-" : child.label);
    return out;
}

// Serves the loop of the context (null: the default one) until the condition holds;
// whether it did within ten seconds.
template <typename Condition>
bool ServeContextUntil(GMainContext* context, Condition condition)
{
    const gint64 end = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
    while (!condition()) {
        if (g_get_monotonic_time() > end)
            return false;
        // Handles all that is ready without blocking, then sleeps for two milliseconds before the
        // condition is tested again. The condition runs on the calling thread, so it may read what
        // callbacks of this context have written without a lock.
        while (g_main_context_iteration(context, FALSE)) {
        }
        g_usleep(2000);
    }
    return true;
}

// The panel's side, on a thread and a main context of its own.
class Panel {
public:
    Panel()
    {
        // The context becomes the thread's default before the connection is made, because GDBus
        // delivers signals and method calls to the context that was the default when they were
        // subscribed or registered. A Panel must therefore be built, used and destroyed on one
        // thread.
        context = g_main_context_new();
        g_main_context_push_thread_default(context);
        GError* error = nullptr;
        char* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        // Opens a new connection instead of the shared one that g_bus_get_sync would return. The
        // panel then has its own unique name and talks to the item over the bus like a separate
        // program.
        if (address)
            bus = g_dbus_connection_new_for_address_sync(address,
                static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                  G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, &error);
        // The address goes into the text before it is freed in the next step. A failed connection
        // leaves bus null, which callers test before they use the panel.
        if (error)
            problem = std::string(error->message) + " at " + (address ? address : "");
        g_free(address);
        g_clear_error(&error);
    }
    ~Panel()
    {
        // The subscription and the object both carry this Panel as their data, so they go before
        // the connection is released. The context is popped last, on the thread that pushed it.
        if (layoutSignal)
            g_dbus_connection_signal_unsubscribe(bus, layoutSignal);
        if (watcher)
            g_dbus_connection_unregister_object(bus, watcher);
        if (bus)
            g_object_unref(bus);
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }

    // Becomes the watcher that items register with.
    bool BeWatcher()
    {
        static const char* xml = R"(<node><interface name="org.kde.StatusNotifierWatcher">
          <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
          </interface></node>)";
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, nullptr);
        // The handler runs while the panel serves its context. It notes the name the item passed
        // and the sender's bus name, then answers with an empty reply so that the item's call
        // completes.
        static const GDBusInterfaceVTable table = {
            [](GDBusConnection*, const char* sender, const char*, const char*, const char*, GVariant* args,
               GDBusMethodInvocation* call, gpointer data) {
                const char* service = nullptr;
                g_variant_get(args, "(&s)", &service);
                auto* self = static_cast<Panel*>(data);
                self->registered = service;
                self->registeredBy = sender;
                g_dbus_method_invocation_return_value(call, nullptr);
            },
            nullptr, nullptr, {}};
        // The object is exported before the name is requested. An item that reacts as soon as the
        // name appears then finds something to register with.
        watcher = g_dbus_connection_register_object(bus, "/StatusNotifierWatcher", node->interfaces[0], &table, this,
                                                    nullptr, nullptr);
        // The registration keeps its own reference to the interface description, so the parsed
        // node can go now.
        g_dbus_node_info_unref(node);
        GVariant* reply = Call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                               g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 0u));
        if (reply)
            g_variant_unref(reply);
        return watcher != 0 && reply != nullptr;
    }

    // Serves the bus until the condition holds; whether it did within ten seconds.
    template <typename Condition>
    bool ServeUntil(Condition condition)
    {
        return ServeContextUntil(context, condition);
    }

    // Makes a blocking call with a limit of five seconds. A failure is recorded as a test failure
    // and gives null; otherwise the caller owns the reply. Floating arguments are consumed by the
    // call. Signals and incoming calls for the panel are not dispatched meanwhile; they wait until
    // the panel serves its context again.
    GVariant* Call(const char* name, const char* path, const char* interface, const char* method, GVariant* args)
    {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(bus, name, path, interface, method, args, nullptr,
                                                      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        if (error)
            ADD_FAILURE() << method << ": " << error->message;
        g_clear_error(&error);
        return reply;
    }

    std::string Property(const std::string& item, const char* name)
    {
        // Get wraps the value in a variant, so it is unpacked twice. "Menu" is an object path and
        // the others are strings; a value of another type, or a failed call, reads as "?".
        GVariant* reply = Call(item.c_str(), "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                               g_variant_new("(ss)", "org.kde.StatusNotifierItem", name));
        if (!reply)
            return "?";
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        std::string text = g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) || g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH)
                               ? g_variant_get_string(value, nullptr)
                               : "?";
        g_variant_unref(value);
        g_variant_unref(reply);
        return text;
    }

    // Parent 0 is the root and depth -1 means all levels. A failed call returns an empty entry and
    // leaves the revision untouched.
    Read Layout(const std::string& item, const std::string& menu, guint32* revisionOut = nullptr, int parent = 0,
                int depth = -1)
    {
        // The empty list of property names asks for all properties.
        GVariant* reply = Call(item.c_str(), menu.c_str(), "com.canonical.dbusmenu", "GetLayout",
                               g_variant_new("(ii@as)", parent, depth, g_variant_new_strv(nullptr, 0)));
        if (!reply)
            return {};
        guint32 revision = 0;
        GVariant* layout = nullptr;
        g_variant_get(reply, "(u@(ia{sv}av))", &revision, &layout);
        if (revisionOut)
            *revisionOut = revision;
        Read root = Parse(layout);
        g_variant_unref(layout);
        g_variant_unref(reply);
        return root;
    }

    void Click(const std::string& item, const std::string& menu, int id, const char* event = "clicked")
    {
        // The event carries the entry's id, the kind of event, a dummy value wrapped in a variant,
        // and a time of 0. Panels use the same method to tell that a submenu was opened, which is
        // why the kind is a parameter.
        GVariant* reply = Call(item.c_str(), menu.c_str(), "com.canonical.dbusmenu", "Event",
                               g_variant_new("(is@vu)", id, event, g_variant_new_variant(g_variant_new_int32(0)), 0u));
        if (reply)
            g_variant_unref(reply);
    }

    // AboutToShow of the entry: whether the panel is to read the layout again.
    bool AboutToShow(const std::string& item, const std::string& menu, int id)
    {
        GVariant* reply = Call(item.c_str(), menu.c_str(), "com.canonical.dbusmenu", "AboutToShow",
                               g_variant_new("(i)", id));
        // Stays false if the call fails; Call has then already recorded the failure.
        gboolean update = FALSE;
        if (reply) {
            g_variant_get(reply, "(b)", &update);
            g_variant_unref(reply);
        }
        return update;
    }

    // AboutToShowGroup of the entries: those whose layout changed, and those unknown.
    std::pair<std::vector<int>, std::vector<int>> AboutToShowGroup(const std::string& item, const std::string& menu,
                                                                   const std::vector<int>& ids)
    {
        GVariantBuilder builder;
        // Passing the builder to g_variant_new ends it and releases what it holds, so it needs no
        // clearing afterwards.
        g_variant_builder_init(&builder, G_VARIANT_TYPE("ai"));
        for (int id : ids)
            g_variant_builder_add(&builder, "i", id);
        GVariant* reply = Call(item.c_str(), menu.c_str(), "com.canonical.dbusmenu", "AboutToShowGroup",
                               g_variant_new("(ai)", &builder));
        std::pair<std::vector<int>, std::vector<int>> out;
        if (!reply)
            return out;
        // "ai" allocates an iterator for each array. Both are freed by hand, along with the reply.
        GVariantIter *updates = nullptr, *errors = nullptr;
        g_variant_get(reply, "(aiai)", &updates, &errors);
        gint32 id = 0;
        while (g_variant_iter_next(updates, "i", &id))
            out.first.push_back(id);
        while (g_variant_iter_next(errors, "i", &id))
            out.second.push_back(id);
        g_variant_iter_free(updates);
        g_variant_iter_free(errors);
        g_variant_unref(reply);
        return out;
    }

    // The layout with every submenu opened, as a panel has it once the user has been
    // through all of them: each entry that says it has a submenu but shows none is opened
    // (AboutToShow) and the layout read again.
    Read OpenedLayout(const std::string& item, const std::string& menu, guint32* revisionOut = nullptr)
    {
        // Each round opens one entry and reads again, so 16 rounds allow for 15 submenus. With one
        // client that has devices, the first round finds that client closed and opens it, and the
        // second finds nothing left and returns.
        for (int round = 0; round < 16; ++round) {
            Read root = Layout(item, menu, revisionOut);
            // The pointer leads into this round's tree, so its id is used before the next round
            // replaces the tree.
            const Read* closed = FirstClosed(root);
            if (!closed)
                return root;
            AboutToShow(item, menu, closed->id);
        }
        ADD_FAILURE() << "the submenus never came";
        return {};
    }

    // Searches depth first, testing an entry before its children, and returns the first that
    // announces a submenu but lists nothing in it.
    static const Read* FirstClosed(const Read& in)
    {
        for (const Read& child : in.children) {
            if (child.submenu && child.children.empty())
                return &child;
            if (const Read* deeper = FirstClosed(child))
                return deeper;
        }
        return nullptr;
    }

    // Hears the menu's LayoutUpdated signals from now on.
    void ListenForLayouts(const std::string& item)
    {
        // Matches on the sender and the signal, whatever the object path. The handler is called on
        // the panel's thread and only while it serves its context, so the list needs no lock, but
        // a test has to serve before it looks for a signal.
        layoutSignal = g_dbus_connection_signal_subscribe(
            bus, item.c_str(), "com.canonical.dbusmenu", "LayoutUpdated", nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
            [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* args, gpointer data) {
                guint32 revision = 0;
                gint32 parent = 0;
                g_variant_get(args, "(ui)", &revision, &parent);
                static_cast<Panel*>(data)->layouts.emplace_back(revision, parent);
            },
            this, nullptr);
    }

    // Waits until the name has its owner on the bus.
    bool WaitForOwner(const std::string& name)
    {
        // Asks the bus again on every pass. A failed call counts as no owner.
        return ServeUntil([&] {
            GVariant* reply = Call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                   "NameHasOwner", g_variant_new("(s)", name.c_str()));
            gboolean owned = FALSE;
            if (reply) {
                g_variant_get(reply, "(b)", &owned);
                g_variant_unref(reply);
            }
            return owned == TRUE;
        });
    }

    GMainContext* context = nullptr;
    GDBusConnection* bus = nullptr;
    // Zero means not registered and not subscribed; the destructor relies on that.
    guint watcher = 0, layoutSignal = 0;
    std::string registered, registeredBy, problem;
    std::vector<std::pair<guint32, int>> layouts;  // (revision, parent) of each LayoutUpdated
};

// Adds what each id of the layout names (the labels on the way to it), and checks it
// against what the id named in layouts read before.
void Name(const Read& entry, const std::string& path, std::map<int, std::string>& named)
{
    // The path grows by one label per level: the root gives "/" and an entry "Quit" below it gives
    // "//Quit". Separators all read "-", so two of them on one level look the same to this check.
    const std::string here = path + "/" + (entry.type == "separator" ? "-" : entry.label);
    // emplace keeps the first path stored for an id. If a later layout uses the id for something
    // else, the old path is compared with the new one and the test fails.
    const auto [known, added] = named.emplace(entry.id, here);
    EXPECT_EQ(known->second, here) << "id " << entry.id;
    for (const Read& child : entry.children)
        Name(child, here, named);
}

StatusMenuItem Entry(const std::string& title, long tag, std::vector<StatusMenuItem> submenu = {})
{
    StatusMenuItem item;
    item.title = title;
    item.tag = tag;
    // Has to be read before the list is moved into the entry, which may leave it empty.
    item.hasSubmenu = !submenu.empty();
    item.submenu = std::move(submenu);
    return item;
}

StatusItemState Menu(std::vector<StatusMenuItem> items)
{
    StatusItemState state;
    state.exists = true;
    state.menuTitle = "Quorvel";
    state.menuEnabled = true;
    state.items = std::move(items);
    return state;
}

// Serves this thread's GLib loop, where the item lives, until the condition holds.
template <typename Condition>
bool ServeItemUntil(Condition condition)
{
    // A null context is GLib's global default, which is the one this thread serves for the item.
    return ServeContextUntil(nullptr, condition);
}

// A status item on the test's own bus with a panel on a thread of its own: the panel
// runs its steps in turn, and each step may have the item show a new menu before the
// next one (the item's side runs here, between the steps).
class ItemAndPanel : public ::testing::Test {
protected:
    ItemAndPanel()
    {
        item = StatusNotifierItem::Start([this](const std::vector<long>& tags) { chosen.push_back(tags); }, nullptr,
                                         nullptr);
    }

    using Step = std::function<void(Panel&, const std::string& itemName)>;
    // Shows menus[i] and then runs steps[i] on the panel, for every i.
    void Run(const std::vector<StatusItemState>& menus, const std::vector<Step>& steps)
    {
        // A failed assertion leaves only this function. Both assertions come before the thread
        // starts, so an early return leaves no thread behind.
        ASSERT_EQ(menus.size(), steps.size());
        // The first menu is shown before the panel exists, which is why the shown counter starts
        // at 1.
        item->Show(menus[0]);
        ASSERT_TRUE(ServeItemUntil([&] { return item->OnBus(); })) << "no session bus";
        const std::string name = item->BusName();
        // The two counters hand the turn back and forth. Step i waits until shown is above i and
        // then sets done to i + 1; this side waits for done to reach i, shows menu i and sets
        // shown to i + 1. With three menus, step 0 runs at shown 1, menu 1 follows at done 1, and
        // step 1 runs at shown 2.
        std::atomic<std::size_t> done{0}, shown{1};
        std::atomic<bool> failed{false};
        std::thread panel([&] {
            // Built inside the thread, since the panel's context belongs to the thread that
            // creates it.
            Panel p;
            if (!p.bus || !p.WaitForOwner(name)) {
                failed = true;
                return;
            }
            for (std::size_t i = 0; i < steps.size(); ++i) {
                if (!p.ServeUntil([&] { return shown.load() > i; })) {
                    failed = true;
                    return;
                }
                steps[i](p, name);
                done = i + 1;
            }
        });
        for (std::size_t i = 1; i <= steps.size() && !failed.load(); ++i) {
            // The item answers the panel's blocking calls only while this thread serves its loop,
            // so waiting here is also what lets the step finish.
            EXPECT_TRUE(ServeItemUntil([&] { return done.load() >= i || failed.load(); }));
            // After the last step there is no further menu; the round only waits for that step.
            if (i < menus.size())
                item->Show(menus[i]);
            shown = i + 1;
        }
        // The thread uses local variables by reference, so it must have ended before the function
        // returns. After the join, the tests can also read what the steps have written.
        panel.join();
        EXPECT_FALSE(failed.load()) << "the panel did not reach the item";
    }

    std::unique_ptr<StatusNotifierItem> item;
    // The tags from the top-level entry down to the chosen one, one list for each choice, in the
    // order they came.
    std::vector<std::vector<long>> chosen;
};

} // namespace

TEST_F(ItemAndPanel, AClickOnAnEntryOfAnEarlierMenuReachesNoOtherEntry)
{
    const StatusItemState withClient = Menu(
        {Entry("Preferences...", kPrefs), Entry("-", -1),
         Entry("Edit Mapping", kEdit, {Entry("Maker | Delay", 8, {Entry("Unit A", 0x40000000), Entry("Unit B", 0x40000001)})}),
         Entry("-", -1), Entry("Quit", kQuit)});
    // The client went and with it the hardware: the entries after "Edit Mapping" move up.
    const StatusItemState without = Menu({Entry("Preferences...", kPrefs), Entry("-", -1),
                                          Entry("No Hardware Connected...", kEdit), Entry("-", -1), Entry("Quit", kQuit)});
    Read first, second, third;
    guint32 revisions[3] = {};
    Run({withClient, without, withClient},
        {[&](Panel& p, const std::string& name) { first = p.OpenedLayout(name, "/MenuBar", &revisions[0]); },
         [&](Panel& p, const std::string& name) {
             // There is no submenu in this menu, so a single read shows all of it.
             second = p.Layout(name, "/MenuBar", &revisions[1]);
             // Clicks the panel sends for what it showed before the rebuild.
             for (const Read& edit : first.children)
                 for (const Read& delay : edit.children) {
                     // These ids belong to the client and its devices, which are no longer in the
                     // menu. The clicks must be ignored, not land on whatever stands there now.
                     p.Click(name, "/MenuBar", delay.id);
                     for (const Read& unit : delay.children)
                         p.Click(name, "/MenuBar", unit.id);
                 }
             for (const Read& entry : second.children)
                 if (entry.label == "Quit")
                     p.Click(name, "/MenuBar", entry.id);
         },
         [&](Panel& p, const std::string& name) { third = p.Layout(name, "/MenuBar", &revisions[2]); }});

    EXPECT_EQ(chosen, (std::vector<std::vector<long>>{{kQuit}})) << "only the click on the shown \"Quit\"";
    EXPECT_LT(revisions[0], revisions[1]);
    EXPECT_LT(revisions[1], revisions[2]);
    // Entries that stayed keep their ids; no id ever names another entry than it did.
    ASSERT_EQ(Labels(second), (std::vector<std::string>{"Preferences...", "-", "No Hardware Connected...", "-", "Quit"}));
    // Index 2 is left out: "Edit Mapping" and "No Hardware Connected..." share a tag, but their
    // titles differ, and the check below demands that they have different ids.
    for (std::size_t i : {0u, 1u, 3u, 4u})
        EXPECT_EQ(second.children[i].id, first.children[i].id) << i;
    std::map<int, std::string> named;
    for (const Read* layout : {&first, &second, &third})
        Name(*layout, "", named);
}

TEST_F(ItemAndPanel, LabelsAreUtf8WithEveryUnderscoreShown)
{
    // In menu labels on the bus a single underscore marks an access key and a double one shows as
    // an underscore, so each is doubled: "__" becomes "____". The byte FF is not valid UTF-8 and
    // becomes U+FFFD, the bytes EF BF BD. The literal is split after \xFF because the "B" that
    // follows would be read as another hex digit.
    const StatusItemState menu = Menu({Entry("Edit Mapping", kEdit,
                                             {Entry("Maker_One | Synth_2 _", 5), Entry("Caf\xC3\xA9 \xE2\x80\x94 Bus", 6),
                                              Entry("Bad\xFF" "Byte", 7), Entry("__", 8)})});
    Read read;
    Run({menu}, {[&](Panel& p, const std::string& name) { read = p.Layout(name, "/MenuBar"); }});
    const Read* edit = Find(read, "Edit Mapping");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(Labels(*edit), (std::vector<std::string>{"Maker__One | Synth__2 __", "Caf\xC3\xA9 \xE2\x80\x94 Bus",
                                                       "Bad\xEF\xBF\xBD" "Byte", "____"}));
}

namespace {

// "Edit Mapping" with a client per way of opening, each with two devices.
StatusItemState ClientsWithDevices(int clients)
{
    std::vector<StatusMenuItem> entries;
    // Client i gets the tag 5 + i. The device tags repeat under every client, so only the path
    // through the client tells them apart.
    for (int i = 0; i < clients; ++i)
        entries.push_back(Entry("Maker | Client " + std::to_string(i), 5 + i,
                                {Entry("Unit A", 0x40000000), Entry("Unit B", 0x40000001)}));
    return Menu({Entry("Preferences...", kPrefs), Entry("Edit Mapping", kEdit, std::move(entries)), Entry("Quit", kQuit)});
}

// Gives null if the top entry or the client is missing. The pointer leads into the layout passed
// in, which must stay alive.
const Read* Client(const Read& layout, int i)
{
    const Read* edit = Find(layout, "Edit Mapping");
    return edit ? Find(*edit, "Maker | Client " + std::to_string(i)) : nullptr;
}

} // namespace

// A panel that builds its menus as the entries' properties come in loses a third level
// that comes with the first layout: the devices under a client come once the panel
// opens the client's entry, in each of the ways panels do, with a LayoutUpdated for it.
TEST_F(ItemAndPanel, AClientsDevicesComeWhenThePanelOpensTheClientsEntry)
{
    using Opener = std::function<void(Panel&, const std::string& name, int id)>;
    const std::vector<std::pair<std::string, Opener>> ways = {
        {"AboutToShow",
         [](Panel& p, const std::string& name, int id) {
             EXPECT_TRUE(p.AboutToShow(name, "/MenuBar", id)) << "the layout changed";
             EXPECT_FALSE(p.AboutToShow(name, "/MenuBar", id)) << "and only the first time";
         }},
        {"AboutToShowGroup",
         [](Panel& p, const std::string& name, int id) {
             // One known and one unknown id go into the same call, so the reply has to sort them:
             // the client among the updates, 99999 among the errors.
             const auto [updates, errors] = p.AboutToShowGroup(name, "/MenuBar", {id, 99999});
             EXPECT_EQ(updates, std::vector<int>{id});
             EXPECT_EQ(errors, std::vector<int>{99999});
         }},
        {"the opened event", [](Panel& p, const std::string& name, int id) { p.Click(name, "/MenuBar", id, "opened"); }},
        {"GetLayout of the entry, depth 1",
         [](Panel& p, const std::string& name, int id) {
             // Reading the children of a closed entry counts as opening it, so the devices must
             // already be in this very reply.
             const Read entry = p.Layout(name, "/MenuBar", nullptr, id, 1);
             EXPECT_EQ(Labels(entry), (std::vector<std::string>{"Unit A", "Unit B"}));
         }},
        {"GetLayout of the entry, depth -1",
         [](Panel& p, const std::string& name, int id) {
             const Read entry = p.Layout(name, "/MenuBar", nullptr, id, -1);
             EXPECT_EQ(Labels(entry), (std::vector<std::string>{"Unit A", "Unit B"}));
         }},
    };
    // There are as many clients as ways, and way i opens client i. Each way then meets an entry
    // that has not been opened yet.
    Run({ClientsWithDevices(int(ways.size()))}, {[&](Panel& p, const std::string& name) {
            // Subscribed before the first read, so that no change after that read goes unheard.
            p.ListenForLayouts(name);
            guint32 before = 0;
            const Read first = p.Layout(name, "/MenuBar", &before);
            for (std::size_t i = 0; i < ways.size(); ++i) {
                SCOPED_TRACE(ways[i].first);
                // Taken from the layout read before anything was opened, so its id can be compared
                // with the one seen after opening.
                const Read* client = Client(first, int(i));
                ASSERT_NE(client, nullptr);
                EXPECT_TRUE(client->submenu) << "it says it has a submenu";
                EXPECT_TRUE(client->children.empty()) << "held back until the panel opens it";
                // Drops the signals of the previous way, so that they cannot pass for this one's.
                p.layouts.clear();
                ways[i].second(p, name, client->id);
                // The openers make blocking calls, which do not deliver signals to the panel. The
                // LayoutUpdated arrives only once the context is served here.
                EXPECT_TRUE(p.ServeUntil([&] { return !p.layouts.empty(); })) << "no LayoutUpdated";
                if (!p.layouts.empty()) {
                    EXPECT_EQ(p.layouts.back().second, client->id);
                    EXPECT_GT(p.layouts.back().first, before);
                }
                guint32 after = 0;
                const Read now = p.Layout(name, "/MenuBar", &after);
                EXPECT_GT(after, before);
                // The next way has to raise the revision above this one, not just above the first.
                before = after;
                const Read* opened = Client(now, int(i));
                ASSERT_NE(opened, nullptr);
                EXPECT_EQ(opened->id, client->id);
                EXPECT_EQ(Labels(*opened), (std::vector<std::string>{"Unit A", "Unit B"}));
                const Read depthOne = p.Layout(name, "/MenuBar", nullptr, client->id, 1);
                EXPECT_EQ(Labels(depthOne), (std::vector<std::string>{"Unit A", "Unit B"}));
                // The last client has no neighbour to look at.
                if (i + 1 < ways.size()) {
                    EXPECT_TRUE(Client(now, int(i) + 1)->children.empty()) << "the next one stays closed";
                }
            }
        }});
}

// An entry that opens a submenu chooses nothing when a panel sends a click for it (some
// send one as the pointer opens it); its devices do.
TEST_F(ItemAndPanel, OnlyAnEntryWithoutSubmenuIsChosenByAClick)
{
    Run({ClientsWithDevices(1)}, {[&](Panel& p, const std::string& name) {
            const Read* edit = nullptr;
            const Read layout = p.OpenedLayout(name, "/MenuBar");
            edit = Find(layout, "Edit Mapping");
            ASSERT_NE(edit, nullptr);
            const Read* client = Client(layout, 0);
            ASSERT_NE(client, nullptr);
            ASSERT_EQ(client->children.size(), 2u);
            // The first two clicks go to entries with a submenu and must choose nothing. The third
            // is for "Unit B", so the one expected path is "Edit Mapping", client tag 5, device
            // tag 0x40000001.
            p.Click(name, "/MenuBar", edit->id);
            p.Click(name, "/MenuBar", client->id);
            p.Click(name, "/MenuBar", client->children[1].id);
        }});
    EXPECT_EQ(chosen, (std::vector<std::vector<long>>{{kEdit, 5, 0x40000001}}));
}

TEST(StatusNotifier, APanelSeesTheItemReadsItsMenuAndChoosesFromIt)
{
    const char* privateBus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    ASSERT_NE(privateBus, nullptr) << "runs under dbus-run-session";
    // Copied at once, because changing the environment may invalidate the pointer that getenv
    // returned.
    const std::string bus = privateBus;
    Testing::XServer x;
    ASSERT_TRUE(x.Running());
    // The X server keeps desktops off any bus; this one is the test's own.
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
    ASSERT_TRUE(Platform::StartDesktop());
    // Set before the status item is created, so that its icon path comes from the staged files.
    setenv("QUORVEL_ROOT", QUORVEL_TEST_STAGE_ROOT, 1);

    // The panel's watcher runs before the item comes, as on a desktop.
    std::atomic<int> phase{0};
    // Written by the panel thread and read here after it has been joined, or, for the problem,
    // after the phase shows the failure.
    std::string item, menu, iconName, themePath, title;
    Read first, rebuilt;
    std::string problem;
    // The phase passes the turn between the threads: 1 the watcher is ready, 2 the menu was read
    // and the clicks were sent, 3 the menu was rebuilt on this side, 4 the panel has read it
    // again. -1 ends the run early, and the problem text is set before it.
    std::thread panel([&] {
        Panel p;
        if (!p.bus || !p.BeWatcher()) {
            problem = "no watcher: " + p.problem;
            phase = -1;
            return;
        }
        phase = 1;
        // The registration arrives as a method call, so the panel must serve its context to
        // receive it.
        if (!p.ServeUntil([&] { return !p.registered.empty(); })) {
            problem = "the item did not register";
            phase = -1;
            return;
        }
        item = p.registered;
        menu = p.Property(item, "Menu");
        iconName = p.Property(item, "IconName");
        themePath = p.Property(item, "IconThemePath");
        title = p.Property(item, "Title");
        first = p.OpenedLayout(item, menu);
        // "Preferences..." has no submenu and can be chosen directly. "Unit A" sits on the third
        // level, which is why the layout was read with its submenus opened.
        if (const Read* prefs = Find(first, "Preferences..."))
            p.Click(item, menu, prefs->id);
        if (const Read* edit = Find(first, "Edit Mapping"))
            if (const Read* delay = Find(*edit, "Maker | Delay"))
                if (const Read* unit = Find(*delay, "Unit A"))
                    p.Click(item, menu, unit->id);
        phase = 2;
        p.ServeUntil([&] { return phase.load() == 3; });
        rebuilt = p.Layout(item, menu);
        phase = 4;
    });
    // Any value but 0 ends the wait, a failure included; that case is sorted out after the menu
    // has been built.
    EXPECT_TRUE(Testing::PumpMainUntil([&] { return phase.load() != 0; }));

    SetupStatusItem(Record);
    AddMenuItem("Preferences...", kPrefs, -1, false, true);
    AddMenuItem("-", -1, -1, false, true);
    AddMenuItem("Edit Mapping", kEdit, -1, false, true);
    AddMenuItem("-", -1, -1, false, true);
    AddMenuItem("Quit", kQuit, -1, false, true);
    AddMenuItem("Plug-Ins", -1, kEdit, false, false);
    AddMenuItem("Maker | Synth", 5, kEdit, true, true);
    AddMenuItem("Maker | Delay", 8, kEdit, true, true);
    AddMenuItem("Unit A", 0x40000000, 8, false, true);
    AddMenuItem("Unit B", 0x40000001, 8, false, false);

    // Waits for the two callbacks as well as the phase, since a click's reply may reach the panel
    // before the callback has run.
    EXPECT_TRUE(Testing::PumpMainUntil([&] { return phase.load() < 0 || (phase.load() == 2 && g_Calls.size() >= 2); }));
    if (phase.load() != 2) {
        // Joined before the test gives up, because destroying a std::thread that is still joinable
        // ends the program.
        panel.join();
        FAIL() << problem;
    }
    // The server rebuilds the menu: no device any more.
    RemoveSubMenu(kEdit);
    EditMenuItem("No Hardware Connected...", kEdit);
    SetMenuItemEnabled(kEdit, false);
    // The menu calls only queue their work. It is carried out before phase 3 tells the panel to
    // read again, or the panel could still see the old menu.
    Platform::MainRunLoop().RunUntilIdle();
    phase = 3;
    EXPECT_TRUE(Testing::PumpMainUntil([&] { return phase.load() == 4; }));
    panel.join();

    // rfind from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(item.rfind("org.kde.StatusNotifierItem-", 0), 0u) << item;
    EXPECT_EQ(menu, "/MenuBar");
    EXPECT_EQ(title, "Quorvel");
    EXPECT_EQ(themePath, std::string(QUORVEL_TEST_STAGE_ROOT) + "/Applications/QuorvelServer.app/Contents/Resources");
    // The panel finds the icon as panels look one up, in the icon theme with the item's
    // theme path added, and it takes the colour the panel gives it: white on a dark panel.
    EXPECT_EQ(iconName, "quorvel-status-symbolic");
    // A theme object of the test's own, so that the added search path does not change the default
    // theme of the process.
    GtkIconTheme* theme = gtk_icon_theme_new();
    gtk_icon_theme_set_screen(theme, gdk_screen_get_default());
    gtk_icon_theme_append_search_path(theme, themePath.c_str());
    GtkIconInfo* info = gtk_icon_theme_lookup_icon(theme, iconName.c_str(), 22, GtkIconLookupFlags(0));
    ASSERT_NE(info, nullptr) << "no icon " << iconName;
    const GdkRGBA white{1, 1, 1, 1};
    gboolean wasSymbolic = FALSE;
    // Draws the icon in the given colour and reports whether it was treated as symbolic. An
    // ordinary icon would keep its own colours.
    GdkPixbuf* drawn = gtk_icon_info_load_symbolic(info, &white, nullptr, nullptr, nullptr, &wasSymbolic, nullptr);
    ASSERT_NE(drawn, nullptr);
    EXPECT_TRUE(wasSymbolic);
    int shown = 0, light = 0;
    const guchar* pixels = gdk_pixbuf_get_pixels(drawn);
    for (int y = 0; y < gdk_pixbuf_get_height(drawn); ++y)
        for (int x = 0; x < gdk_pixbuf_get_width(drawn); ++x) {
            // Rows may be padded, so the row start comes from the rowstride and not from the
            // width.
            const guchar* p = pixels + y * gdk_pixbuf_get_rowstride(drawn) + x * gdk_pixbuf_get_n_channels(drawn);
            // Counts the pixels that are more than about half opaque, and among them those with
            // all three colours above 200. Fainter edge pixels are left out.
            if (gdk_pixbuf_get_has_alpha(drawn) && p[3] > 128) {
                ++shown;
                light += p[0] > 200 && p[1] > 200 && p[2] > 200;
            }
        }
    // 22 * 22 / 8 is 60 in whole numbers, so at least 61 pixels must be visible. This also keeps
    // the next check from passing with zero on both sides.
    EXPECT_GT(shown, 22 * 22 / 8) << "the icon covers a good part of its square";
    EXPECT_EQ(light, shown) << "drawn in the panel's colour";
    g_object_unref(drawn);
    g_object_unref(info);
    g_object_unref(theme);

    EXPECT_EQ(Labels(first), (std::vector<std::string>{"Preferences...", "-", "Edit Mapping", "-", "Quit"}));
    const Read* edit = Find(first, "Edit Mapping");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(Labels(*edit), (std::vector<std::string>{"Plug-Ins", "Maker | Synth", "Maker | Delay"}));
    EXPECT_FALSE(edit->children[0].enabled) << "a section header";
    const Read* delay = Find(*edit, "Maker | Delay");
    ASSERT_NE(delay, nullptr);
    ASSERT_EQ(Labels(*delay), (std::vector<std::string>{"Unit A", "Unit B"}));
    EXPECT_TRUE(delay->children[0].enabled);
    EXPECT_FALSE(delay->children[1].enabled);

    // Each click reached the server's callback as a click in the menu would.
    EXPECT_EQ(g_Calls, (std::vector<std::tuple<long, long, long>>{{kPrefs, -2, 0}, {kEdit, 7, 0x40000000}}));

    EXPECT_EQ(Labels(rebuilt), (std::vector<std::string>{"Preferences...", "-", "No Hardware Connected...", "-", "Quit"}));
    // The rebuilt entry is disabled and has lost its submenu, as the three calls above asked for.
    const Read* gone = Find(rebuilt, "No Hardware Connected...");
    ASSERT_NE(gone, nullptr);
    EXPECT_FALSE(gone->enabled);
    EXPECT_TRUE(gone->children.empty());
    // This test has no fixture to clean up after it, so it takes down the shared status item
    // itself.
    StatusItem::ResetForTesting();
}
