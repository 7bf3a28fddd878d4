#pragma once
// A user command of the on-screen view: handed to the page at once on the main thread,
// queued for the server thread, or attached to a notification as the action of its link.
// A plain value; copies are independent.
#include <cstdint>
#include <string>

namespace View {

// The shared command codes. Each says who posts it and which view carries it out; the
// setup pages use the small codes 0 to 10 of their own widgets (see SetupCommand).
enum Command : std::int32_t {
    NO_EVENT = -1,           // the null event; also the begin-edit code that announces nothing
    NOTHING = 0,
    TEXT_EDIT_ENDED = 257,   // extra: the data id of the editable text
    OPEN_PREFERENCES = 258,  // at page param
    DESELECT = 259,
    SELECT_CONTROL = 260,    // param: the edit control's data id
    CLEAR_CONTROL = 261,     // param: data id
    CONTROL_CHANGED = 262,   // param 0 moved or touched, 1 refreshed; extra: data id
    SWAP_CONTROLS = 263,     // param: dropped control; extra: mapped index of the target
    RENAME_CONTROL = 264,    // text: the new name; extra: data id
    BROWSER_CELL = 265,      // param: client index; extra: data id of the target cell
    RENAME_INSTANCE = 267,   // text: the new instance name
    MAPPING_TYPE = 268,      // param: the type
    ENABLE_LEARN = 269,      // param 0 off, 1 on, 2 latch; as a link: learn off on device param
    EDIT_TYPE = 270,         // param: index of the value type
    EDIT_MAX = 271,          // 271 to 276: text is the field's number
    EDIT_MIN = 272,
    EDIT_HIGH = 273,
    EDIT_LOW = 274,
    EDIT_POINTS = 275,
    EDIT_STEP = 276,
    ASSIGN_PARAMETER = 277,  // param: the parameter index
    HELP_MIN = 278,          // 278 to 283: help lines of the edit panel's fields
    HELP_MAX = 279,
    HELP_POINTS = 280,
    HELP_SIZE = 281,
    HELP_FROM = 282,
    HELP_TO = 283,
    CLEAR_ALL = 284,         // 284 to 292 act on the map the view shows
    REVERT_TO_CLIENT = 285,
    SAVE_AS_DEFAULT = 286,
    ADD_PAGE = 287,
    REMOVE_PAGE = 288,
    LOAD_MAPPING = 289,      // from the file named in text
    SAVE_MAPPING = 290,      // to the file named in text
    PAGE_UP = 291,
    PAGE_DOWN = 292,
    FIRST_DEVICE_SETUP = 299,      // plus the device's position, up to 307
    LAST_DEVICE_SETUP = 307,
    UPDATE_NEXT = 308,             // the firmware-update page's buttons
    UPDATE_START = 309,
    UPDATE_PROGRESS_CLICK = 310,
    KEYBOARD_CHANNEL = 311,        // 311 to 315: param is the menu value
    KEYBOARD_OCTAVE = 312,
    KEYBOARD_TRANSPOSE = 313,
    KEYBOARD_AFTERTOUCH = 314,
    KEYBOARD_CURVE = 315,
    SHOW_PARTNER = 326,
    OPEN_MAPPING_EDITOR = 327,     // client id param on the device at position extra
    NO_COMMAND = 328,
};

// The change notifications the view window sends its page (View::View::Notify).
enum Notification : std::int32_t {
    NOTIFY_REFRESH = -1,
    NOTIFY_CLIENT_NAMES = 266,
    NOTIFY_INSTANCE_NAME = 267,
    NOTIFY_LEARN = 269,
    NOTIFY_BROWSER_PAGE = 316,
    NOTIFY_KEYBOARD = 317,
    NOTIFY_PARAM_COUNT = 318,
    NOTIFY_PARAM_INFO = 319,       // data: the parameter index
    NOTIFY_CONTROL_NAME = 320,     // data: the EditControl
    NOTIFY_CONTROL_VALUE = 321,    // data: the EditControl
    NOTIFY_PRESET = 322,
    NOTIFY_LISTENING = 323,        // data: the flag
    NOTIFY_KEYSTROKE = 324,        // data: the learned KeyEvent list
    NOTIFY_EDITOR_STATE = 325,
};

// The data ids of the device setup pages' own widgets, posted as event types.
enum SetupCommand : std::int32_t {
    SETUP_SAVE = 0,        // "Save Setup to Device"; on the QJ page the restore button
    SETUP_RESTORE = 1,     // "Update System Settings"
    SETUP_GLINTRELL = 2,   // the LED show menu
    SETUP_FIRST_PAD = 3,   // 3 to 10: the menus of pad code - 3
    SETUP_LAST_PAD = 10,
    // Queued by a setup page's main-thread buttons for the server thread, which alone
    // writes to the device: store to flash, and a restore (param: the DefaultRestore).
    SETUP_DEVICE_FLASH = 11,
    SETUP_DEVICE_RESTORE = 12,
};

// The payload of a drag-and-drop gesture: kind 0 offers nothing, 1 an edit control (id
// its data id), 2 a plug-in browser cell (id its client index).
struct Data {
    std::int32_t kind = 0;
    std::int32_t id = 0;
    bool operator==(const Data&) const = default;
};

struct Event {
    std::int32_t type = 0;   // the command; 0 does nothing
    std::int32_t param = 0;
    std::string text;        // a file name, an instance name, a number, or a link's label
    std::int32_t extra = -1;

    // What a queue pop yields when it cannot take its lock.
    static Event Null() { return {-1, 0, {}, -1}; }

    bool operator==(const Event&) const = default;
};

} // namespace View
