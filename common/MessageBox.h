#pragma once
// The message box of every error, warning and question. Main thread only: the call
// waits until the user answers.
#include <memory>
#include <string>

namespace Platform {
struct AlertWithdrawal;
}

// Button sets, in the bits 0xF0 of the flags; any other value shows OK alone.
enum : unsigned {
    kMessageBoxOkCancel = 0x10,     // OK, "Cancel"
    kMessageBoxYesNo = 0x20,        // "Yes", "No"
    kMessageBoxYesNoCancel = 0x40,  // "Yes", "No", "Cancel"
};
// With kMessageBoxYesNo: "No" is the default button.
enum : unsigned { kMessageBoxDefaultNo = 0x100 };
// When nobody can be asked (no display) a question is answered "No" or "Cancel", the
// answer that changes nothing; with this flag a Yes/No question is answered "Yes" (a
// phone on this machine may control the server).
enum : unsigned { kMessageBoxUnattendedYes = 0x200 };

// Shows message under the header title. 1 for OK or "Yes", 0 for "Cancel" or "No", 2 for
// the third button. parent is not used.
int ShowMessageBox(void* parent, const std::string& message, const std::string& title, unsigned flags);
// The same for a question the asker may take back (Platform::WithdrawAlert) before the
// user answers: it then ends, or is never shown, with the answer that changes nothing.
int ShowMessageBox(void* parent, const std::string& message, const std::string& title, unsigned flags,
                   const std::shared_ptr<Platform::AlertWithdrawal>& withdrawal);

// The message of a user's request that failed with error: "Quorvel was unable to carry
// out your request." with the error, in an OK box titled "Quorvel".
void ShowRequestFailedMessage(void* parent, const std::string& error);

// From any thread, without waiting: the message box (OK alone) shown on the main thread
// when it next runs its loop. For what a thread that may not wait has to tell the user.
void PostMessageBox(const std::string& message, const std::string& title);
void PostRequestFailedMessage(const std::string& error);
