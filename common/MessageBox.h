#pragma once
// The message box of every error, warning and question. Main thread only: the call
// waits until the user answers.
#include <string>

// Button sets, in the bits 0xF0 of the flags; any other value shows OK alone.
enum : unsigned {
    kMessageBoxOkCancel = 0x10,     // OK, "Cancel"
    kMessageBoxYesNo = 0x20,        // "Yes", "No"
    kMessageBoxYesNoCancel = 0x40,  // "Yes", "No", "Cancel"
};

// Shows message under the header title. 1 for the first button (OK or "Yes"), 0 for the
// second, 2 for the third. parent is not used.
int ShowMessageBox(void* parent, const std::string& message, const std::string& title, unsigned flags);
