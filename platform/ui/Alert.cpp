#include "platform/ui/Alert.h"

#include "platform/ui/Desktop.h"
#include "platform/ui/EventLoop.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <mutex>
#include <utility>

namespace Platform {
namespace {

std::mutex g_Lock;
std::deque<AlertResponse> g_Script;
std::vector<AlertRequest> g_Shown;
// The record keeps the latest alerts only: a server asked the same question for ever
// (a peer that keeps coming back) must not keep every answered question.
constexpr std::size_t kKeptShown = 64;

void Record(const AlertRequest& shown)
{
    if (g_Shown.size() >= kKeptShown)
        g_Shown.erase(g_Shown.begin());
    g_Shown.push_back(shown);
}

AlertResponse NextAnswer(const AlertRequest& shown)
{
    std::lock_guard<std::mutex> hold(g_Lock);
    Record(shown);
    AlertResponse answer = shown.unattended;
    if (!g_Script.empty()) {
        answer = g_Script.front();
        g_Script.pop_front();
    }
    if ((answer == AlertResponse::Alternate && shown.alternateButton.empty()) ||
        (answer == AlertResponse::Other && shown.otherButton.empty()))
        return AlertResponse::Default;
    return answer;
}

std::string OneLine(std::string text)
{
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

} // namespace

AlertResponse DisplayAlert(const AlertRequest& request)
{
    AlertRequest shown = request;
    if (shown.defaultButton.empty())
        shown.defaultButton = "OK";
    if (shown.withdrawal && shown.withdrawal->withdrawn)
        return shown.unattended;
    std::fprintf(stderr, "%s: %s\n", OneLine(shown.title).c_str(), OneLine(shown.message).c_str());
    if (const std::optional<AlertResponse> answer = CurrentDesktop().AskUser(shown)) {
        std::lock_guard<std::mutex> hold(g_Lock);
        Record(shown);
        return *answer;
    }
    return NextAnswer(shown);
}

void WithdrawAlert(const std::shared_ptr<AlertWithdrawal>& withdrawal)
{
    if (!withdrawal || withdrawal->withdrawn.exchange(true))
        return;
    // Set first: an alert the main thread has yet to show sees it and is not shown.
    PostToMainThread([withdrawal] { CurrentDesktop().EndAlerts(withdrawal.get()); });
}

void ScriptAlertResponse(AlertResponse response)
{
    std::lock_guard<std::mutex> hold(g_Lock);
    g_Script.push_back(response);
}

std::vector<AlertRequest> TakeShownAlerts()
{
    std::lock_guard<std::mutex> hold(g_Lock);
    return std::exchange(g_Shown, {});
}

} // namespace Platform
