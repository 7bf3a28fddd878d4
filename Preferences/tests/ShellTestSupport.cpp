/*
 * Builds the fixture the shell tests share, in layers: Delegate() calls App(), which calls Home(),
 * so the temporary root is filled before the application is asked for. Function-local statics do
 * the staging and the reading of preferences once per process, so later tests meet the files and
 * settings that earlier ones left.
 */
#include "Preferences/tests/ShellTestSupport.h"

#include "common/Preferences.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/EventLoop.h"
#include "server/maps/tests/MapTestSupport.h"
#include "shell/ShellBridge.h"

#include <cairo.h>

#include <filesystem>
#include <fstream>

namespace ShellTest {

const Testing::TempHomeAndRoot& Home()
{
    static const Testing::TempHomeAndRoot home;
    static const bool staged = [] {
        const std::string bundle = "/Applications/QuorvelServer.app/Contents/Resources";
        // Makes the whole chain of folders first, since a recursive copy creates only the last
        // folder of its target.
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
    // Called for its side effect: the temporary home must exist before MapTest::App() is reached.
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

// A DAW bundle in the root: its Info.plist names the icon, which is written unless told not to.
std::string MakeDaw(const std::string& name, bool icon)
{
    const std::string app = Home().Root() + "/Applications/" + name + ".app";
    std::filesystem::create_directories(app + "/Contents/Resources");
    // The unnamed stream closes at the end of the statement, so the file is complete before a scan
    // reads it.
    std::ofstream(app + "/Contents/Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>CFBundleIconFile</key><string>app.png</string></dict></plist>\n";
    // Without the picture the plist still names app.png, which gives a bundle whose icon is
    // missing.
    if (icon) {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 32, 32);
        cairo_surface_write_to_png(surface, (app + "/Contents/Resources/app.png").c_str());
        cairo_surface_destroy(surface);
    }
    return app;
}

} // namespace ShellTest
