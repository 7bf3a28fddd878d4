// The status item's menu as a panel calls it over the session bus: a method of the D-Bus
// menu interface with arguments from another program (the bus checked their types only)
// on a menu such as the server builds, whose choices rebuild it as the server's do.
#include "shell/StatusMenuExport.h"

#include <gio/gio.h>

#include <cstdint>
#include <string>

namespace {

struct Method {
    const char* name;
    const char* in;  // the arguments' signature
};
const Method kMethods[] = {{"GetLayout", "(iias)"},       {"GetGroupProperties", "(aias)"},
                           {"GetProperty", "(is)"},        {"Event", "(isvu)"},
                           {"EventGroup", "(a(isvu))"},    {"AboutToShow", "(i)"},
                           {"AboutToShowGroup", "(ai)"},   {"Undeclared", "()"}};

StatusMenuItem Item(const std::string& title, long tag, bool enabled = true)
{
    StatusMenuItem item;
    item.title = title;
    item.tag = tag;
    item.enabled = enabled;
    return item;
}

// The fixed entries, and clients under "Edit Mapping", each with the devices that may map
// it once there are several.
StatusItemState ServerMenu(int clients)
{
    StatusItemState state;
    state.exists = state.menuEnabled = true;
    state.menuTitle = "Quorvel";
    StatusMenuItem edit = Item("Edit Mapping", 0x73685677, clients > 0);
    edit.hasSubmenu = clients > 0;
    edit.submenu.push_back(Item("Plug-Ins", -1, false));
    for (int c = 0; c < clients; ++c) {
        StatusMenuItem client = Item("Maker | Client " + std::to_string(c), c + 1);
        client.hasSubmenu = c % 2 == 1;
        client.submenu = {Item("Unit A", 0x40000000), Item("Unit B", 0x40000001, false)};
        edit.submenu.push_back(client);
    }
    state.items = {Item("Preferences...", 0x73685072), Item("-", 0), edit, Item("-", 0), Item("Quit", 0x71756974)};
    return state;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const Method& method = kMethods[data[0] % (sizeof kMethods / sizeof kMethods[0])];
    int choices = 0;
    StatusMenuExport* self = nullptr;
    StatusMenuExport menu([&](const std::vector<long>&) { self->Show(ServerMenu(++choices % 4)); }, [](bool) {});
    self = &menu;
    menu.Show(ServerMenu(3));
    // As the bus hands them over: in normal form, of the declared signature.
    GBytes* bytes = g_bytes_new(data + 1, size - 1);
    GVariant* sent = g_variant_ref_sink(g_variant_new_from_bytes(G_VARIANT_TYPE(method.in), bytes, FALSE));
    GVariant* args = g_variant_get_normal_form(sent);
    const StatusMenuExport::Reply reply = menu.Answer(method.name, args);
    if (reply.values)
        g_variant_unref(g_variant_ref_sink(reply.values));
    menu.Deliver();
    g_variant_unref(args);
    g_variant_unref(sent);
    g_bytes_unref(bytes);
    return 0;
}
