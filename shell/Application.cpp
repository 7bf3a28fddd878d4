// Loading the application, running its event loop, and the bridge to the application
// delegate.
#include "Preferences/QuorvelDelegate.h"
#include "Preferences/ShellNibs.h"
#include "common/MessageBox.h"
#include "common/Preferences.h"
#include "midi/Errors.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/EventLoop.h"
#include "platform/ui/Nib.h"
#include "platform/ui/ProcessArguments.h"
#include "platform/ui/QuitSignals.h"
#include "shell/ScriptCommands.h"
#include "shell/ShellBridge.h"

namespace {

// The shared application: the owner of the main menu.
class SharedApplication : public Platform::NibOwner {};

// Runs fn with the delegate on the main thread: at once there, else posted; nothing
// without a delegate.
void WithDelegate(std::function<void(QuorvelDelegate&)> fn, bool atOnceOnMain)
{
    auto run = [fn = std::move(fn)] {
        if (QuorvelDelegate* delegate = QuorvelDelegate::Get())
            fn(*delegate);
    };
    if (atOnceOnMain && Platform::IsMainThread())
        run();
    else
        Platform::PostToMainThread(std::move(run));
}

std::function<void(int)> g_PrefsHook;  // tests only

} // namespace

void SetPrefsRequestHookForTesting(std::function<void(int page)> hook)
{
    g_PrefsHook = std::move(hook);
}

bool ApplicationLoad()
{
    // A signal ends the application as the menu's Quit does.
    Platform::InstallQuitSignals(QuitEventLoop);
    RegisterScriptCommands();
    return true;
}

bool LoadMainMenu()
{
    if (QuorvelDelegate::Get())
        return true;
    static SharedApplication application;
    RegisterShellNibs();
    return Platform::LoadNib("MainMenu", application);
}

int RunEventLoop()
{
    LoadMainMenu();
    const auto arguments = Platform::ProcessArguments();
    // The setup wizard: asked for, or the first start of a user on a desktop.
    const bool firstStart = Preferences::IsNewUser() && Platform::CurrentDesktop().IsOnScreen();
    if ((arguments.size() > 1 && arguments[1] == "-setup") || firstStart)
        ShowPrefs(1);
    // A command that fails is reported to the user, and the server goes on serving:
    // the loop took the failed work off its queue before running it.
    for (;;) {
        try {
            Platform::RunApplicationEventLoop();
            return 1;
        } catch (const GeneralError& e) {
            ShowRequestFailedMessage(nullptr, e.what());
        }
    }
}

void QuitEventLoop()
{
    // The server ends even with a question or a menu open; what they would have changed
    // stays as it is.
    Platform::EndQuestions();
    Platform::QuitApplicationEventLoop();
}

bool ShowPrefs(int page)
{
    if (g_PrefsHook)
        g_PrefsHook(page);
    WithDelegate([page](QuorvelDelegate& d) { d.showPrefs(page); }, true);
    return true;
}

bool HidePrefs()
{
    if (g_PrefsHook)
        g_PrefsHook(-1);
    WithDelegate([](QuorvelDelegate& d) { d.hidePrefs(); }, true);
    return true;
}

void OnUpdateDevices()
{
    WithDelegate([](QuorvelDelegate& d) { d.updateDevices(); }, false);
}

void OnUpdateClientList()
{
    WithDelegate([](QuorvelDelegate& d) { d.updateClientList(); }, false);
}
