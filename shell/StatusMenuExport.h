#pragma once
// The status item's menu as the D-Bus menu interface (com.canonical.dbusmenu) shows it to
// a panel: the model's items numbered (id 0 is the menu itself), their properties and
// layout, and the answers to the panel's calls, whose arguments come from another
// program. No bus here: the item on the session bus hands each call over and sends the
// reply.
//
// An id names one entry for the whole run: a panel may send a click for a menu it read
// before a rebuild, so an id is never given to another entry. An entry that a rebuild
// keeps (the same titles and tags on its way from the top) keeps its id; every other
// entry gets a new one, and a click on an id the menu no longer has does nothing.
//
// A submenu below the top level's own submenus (a client's devices) is held back from a
// layout until a panel opens its entry (AboutToShow, AboutToShowGroup, the "opened"
// event, or a GetLayout of that entry): a panel that builds its menus as the properties
// of the entries come in may get an entry's children before the entry itself and then
// loses them for good. Its entry says it has a submenu all along; the layout then grows
// by that submenu under a new revision, which the reply tells the item to announce.
//
// Thread contract: one thread (the main thread, where the bus delivers the calls).
#include "shell/StatusItem.h"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

typedef struct _GVariant GVariant;

class StatusMenuExport {
public:
    using Chooser = std::function<void(const std::vector<long>& tagPath)>;
    // Opening and closing of the menu by the user.
    using MenuOpened = std::function<void(bool open)>;

    StatusMenuExport(Chooser choose, MenuOpened opened);

    // Shows this state of the model from the next call on; the revision goes up.
    void Show(const StatusItemState& state);
    const StatusItemState& State() const { return m_State; }
    std::uint32_t Revision() const { return m_Revision; }

    // The answer to one call: the reply's values (a new tuple; null for a method that
    // returns none), or the error the caller gets.
    struct Reply {
        GVariant* values = nullptr;
        bool unknownMethod = false;  // no such method
        std::string error;           // "" when answered
        int layoutGrewAt = -1;       // the entry whose submenu came into the layout; -1 none
    };
    // The call of the method with its arguments, of the method's own signature as the bus
    // checked them. The clicks and the opening and closing it brings wait for Deliver.
    Reply Answer(const std::string& method, GVariant* args);
    // Carries out what the calls answered so far brought: after their replies, since a
    // choice may show a new menu before it returns.
    void Deliver();

private:
    struct Entry {
        const StatusMenuItem* item = nullptr;
        std::vector<long> tagPath;
        std::string key;  // the titles and tags from the top: what makes it the same entry
        std::vector<int> children;
        int level = 0;  // 1 for the top menu's entries
    };

    Reply Dispatch(const std::string& method, GVariant* args);
    void Number(const std::vector<StatusMenuItem>& items, int parent, const std::map<std::string, int>& before);
    int IdFor(const std::string& key, const std::map<std::string, int>& before);
    bool Valid(int id) const { return m_Entries.count(id) != 0; }
    // Whether the layout holds the entry's children now.
    bool ChildrenShown(int id) const;
    // The panel opens the entry: its submenu comes into the layout; whether it was held
    // back until now.
    bool Open(int id);
    GVariant* Properties(int id, const std::vector<std::string>& names) const;
    GVariant* Layout(int id, int depth, const std::vector<std::string>& names) const;
    Reply GetLayout(GVariant* args);
    Reply GetGroupProperties(GVariant* args) const;
    Reply GetProperty(GVariant* args) const;
    Reply AboutToShow(GVariant* args);
    Reply AboutToShowGroup(GVariant* args);
    Reply EventGroup(GVariant* args);
    void Event(int id, const std::string& event);

    // What a call brought, taken in when it came: a choice by its tags (the menu may
    // be renumbered before it is carried out), or the menu opened or closed.
    struct Pending {
        std::vector<long> tagPath;  // empty: the menu opened or closed
        bool open = false;
    };

    Chooser m_Choose;
    MenuOpened m_Opened;
    StatusItemState m_State;
    std::map<int, Entry> m_Entries;
    int m_NextId = 1;  // never handed out before; 0 is the menu
    std::uint32_t m_Revision = 1;
    std::vector<Pending> m_Pending;
    std::set<int> m_OpenedSubmenus;  // held-back submenus a panel has opened
    int m_GrewAt = -1;       // where the current call made the layout grow
};
