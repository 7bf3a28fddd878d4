#include "common/MessageBox.h"

#include "platform/ui/Alert.h"
#include "platform/ui/EventLoop.h"

#include <utility>

int ShowMessageBox(void* parent, const std::string& message, const std::string& title, unsigned flags)
{
    return ShowMessageBox(parent, message, title, flags, nullptr);
}

int ShowMessageBox(void*, const std::string& message, const std::string& title, unsigned flags,
                   const std::shared_ptr<Platform::AlertWithdrawal>& withdrawal)
{
    Platform::AlertRequest alert;
    alert.withdrawal = withdrawal;
    alert.title = title;
    alert.message = message;
    switch (flags & 0xF0) {
    case kMessageBoxOkCancel:
        alert.alternateButton = "Cancel";
        alert.unattended = Platform::AlertResponse::Alternate;
        break;
    case kMessageBoxYesNo: {
        alert.defaultButton = "Yes";
        alert.alternateButton = "No";
        const bool yes = (flags & kMessageBoxUnattendedYes) != 0;
        alert.unattended = yes ? Platform::AlertResponse::Default : Platform::AlertResponse::Alternate;
        if (flags & kMessageBoxDefaultNo) {
            std::swap(alert.defaultButton, alert.alternateButton);
            alert.unattended = yes ? Platform::AlertResponse::Alternate : Platform::AlertResponse::Default;
        }
        break;
    }
    case kMessageBoxYesNoCancel:
        alert.defaultButton = "Yes";
        alert.alternateButton = "No";
        alert.otherButton = "Cancel";
        alert.unattended = Platform::AlertResponse::Other;
        break;
    default:
        break;
    }
    const bool noFirst = alert.defaultButton == "No";
    switch (Platform::DisplayAlert(alert)) {
    case Platform::AlertResponse::Default: return noFirst ? 0 : 1;
    case Platform::AlertResponse::Alternate: return noFirst ? 1 : 0;
    case Platform::AlertResponse::Other: return 2;
    }
    return 1;
}

namespace {

std::string RequestFailedText(const std::string& error)
{
    return "Quorvel was unable to carry out your request.\n\nThe error was: " + error +
           "\n\nSorry for the inconvenience!";
}

} // namespace

void ShowRequestFailedMessage(void* parent, const std::string& error)
{
    ShowMessageBox(parent, RequestFailedText(error), "Quorvel", 0);
}

void PostMessageBox(const std::string& message, const std::string& title)
{
    Platform::PostToMainThread([message, title] { ShowMessageBox(nullptr, message, title, 0); });
}

void PostRequestFailedMessage(const std::string& error)
{
    PostMessageBox(RequestFailedText(error), "Quorvel");
}
