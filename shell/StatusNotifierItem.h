#pragma once
// The status item as Linux desktops show it: a StatusNotifierItem on the session bus with
// its menu exported through the D-Bus menu interface. It shows the model of StatusItem.h
// (title, the menu with its submenus, enabled flags; in place of the model's black image
// the system's symbolic icon from the icon theme, which panels draw in their own colour,
// with the images' folder as the theme path) and
// hands the user's choice back as the path of tags that leads to the chosen entry. A
// status-item host (the panel) learns of it through the StatusNotifierWatcher whenever
// one runs; without one the item stays on the bus unseen.
//
// The item keeps to whichever session bus there is: without one it looks again every few
// seconds and takes the item up when one comes; when the bus goes away it tells its
// owner, and looks again.
//
// Thread contract: the main thread only, with the GLib main loop as its loop (the GTK
// desktop); the bus delivers calls there, and the callbacks run there.
#include "shell/StatusItem.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class StatusNotifierItem {
public:
    using Chooser = std::function<void(const std::vector<long>& tagPath)>;
    // Opening and closing of the menu by the user.
    using MenuOpened = std::function<void(bool open)>;
    // The session bus the item was on went away.
    using BusLost = std::function<void()>;

    // The item, on the session bus as soon as one is reached.
    static std::unique_ptr<StatusNotifierItem> Start(Chooser choose, MenuOpened opened, BusLost lost);
    ~StatusNotifierItem();
    StatusNotifierItem(const StatusNotifierItem&) = delete;
    StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

    // Shows this state of the model; the host rereads the menu and the icons.
    void Show(const StatusItemState& state);
    // The bus name the item owns ("org.kde.StatusNotifierItem-PID-1"); "" before the
    // first bus.
    const std::string& BusName() const;
    // Whether it is on a bus now.
    bool OnBus() const;

    struct Impl;

private:
    explicit StatusNotifierItem(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl;
};
