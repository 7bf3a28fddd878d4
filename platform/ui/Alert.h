#pragma once
// Modal alerts with up to three buttons. The alert is written as one line "title: text"
// on standard error. On a desktop the user answers it; headless it is answered at once,
// with the request's unattended answer unless a test has scripted the answer.
//
// Thread contract: alerts belong to the main thread, which waits for the answer. The
// test hooks and WithdrawAlert may be called from any thread.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace Platform {

enum class AlertResponse { Default = 0, Alternate = 1, Other = 2 };

// Lets the asker take a question back while it waits for the user, when what it asks
// about has gone: the alert then ends with its unattended answer, or is never shown.
struct AlertWithdrawal {
    std::atomic<bool> withdrawn{false};
};

struct AlertRequest {
    std::string title;            // the header
    std::string message;
    std::string defaultButton;    // "" shows "OK"
    std::string alternateButton;  // "" for none
    std::string otherButton;      // "" for none
    // The answer when nobody can be asked (no display): for a question whose other
    // answer changes or deletes something, the one that changes nothing.
    AlertResponse unattended = AlertResponse::Default;
    // Set when the asker may withdraw the question (WithdrawAlert).
    std::shared_ptr<AlertWithdrawal> withdrawal = nullptr;
};

// Shows the alert and returns the button chosen.
AlertResponse DisplayAlert(const AlertRequest& request);
// Takes the question back: its alert, shown or still to be shown, ends with its
// unattended answer. Any thread; never waits.
void WithdrawAlert(const std::shared_ptr<AlertWithdrawal>& withdrawal);

// Tests: the answers of the next alerts, in order (an answer naming a button the alert
// lacks chooses the default button); and the alerts shown so far (the latest 64), with
// the buttons as shown ("OK" filled in), taken out of the record.
void ScriptAlertResponse(AlertResponse response);
std::vector<AlertRequest> TakeShownAlerts();

} // namespace Platform
