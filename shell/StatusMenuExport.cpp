#include "shell/StatusMenuExport.h"

#include <gio/gio.h>

namespace {

bool Wanted(const std::vector<std::string>& names, const char* name)
{
    if (names.empty())
        return true;
    for (const std::string& n : names)
        if (n == name)
            return true;
    return false;
}

std::vector<std::string> Strings(GVariant* array)
{
    std::vector<std::string> out;
    GVariantIter iter;
    const char* s = nullptr;
    g_variant_iter_init(&iter, array);
    while (g_variant_iter_next(&iter, "&s", &s))
        out.emplace_back(s);
    return out;
}

// A title as a panel's label: well-formed UTF-8 (a byte that starts no character shows as
// the replacement character), and every underscore doubled, since a single one marks the
// next letter as the entry's access key and is not shown.
std::string Label(const std::string& title)
{
    gchar* valid = g_utf8_make_valid(title.data(), static_cast<gssize>(title.size()));
    std::string label;
    for (const gchar* c = valid; *c; ++c) {
        if (*c == '_')
            label += '_';
        label += *c;
    }
    g_free(valid);
    return label;
}

StatusMenuExport::Reply Values(GVariant* values)
{
    StatusMenuExport::Reply reply;
    reply.values = values;
    return reply;
}

StatusMenuExport::Reply Error(const char* text)
{
    StatusMenuExport::Reply reply;
    reply.error = text;
    return reply;
}

} // namespace

StatusMenuExport::StatusMenuExport(Chooser choose, MenuOpened opened)
    : m_Choose(std::move(choose)), m_Opened(std::move(opened))
{
    m_Entries.emplace(0, Entry{});
}

void StatusMenuExport::Show(const StatusItemState& state)
{
    std::map<std::string, int> before;
    for (const auto& [id, entry] : m_Entries)
        if (id != 0)
            before.emplace(entry.key, id);
    m_State = state;
    m_Entries.clear();
    m_Entries.emplace(0, Entry{});
    Number(m_State.items, 0, before);
    // An entry that stays keeps its submenu open to the panel that opened it.
    for (auto opened = m_OpenedSubmenus.begin(); opened != m_OpenedSubmenus.end();)
        opened = Valid(*opened) ? std::next(opened) : m_OpenedSubmenus.erase(opened);
    ++m_Revision;
}

bool StatusMenuExport::ChildrenShown(int id) const
{
    return m_Entries.at(id).level < 2 || m_OpenedSubmenus.count(id) != 0;
}

bool StatusMenuExport::Open(int id)
{
    const Entry& entry = m_Entries.at(id);
    if (entry.children.empty() || ChildrenShown(id))
        return false;
    m_OpenedSubmenus.insert(id);
    ++m_Revision;
    // Several in one call: the panel rereads from the top.
    m_GrewAt = m_GrewAt < 0 ? id : 0;
    return true;
}

void StatusMenuExport::Number(const std::vector<StatusMenuItem>& items, int parent,
                              const std::map<std::string, int>& before)
{
    // Entries alike under one parent (the separators) are told apart by their order.
    std::map<std::string, int> alike;
    for (const StatusMenuItem& item : items) {
        const std::string own = std::to_string(item.tag) + ":" + std::to_string(item.title.size()) + ":" + item.title;
        Entry entry;
        entry.item = &item;
        entry.tagPath = m_Entries[parent].tagPath;
        entry.tagPath.push_back(item.tag);
        entry.key = m_Entries[parent].key + "/" + own + "#" + std::to_string(alike[own]++);
        entry.level = m_Entries[parent].level + 1;
        const int id = IdFor(entry.key, before);
        m_Entries[parent].children.push_back(id);
        m_Entries.emplace(id, std::move(entry));
        if (item.hasSubmenu)
            Number(item.submenu, id, before);
    }
}

int StatusMenuExport::IdFor(const std::string& key, const std::map<std::string, int>& before)
{
    if (const auto kept = before.find(key); kept != before.end())
        return kept->second;
    return m_NextId++;
}

GVariant* StatusMenuExport::Properties(int id, const std::vector<std::string>& names) const
{
    GVariantBuilder props;
    g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
    const StatusMenuItem* item = m_Entries.at(id).item;
    if (!item) {
        if (Wanted(names, "children-display"))
            g_variant_builder_add(&props, "{sv}", "children-display", g_variant_new_string("submenu"));
        return g_variant_builder_end(&props);
    }
    if (item->title == "-") {
        if (Wanted(names, "type"))
            g_variant_builder_add(&props, "{sv}", "type", g_variant_new_string("separator"));
        return g_variant_builder_end(&props);
    }
    if (Wanted(names, "label"))
        g_variant_builder_add(&props, "{sv}", "label", g_variant_new_string(Label(item->title).c_str()));
    if (Wanted(names, "enabled"))
        g_variant_builder_add(&props, "{sv}", "enabled", g_variant_new_boolean(item->enabled));
    if (item->hasSubmenu && Wanted(names, "children-display"))
        g_variant_builder_add(&props, "{sv}", "children-display", g_variant_new_string("submenu"));
    return g_variant_builder_end(&props);
}

GVariant* StatusMenuExport::Layout(int id, int depth, const std::vector<std::string>& names) const
{
    GVariantBuilder children;
    g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
    if (depth != 0 && ChildrenShown(id))
        for (int child : m_Entries.at(id).children)
            g_variant_builder_add(&children, "v", Layout(child, depth < 0 ? -1 : depth - 1, names));
    return g_variant_new("(i@a{sv}av)", id, Properties(id, names), &children);
}

StatusMenuExport::Reply StatusMenuExport::Answer(const std::string& method, GVariant* args)
{
    m_GrewAt = -1;
    Reply reply = Dispatch(method, args);
    reply.layoutGrewAt = m_GrewAt;
    return reply;
}

StatusMenuExport::Reply StatusMenuExport::Dispatch(const std::string& method, GVariant* args)
{
    if (method == "GetLayout")
        return GetLayout(args);
    if (method == "GetGroupProperties")
        return GetGroupProperties(args);
    if (method == "GetProperty")
        return GetProperty(args);
    if (method == "Event") {
        gint32 id = 0;
        const char* event = nullptr;
        g_variant_get(args, "(i&svu)", &id, &event, nullptr, nullptr);
        Event(id, event);
        return {};
    }
    if (method == "EventGroup")
        return EventGroup(args);
    if (method == "AboutToShow")
        return AboutToShow(args);
    if (method == "AboutToShowGroup")
        return AboutToShowGroup(args);
    Reply unknown;
    unknown.unknownMethod = true;
    unknown.error = "unknown method";
    return unknown;
}

StatusMenuExport::Reply StatusMenuExport::GetLayout(GVariant* args)
{
    gint32 parent = 0, depth = -1;
    GVariant* names = nullptr;
    g_variant_get(args, "(ii@as)", &parent, &depth, &names);
    const std::vector<std::string> wanted = Strings(names);
    g_variant_unref(names);
    if (!Valid(parent))
        return Error("no such entry");
    // A panel that reads a submenu by itself is opening it.
    if (depth != 0)
        Open(parent);
    return Values(g_variant_new("(u@(ia{sv}av))", m_Revision, Layout(parent, depth, wanted)));
}

StatusMenuExport::Reply StatusMenuExport::GetGroupProperties(GVariant* args) const
{
    GVariant *ids = nullptr, *names = nullptr;
    g_variant_get(args, "(@ai@as)", &ids, &names);
    const std::vector<std::string> wanted = Strings(names);
    GVariantBuilder out;
    g_variant_builder_init(&out, G_VARIANT_TYPE("a(ia{sv})"));
    GVariantIter iter;
    gint32 id = 0;
    g_variant_iter_init(&iter, ids);
    while (g_variant_iter_next(&iter, "i", &id))
        if (Valid(id))
            g_variant_builder_add(&out, "(i@a{sv})", id, Properties(id, wanted));
    g_variant_unref(ids);
    g_variant_unref(names);
    return Values(g_variant_new("(a(ia{sv}))", &out));
}

StatusMenuExport::Reply StatusMenuExport::GetProperty(GVariant* args) const
{
    gint32 id = 0;
    const char* name = nullptr;
    g_variant_get(args, "(i&s)", &id, &name);
    GVariant* value = nullptr;
    if (Valid(id)) {
        GVariant* props = g_variant_ref_sink(Properties(id, {name}));
        value = g_variant_lookup_value(props, name, nullptr);
        g_variant_unref(props);
    }
    if (!value)
        return Error("no such property");
    Reply reply = Values(g_variant_new("(@v)", g_variant_new_variant(value)));
    g_variant_unref(value);
    return reply;
}

// The panel needs to read the layout again only when a held-back submenu came into it.
StatusMenuExport::Reply StatusMenuExport::AboutToShow(GVariant* args)
{
    gint32 id = 0;
    g_variant_get(args, "(i)", &id);
    if (!Valid(id))
        return Error("no such entry");
    return Values(g_variant_new("(b)", Open(id)));
}

StatusMenuExport::Reply StatusMenuExport::AboutToShowGroup(GVariant* args)
{
    GVariant* ids = nullptr;
    g_variant_get(args, "(@ai)", &ids);
    GVariantBuilder updates, errors;
    g_variant_builder_init(&updates, G_VARIANT_TYPE("ai"));
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    GVariantIter iter;
    gint32 id = 0;
    g_variant_iter_init(&iter, ids);
    while (g_variant_iter_next(&iter, "i", &id)) {
        if (!Valid(id))
            g_variant_builder_add(&errors, "i", id);
        else if (Open(id))
            g_variant_builder_add(&updates, "i", id);
    }
    g_variant_unref(ids);
    return Values(g_variant_new("(aiai)", &updates, &errors));
}

StatusMenuExport::Reply StatusMenuExport::EventGroup(GVariant* args)
{
    GVariantIter* events = nullptr;
    g_variant_get(args, "(a(isvu))", &events);
    GVariantBuilder errors;
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    gint32 id = 0;
    const char* event = nullptr;
    while (g_variant_iter_next(events, "(i&svu)", &id, &event, nullptr, nullptr)) {
        if (Valid(id))
            Event(id, event);
        else
            g_variant_builder_add(&errors, "i", id);
    }
    g_variant_iter_free(events);
    return Values(g_variant_new("(ai)", &errors));
}

// A click chooses the entry; opening and closing of the whole menu is told to the model.
void StatusMenuExport::Event(int id, const std::string& event)
{
    if (!Valid(id))
        return;
    if (id == 0) {
        if (event == "opened" || event == "closed")
            m_Pending.push_back({{}, event == "opened"});
        return;
    }
    // An entry that opens a submenu chooses nothing, as in the menu itself: some panels
    // send a click when the pointer opens it, and that must not show a client's view and
    // close the menu before the user reaches the submenu's devices.
    const Entry& entry = m_Entries.at(id);
    if (event == "clicked" && entry.children.empty())
        m_Pending.push_back({entry.tagPath, false});
    else if (event == "opened")
        Open(id);
}

void StatusMenuExport::Deliver()
{
    const std::vector<Pending> pending = std::move(m_Pending);
    m_Pending.clear();
    for (const Pending& p : pending) {
        if (p.tagPath.empty()) {
            if (m_Opened)
                m_Opened(p.open);
        } else if (m_Choose) {
            m_Choose(p.tagPath);
        }
    }
}
