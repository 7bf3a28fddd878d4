#include "Preferences/tests/ShellTestSupport.h"

#include "common/Preferences.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/EventLoop.h"
#include "server/maps/tests/MapTestSupport.h"
#include "shell/ShellBridge.h"

#include <filesystem>

namespace ShellTest {

const Testing::TempHomeAndRoot& Home()
{
    static const Testing::TempHomeAndRoot home;
    static const bool staged = [] {
        const std::string bundle = "/Applications/QuorvelServer.app/Contents/Resources";
        std::filesystem::create_directories(home.Root() + bundle);
        std::filesystem::copy(std::string(QUORVEL_TEST_STAGE_ROOT) + bundle, home.Root() + bundle,
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        return true;
    }();
    (void)staged;
    return home;
}

std::string Resources()
{
    return Home().Root() + "/Applications/QuorvelServer.app/Contents/Resources";
}

QuorvelAppImpl& App()
{
    Home();
    QuorvelAppImpl& app = MapTest::App();
    static const bool loaded = [&app] {
        app.LoadPrefs();
        return true;
    }();
    (void)loaded;
    return app;
}

QuorvelDelegate& Delegate()
{
    App();
    LoadMainMenu();
    return *QuorvelDelegate::Get();
}

void RunMain()
{
    Platform::MainRunLoop().RunUntilIdle();
}

std::string PrefsText()
{
    return Testing::ReadFile(GetPrefsFile());
}

} // namespace ShellTest
