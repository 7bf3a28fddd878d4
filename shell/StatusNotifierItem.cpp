/*
 * Puts two objects on the session bus, the item and its menu, and serves both from one Impl that
 * holds the connection, the registrations and the menu's export. Reads of the item's properties
 * are answered from the state last given to Show, while calls on the menu go to StatusMenuExport,
 * and what they brought is delivered after the reply. Show compares the new state with the held
 * one, announces the layout each time and the icon, title and status when they differ. Connecting
 * runs through the main loop with the Impl as callback data, so its destructor cancels or removes
 * what could still call back.
 */
#include "shell/StatusNotifierItem.h"

#include "shell/StatusMenuExport.h"

#include <gio/gio.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";

// The order of the two interfaces matters: OnConnected registers interfaces[0] as the item and
// interfaces[1] as the menu. GDBus checks incoming calls against these signatures before a handler
// runs, so the handlers can unpack their arguments without testing the types again.
constexpr const char* kInterfaces = R"xml(<node>
 <interface name="org.kde.StatusNotifierItem">
  <property name="Category" type="s" access="read"/>
  <property name="Id" type="s" access="read"/>
  <property name="Title" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="WindowId" type="i" access="read"/>
  <property name="IconThemePath" type="s" access="read"/>
  <property name="IconName" type="s" access="read"/>
  <property name="IconPixmap" type="a(iiay)" access="read"/>
  <property name="OverlayIconName" type="s" access="read"/>
  <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
  <property name="AttentionIconName" type="s" access="read"/>
  <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
  <property name="AttentionMovieName" type="s" access="read"/>
  <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
  <property name="ItemIsMenu" type="b" access="read"/>
  <property name="Menu" type="o" access="read"/>
  <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
  <signal name="NewTitle"/>
  <signal name="NewIcon"/>
  <signal name="NewAttentionIcon"/>
  <signal name="NewOverlayIcon"/>
  <signal name="NewToolTip"/>
  <signal name="NewStatus"><arg name="status" type="s"/></signal>
 </interface>
 <interface name="com.canonical.dbusmenu">
  <property name="Version" type="u" access="read"/>
  <property name="TextDirection" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="IconThemePath" type="as" access="read"/>
  <method name="GetLayout">
   <arg name="parentId" type="i" direction="in"/><arg name="recursionDepth" type="i" direction="in"/>
   <arg name="propertyNames" type="as" direction="in"/>
   <arg name="revision" type="u" direction="out"/><arg name="layout" type="(ia{sv}av)" direction="out"/>
  </method>
  <method name="GetGroupProperties">
   <arg name="ids" type="ai" direction="in"/><arg name="propertyNames" type="as" direction="in"/>
   <arg name="properties" type="a(ia{sv})" direction="out"/>
  </method>
  <method name="GetProperty">
   <arg name="id" type="i" direction="in"/><arg name="name" type="s" direction="in"/>
   <arg name="value" type="v" direction="out"/>
  </method>
  <method name="Event">
   <arg name="id" type="i" direction="in"/><arg name="eventId" type="s" direction="in"/>
   <arg name="data" type="v" direction="in"/><arg name="timestamp" type="u" direction="in"/>
  </method>
  <method name="EventGroup">
   <arg name="events" type="a(isvu)" direction="in"/><arg name="idErrors" type="ai" direction="out"/>
  </method>
  <method name="AboutToShow">
   <arg name="id" type="i" direction="in"/><arg name="needUpdate" type="b" direction="out"/>
  </method>
  <method name="AboutToShowGroup">
   <arg name="ids" type="ai" direction="in"/>
   <arg name="updatesNeeded" type="ai" direction="out"/><arg name="idErrors" type="ai" direction="out"/>
  </method>
  <signal name="ItemsPropertiesUpdated">
   <arg type="a(ia{sv})" name="updatedProps"/><arg type="a(ias)" name="removedProps"/>
  </signal>
  <signal name="LayoutUpdated"><arg type="u" name="revision"/><arg type="i" name="parent"/></signal>
  <signal name="ItemActivationRequested"><arg type="i" name="id"/><arg type="u" name="timestamp"/></signal>
 </interface>
</node>)xml";

// The icon name of an image file, with its folder as the theme path; empty when the model
// has no image.
std::pair<std::string, std::string> IconOf(const std::string& path)
{
    if (path.empty())
        return {};
    const std::filesystem::path file(path);
    // For "/opt/img/status.png" this gives the folder "/opt/img" and the name "status". Only the
    // last extension goes, so "status.dark.png" becomes "status.dark".
    return {file.parent_path().string(), file.stem().string()};
}

// The item's icon: the system's own from the icon theme (or, when the theme has none,
// from the theme path beside the status images), drawn as a symbolic icon so that a
// panel gives it its own foreground colour, dark panels as light ones. The status images
// of the model are black, and a black picture is all but invisible on a dark panel.
constexpr const char* kIconName = "quorvel-status-symbolic";

// How often a bus that is not there is looked for.
constexpr guint kRetryMs = 2000;

// The session bus's address: the one the session names, else where a user's bus lies in
// the runtime folder (where it comes when it comes later); empty when neither is known,
// and then only GLib's own search (which may start a bus for the display) is tried, once.
std::string KnownSessionAddress()
{
    // A variable that is set but empty counts as not set.
    if (const char* named = std::getenv("DBUS_SESSION_BUS_ADDRESS"); named && *named)
        return named;
    // A runtime folder of "/run/user/1000" gives "unix:path=/run/user/1000/bus". Whether a socket
    // lies there is not looked at here: a failed attempt shows it, and the timer tries again.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/')
        return std::string("unix:path=") + runtime + "/bus";
    return {};
}

} // namespace

// Thread contract: the main thread, as the class. Numbered steps where the bus comes and
// goes: (1) Connect starts an attempt; (2) OnConnected exports the item and its menu and
// owns the name; (3) OnClosed lets go of all of it, tells the owner when the bus went
// away, and (1) again after kRetryMs.
struct StatusNotifierItem::Impl {
    // The node is null when the XML does not parse, so the destructor and OnConnected test it
    // before use.
    explicit Impl(Chooser choose, MenuOpened opened, BusLost lost)
        : menu(std::move(choose), std::move(opened)), lost(std::move(lost)),
          node(g_dbus_node_info_new_for_xml(kInterfaces, nullptr))
    {
    }

    // Whatever holds a pointer to this Impl is let go here: the attempt under way, the timer, and
    // through Release the registrations and the signal handler. The body runs before the members
    // are destroyed, so no bus call finds the menu half gone.
    ~Impl()
    {
        if (connecting) {
            // The callback of a cancelled attempt still runs later from the main loop. It sees the
            // cancelled error and returns without touching this object.
            g_cancellable_cancel(connecting);
            g_object_unref(connecting);
        }
        if (retry)
            g_source_remove(retry);
        Release();
        if (node)
            g_dbus_node_info_unref(node);
    }

    void Connect()
    {
        // One attempt at a time and one connection at a time. OnConnectionMade clears connecting
        // and Release clears bus, which opens the way for the next attempt.
        if (connecting || bus)
            return;
        std::string address = KnownSessionAddress();
        if (address.empty() && !triedGlibSearch) {
            triedGlibSearch = true;
            // This search is synchronous and holds up the main thread while it runs, another
            // reason for the flag that limits it to one try.
            if (gchar* found = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
                address = found;
                g_free(found);
            }
        }
        if (address.empty())
            return;
        // Set only once an address is known. Without it RetryLater starts no timer, since there
        // would be no place to look.
        retryAddress = true;
        connecting = g_cancellable_new();
        // A connection of its own, not the shared one of g_bus_get, which by default ends the
        // process when the bus closes. The message bus flag makes GDBus introduce itself to the
        // bus daemon, without which no name could be owned.
        g_dbus_connection_new_for_address(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, connecting, OnConnectionMade, this);
    }

    static void OnConnectionMade(GObject*, GAsyncResult* result, gpointer data)
    {
        GError* error = nullptr;
        GDBusConnection* made = g_dbus_connection_new_for_address_finish(result, &error);
        // Tested before data is read: a cancelled attempt means the destructor has run, and data
        // then points to freed memory.
        if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
            g_error_free(error);
            return;  // the item is gone
        }
        auto* self = static_cast<Impl*>(data);
        // Cleared whatever the outcome, since Connect refuses to start while it is set and the
        // retry would come to nothing.
        g_clear_object(&self->connecting);
        if (!made) {
            // With a retry every two seconds the message would fill the log, so it is printed once
            // per outage. OnConnected resets the flag, and the next loss is reported again.
            if (!self->toldMissing)
                std::fprintf(stderr, "%s: no session bus (%s); the status item appears when one comes\n",
                             g_get_prgname() ? g_get_prgname() : "", error ? error->message : "");
            self->toldMissing = true;
            g_clear_error(&error);
            self->RetryLater();
            return;
        }
        self->OnConnected(made);
    }

    void OnConnected(GDBusConnection* made)
    {
        // Takes over the reference that the finish call returned. Release gives it back.
        bus = made;
        toldMissing = false;
        closed = g_signal_connect(bus, "closed", G_CALLBACK(OnClosed), this);
        if (!node)
            return;
        // The objects are registered before the name is requested, so that a program that sees the
        // name appear finds the item and its menu already answering.
        itemObject = g_dbus_connection_register_object(bus, kItemPath, node->interfaces[0], &kItemTable, this,
                                                       nullptr, nullptr);
        menuObject = g_dbus_connection_register_object(bus, kMenuPath, node->interfaces[1], &kMenuTable, this,
                                                       nullptr, nullptr);
        // Process 4242 owns "org.kde.StatusNotifierItem-4242-1". The name is the same after each
        // reconnection, as the process id does not change.
        busName = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
        nameOwner = g_bus_own_name_on_connection(bus, busName.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE, nullptr,
                                                 nullptr, nullptr, nullptr);
        // The watch comes last because its callback sends busName to the watcher, which may then
        // read the item at once. It reports a watcher that already runs as well as one that starts
        // later, so the item is registered again after a panel restart.
        watcherWatch = g_bus_watch_name_on_connection(bus, "org.kde.StatusNotifierWatcher",
                                                      G_BUS_NAME_WATCHER_FLAGS_NONE, OnWatcherAppeared, nullptr, this,
                                                      nullptr);
    }

    static void OnClosed(GDBusConnection*, gboolean vanished, GError*, gpointer data)
    {
        auto* self = static_cast<Impl*>(data);
        // Release must come before the retry: while bus is still set, Connect returns without
        // doing anything.
        self->Release();
        self->RetryLater();
        // The owner hears of it last, when OnBus already answers false and the next attempt is set
        // up. A close that this side asked for is not reported.
        if (vanished && self->lost)
            self->lost();
    }

    // Shared by the destructor and OnClosed. An id of 0 means not held and is skipped, so this
    // also works when OnConnected stopped before registering anything, and a second call does
    // nothing.
    void Release()
    {
        if (!bus)
            return;
        if (watcherWatch)
            g_bus_unwatch_name(watcherWatch);
        if (nameOwner)
            g_bus_unown_name(nameOwner);
        if (itemObject)
            g_dbus_connection_unregister_object(bus, itemObject);
        if (menuObject)
            g_dbus_connection_unregister_object(bus, menuObject);
        watcherWatch = nameOwner = itemObject = menuObject = 0;
        // GDBus may hold references of its own to the connection, so it can outlive the one
        // dropped below. A handler left connected would then be called with a pointer to a
        // destroyed Impl.
        g_signal_handler_disconnect(bus, closed);
        closed = 0;
        g_clear_object(&bus);
    }

    void RetryLater()
    {
        // A timer that is already running is enough; a second one would overwrite its id, and the
        // destructor could no longer remove the first.
        if (retry || !retryAddress)
            return;
        retry = g_timeout_add(kRetryMs, [](gpointer data) -> gboolean {
            auto* self = static_cast<Impl*>(data);
            // The source ends with this call, so its id is forgotten first. A stale id would block
            // later retries and make the destructor remove a source that no longer exists. The
            // timer fires once; a failed attempt starts the next one from OnConnectionMade.
            self->retry = 0;
            self->Connect();
            return G_SOURCE_REMOVE;
        }, this);
    }

    // Returns a new floating value that GDBus takes over, or null for a name it does not know,
    // which OnItemProperty turns into an error.
    GVariant* ItemProperty(const char* name) const
    {
        const StatusItemState& state = menu.State();
        const std::string themePath = IconOf(state.image).first;
        const auto [altPath, altIcon] = IconOf(state.alternateImage);
        const std::string property = name;
        if (property == "Category")
            return g_variant_new_string("ApplicationStatus");
        if (property == "Id")
            return g_variant_new_string("QuorvelServer");
        if (property == "Title")
            return g_variant_new_string(state.menuTitle.c_str());
        if (property == "Status")
            return g_variant_new_string(state.menuEnabled ? "Active" : "Passive");
        if (property == "WindowId")
            return g_variant_new_int32(0);
        // The image's folder wins, and the alternate image's folder serves when there is no image.
        // With image "" and alternateImage "/opt/img/alert.png" the theme path is "/opt/img", and
        // AttentionIconName below answers "alert".
        if (property == "IconThemePath")
            return g_variant_new_string(themePath.empty() ? altPath.c_str() : themePath.c_str());
        if (property == "IconName")
            return g_variant_new_string(state.exists ? kIconName : "");
        if (property == "AttentionIconName")
            return g_variant_new_string(altIcon.c_str());
        if (property == "OverlayIconName" || property == "AttentionMovieName")
            return g_variant_new_string("");
        // No pictures are sent, so panels go by the icon names. The element type has to be given
        // because GLib cannot infer it from an empty array.
        if (property == "IconPixmap" || property == "OverlayIconPixmap" || property == "AttentionIconPixmap")
            return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
        // The "@" takes an array that is already built, and g_variant_new consumes its floating
        // reference, so nothing is left to free.
        if (property == "ToolTip")
            return g_variant_new("(s@a(iiay)ss)", "", g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0),
                                 state.menuTitle.c_str(), "");
        // Tells the host that a click should open the menu rather than call Activate; OnItemCall
        // covers hosts that call it all the same.
        if (property == "ItemIsMenu")
            return g_variant_new_boolean(TRUE);
        if (property == "Menu")
            return g_variant_new_object_path(kMenuPath);
        return nullptr;
    }

    static GVariant* MenuProperty(const char* name)
    {
        const std::string property = name;
        if (property == "Version")
            return g_variant_new_uint32(3);
        if (property == "TextDirection")
            return g_variant_new_string("ltr");
        if (property == "Status")
            return g_variant_new_string("normal");
        // A length of 0 makes an empty string array, and the null pointer is not read.
        if (property == "IconThemePath")
            return g_variant_new_strv(nullptr, 0);
        return nullptr;
    }

    // Each call gets exactly one answer, an error or a value, and either function takes over the
    // invocation, which must not be used afterwards. A null reply.values is sent as an empty
    // tuple.
    void MenuCall(const std::string& method, GVariant* args, GDBusMethodInvocation* call)
    {
        StatusMenuExport::Reply reply = menu.Answer(method, args);
        if (!reply.error.empty())
            g_dbus_method_invocation_return_error(call, G_DBUS_ERROR,
                                                  reply.unknownMethod ? G_DBUS_ERROR_UNKNOWN_METHOD
                                                                      : G_DBUS_ERROR_INVALID_ARGS,
                                                  "%s", reply.error.c_str());
        else
            g_dbus_method_invocation_return_value(call, reply.values);
        // Tested with >= 0 because 0 is a real id, the menu itself; -1 says nothing grew. Sent
        // after the reply on the same connection, so the panel gets its answer first and then the
        // new revision.
        if (reply.layoutGrewAt >= 0)
            Emit(kMenuPath, "com.canonical.dbusmenu", "LayoutUpdated",
                 g_variant_new("(ui)", menu.Revision(), reply.layoutGrewAt));
        // Answered first: a choice may rebuild the menu.
        menu.Deliver();
    }

    // Takes over args in both cases, so callers can build them inline whether or not there is a
    // bus. The null destination in the emit call makes the signal a broadcast.
    void Emit(const char* path, const char* interface, const char* signal, GVariant* args)
    {
        if (bus)
            g_dbus_connection_emit_signal(bus, nullptr, path, interface, signal, args, nullptr);
        else if (args)
            g_variant_unref(g_variant_ref_sink(args));
    }

    // Tells a running watcher of the item, so that the panel shows it.
    void Register()
    {
        // Runs only from OnWatcherAppeared, when bus and busName are set. No callback is given, so
        // the watcher's answer is not waited for; the next appearance of a watcher registers
        // again.
        g_dbus_connection_call(bus, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                               "org.kde.StatusNotifierWatcher", "RegisterStatusNotifierItem",
                               g_variant_new("(s)", busName.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                               nullptr, nullptr, nullptr);
    }

    static void OnItemCall(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant*,
                           GDBusMethodInvocation* call, gpointer data)
    {
        Impl& self = *static_cast<Impl*>(data);
        // The menu opens on any click: the item is a menu.
        if (std::string(method) == "Activate" || std::string(method) == "ContextMenu")
            self.Emit(kMenuPath, "com.canonical.dbusmenu", "ItemActivationRequested", g_variant_new("(iu)", 0, 0u));
        // SecondaryActivate and Scroll have no effect but are answered too, as a call left without
        // a reply would keep its caller waiting until it times out.
        g_dbus_method_invocation_return_value(call, nullptr);
    }

    static GVariant* OnItemProperty(GDBusConnection*, const char*, const char*, const char*, const char* name,
                                    GError** error, gpointer data)
    {
        GVariant* value = static_cast<Impl*>(data)->ItemProperty(name);
        // GDBus expects a value or a set error from this handler, so null must not go back without
        // one.
        if (!value)
            g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
        return value;
    }

    static void OnMenuCall(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* args,
                           GDBusMethodInvocation* call, gpointer data)
    {
        static_cast<Impl*>(data)->MenuCall(method, args, call);
    }

    static GVariant* OnMenuProperty(GDBusConnection*, const char*, const char*, const char*, const char* name,
                                    GError** error, gpointer)
    {
        GVariant* value = MenuProperty(name);
        if (!value)
            g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
        return value;
    }

    static void OnWatcherAppeared(GDBusConnection*, const char*, const char*, gpointer data)
    {
        static_cast<Impl*>(data)->Register();
    }

    // No set handler in either table, since every property in kInterfaces is read-only.
    static constexpr GDBusInterfaceVTable kItemTable = {OnItemCall, OnItemProperty, nullptr, {}};
    static constexpr GDBusInterfaceVTable kMenuTable = {OnMenuCall, OnMenuProperty, nullptr, {}};

    StatusMenuExport menu;
    BusLost lost;
    // Parsed once and used again for each new connection.
    GDBusNodeInfo* node = nullptr;
    GCancellable* connecting = nullptr;  // an attempt under way
    guint retry = 0;                     // the timer of the next attempt
    bool retryAddress = false;           // an address is known: a bus may come there
    bool triedGlibSearch = false;
    bool toldMissing = false;
    // An owned reference, null while there is no bus; OnBus, Connect and Emit go by it.
    GDBusConnection* bus = nullptr;
    gulong closed = 0;
    guint itemObject = 0, menuObject = 0, nameOwner = 0, watcherWatch = 0;
    std::string busName;
};

// Returns an item even when no bus is reached. The connection is completed from the main loop, so
// OnBus is still false on return. The Impl lives on the heap because the callbacks keep its
// address, which does not change when the pointer moves into the item.
std::unique_ptr<StatusNotifierItem> StatusNotifierItem::Start(Chooser choose, MenuOpened opened, BusLost lost)
{
    auto impl = std::make_unique<Impl>(std::move(choose), std::move(opened), std::move(lost));
    impl->Connect();
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<StatusNotifierItem>(new StatusNotifierItem(std::move(impl)));
}

StatusNotifierItem::StatusNotifierItem(std::unique_ptr<Impl> impl) : impl(std::move(impl)) {}

// Defined here because the unique_ptr needs the complete Impl to destroy it, and the header only
// declares it.
StatusNotifierItem::~StatusNotifierItem() = default;

// Keeps the last name after the bus has gone, so a name here does not mean the item is on a bus;
// OnBus tells that.
const std::string& StatusNotifierItem::BusName() const
{
    return impl->busName;
}

bool StatusNotifierItem::OnBus() const
{
    return impl->bus != nullptr;
}

void StatusNotifierItem::Show(const StatusItemState& state)
{
    // A reference to the state the menu holds, which menu.Show replaces. All comparisons must
    // therefore be made before that call; after it they would find no difference.
    const StatusItemState& before = impl->menu.State();
    // The image paths count although IconName is fixed, because the theme path and the attention
    // icon are derived from them.
    const bool iconChanged = state.exists != before.exists || state.image != before.image ||
                             state.alternateImage != before.alternateImage;
    const bool titleChanged = state.menuTitle != before.menuTitle;
    const bool statusChanged = state.menuEnabled != before.menuEnabled;
    impl->menu.Show(state);
    // Parent 0 means the whole menu is to be read again, under the revision that menu.Show has
    // just raised.
    impl->Emit(kMenuPath, "com.canonical.dbusmenu", "LayoutUpdated",
               g_variant_new("(ui)", impl->menu.Revision(), 0));
    if (iconChanged) {
        impl->Emit(kItemPath, "org.kde.StatusNotifierItem", "NewIcon", nullptr);
        impl->Emit(kItemPath, "org.kde.StatusNotifierItem", "NewAttentionIcon", nullptr);
    }
    if (titleChanged)
        impl->Emit(kItemPath, "org.kde.StatusNotifierItem", "NewTitle", nullptr);
    // NewStatus carries its new value, in the same words as the Status property, while the icon
    // and title signals only tell the host to read again.
    if (statusChanged)
        impl->Emit(kItemPath, "org.kde.StatusNotifierItem", "NewStatus",
                   g_variant_new("(s)", state.menuEnabled ? "Active" : "Passive"));
}
