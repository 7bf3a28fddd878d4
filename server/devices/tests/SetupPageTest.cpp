// The device setup pages on the headless view window of the real application, opened by
// the device setup command for a unit on in-memory ports: the keyboard page of the QJ
// MkII and the Solvane Keyboard (pad menus, LED show mode, store to flash, the restores,
// the pads' hits) and the first-generation QJ page of the Trovex QJ and the QJ Compact.
#include "server/devices/tests/ModelTestSupport.h"

#include "midi/FileSystem.h"
#include "platform/ui/Alert.h"
#include "server/app/QuorvelAppImpl.h"
#include "server/devices/IDeviceClass.h"
#include "server/devices/QJMkII.h"
#include "server/devices/QJMkIISetupGUI.h"
#include "server/devices/SolvaneKeyboard.h"
#include "server/devices/SolvaneKeyboardSetupGUI.h"
#include "server/devices/TrovexClasses.h"
#include "server/devices/UsbModelClasses.h"
#include "server/view/QJSetupGUI.h"
#include "server/view/ViewWindow.h"
#include "server/view/widgets/PNGImage.h"
#include "server/view/widgets/PopupMenu.h"
#include "server/view/widgets/PushButton.h"
#include "server/view/widgets/StaticMultilineText.h"
#include "server/view/widgets/StaticText.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace ModelTest;

namespace {

// A read of sixteen bytes (00 10) at address 00 4A. The pads answer it with eight sensitivities
// followed by eight thresholds, and the reply must repeat the five bytes after 68 in front of the
// values.
const std::string kPadsRequest = KeyboardMessage("68 05 00 4A 00 10");

// Sensitivities 10 to 17, thresholds 20 to 27.
void CalibratedUnit(AnsweringClock& clock)
{
    // The first five bytes echo the request and the sixteen values follow. One loop fills both
    // halves: i = 0 to 7 gives 10 to 17, and i = 8 to 15 gives 12 + i, which is 20 to 27.
    Bytes body{0x05, 0x00, 0x4A, 0x00, 0x10};
    for (std::uint8_t i = 0; i < 16; ++i)
        body.push_back(std::uint8_t(i < 8 ? 10 + i : 12 + i));
    clock.Answer(kPadsRequest, KeyboardReply(body));
    // Reports the LED show flag as 0. The page test relies on this, because a device that gets no
    // reply keeps the flag on.
    clock.Answer(KeyboardMessage("68 05 03 59 00 01"), KeyboardReply({0x05, 0x03, 0x59, 0x00, 0x01, 0x00}));
}

ViewWindow& Window()
{
    // The window belongs to the application and outlives a single test, so a page opened by one
    // test has to go with its device or by SetRootView(nullptr).
    return App().GetViewWindow();
}

// The device setup command for the device at position 0, as the menu sends it.
template <class Page>
Page* OpenSetup()
{
    // Queuing alone opens nothing: the server tick on the next line carries the command out. The
    // result is null when the window shows another kind of page or none, so callers check it
    // before use.
    Window().EnqueueEvent({View::FIRST_DEVICE_SETUP, 0, "", -1});
    Window().ServerThreadUpdate(5);
    return dynamic_cast<Page*>(Window().GetPage());
}

// A menu choice as the menu button queues it, carried out by the window's server tick.
void Choose(MenuButton* menu, int value)
{
    // The menu is set before the event is queued because the page takes a pad's pair from its two
    // menus. The event only carries the pad's data ID and the new value.
    menu->SetValue(value);
    Window().EnqueueEvent({menu->GetDataID(), value, "", -1});
    Window().ServerThreadUpdate(5);
}

// The model's update folder is a test's own: the shipped resources are shared by every
// test program.
Testing::TempFolder& UpdateFolder()
{
    // Built on first use and kept until the program ends, so files put here stay visible to later
    // rigs. Tests that make files therefore remove them again.
    static Testing::TempFolder folder;
    return folder;
}

// Redirects the one lookup that names update files. The tests write and delete through the same
// lookup, so a file made for a device lands where its own class will look for it.
template <class Model>
class WithUpdateFolder : public OnPorts<Model> {
public:
    using OnPorts<Model>::OnPorts;
    std::string GetOSUpdateResource(const std::string& name) const override
    {
        return UpdateFolder() / name;
    }
};

// Has the shape of the factory that a Rig takes, so that a test can write Of<QJMkIIClass> and get
// the redirected model instead of the plain one.
template <class Model>
std::unique_ptr<IDeviceClass> Of(const UnitPorts& ports)
{
    return std::make_unique<WithUpdateFolder<Model>>(ports);
}

// Makes a file of the model's update folder.
void PutUpdateFile(const QuorvelDevice& device, const char* name)
{
    // The path comes from the device's own class, so the device must run on a class made by Of;
    // with the plain model the file would land among the shared resources.
    const std::filesystem::path path = device.GetInstance().GetClass().GetOSUpdateResource(name);
    std::filesystem::create_directories(path.parent_path());
    // The content is just the start and end bytes of a System Exclusive message. The stream is a
    // temporary, so the file is written and closed at the end of this statement, before a page can
    // look for it.
    std::ofstream(path) << "\xF0\xF7";
}

// The System Exclusive messages among lines (the pages write no short messages).
Lines Sysex(const Lines& lines)
{
    Lines sysex;
    for (const std::string& line : lines)
        if (line.rfind("F0", 0) == 0)
            sysex.push_back(line);
    return sysex;
}

// The pictures of a page, by file name.
std::vector<std::string> Pictures(const View::View& page)
{
    std::vector<std::string> names;
    for (const auto& child : page.GetChildren())
        if (const auto* image = dynamic_cast<const PNGImage*>(child.get()))
            names.push_back(image->GetPath().substr(image->GetPath().rfind("OS Update/")));
    return names;
}

struct MkIIRig : Rig {
    // The answers are in place while the rig brings the device online, so the pads and the flag
    // are already read when a test opens the page.
    MkIIRig() : Rig(Of<QJMkIIClass>, CalibratedUnit) {}
    QJMkIIQuorvelDevice& MkII() const { return As<QJMkIIQuorvelDevice>(); }
};

// The write that matches kPadsRequest, with 02 in place of 05 and the same address and length. The
// sixteen values must follow, even when only one pad changed.
const std::string kPadBlockPrefix = "68 02 00 4A 00 10";

} // namespace

// The keyboard page ---------------------------------------------------------------------------

TEST(KeyboardSetupPage, ShowsThePadsAndTheLEDShowModeAsTheDeviceReadThem)
{
    MkIIRig rig;
    // Written hands over the lines sent since the last call. Calling it here drops the handshake,
    // so that the later check sees only what opening the page sent.
    rig.Written();
    auto* page = OpenSetup<QJMkIISetupGUI>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetViewingDevice(), rig.device);
    EXPECT_EQ(page->GetTitleText()->GetText(), "Device Calibration");
    const std::string body = page->GetBody()->GetText();
    // A find result of 0 means the body starts with this text, so the eleven line breaks and the
    // indent are checked along with the words.
    EXPECT_EQ(body.find(std::string(11, '\n') + std::string(34, ' ') + "To calibrate drumpads:\n\n"), 0u);
    EXPECT_NE(body.find(std::string(35, ' ') + "- Click \"Save Setup to Device\" to store settings permanently.\n\n"),
              std::string::npos);

    ASSERT_EQ(page->GetPads().size(), 8u);
    for (int i = 0; i < 8; ++i) {
        const auto& pad = page->GetPads()[std::size_t(i)];
        EXPECT_EQ(pad.sensitivity->GetValue(), 10 + i);
        EXPECT_EQ(pad.threshold->GetValue(), 20 + i);
        // Both menus of a pad carry the same ID, from 3 for the first pad to 10 for the last. An
        // event thus names the pad but not the menu, which is why the page has to read both.
        EXPECT_EQ(pad.sensitivity->GetDataID(), i + 3);
        EXPECT_EQ(pad.threshold->GetDataID(), i + 3);
        EXPECT_EQ(pad.hit->GetText(), "-");
    }
    const MenuButton* sens = page->GetPads()[5].sensitivity;
    // One item for each value a MIDI data byte can hold, 0 to 127, so an item's position is also
    // its value.
    EXPECT_EQ(sens->NumItems(), 128);
    EXPECT_EQ(sens->GetMenu().GetItemText(127), "127");
    EXPECT_EQ(sens->GetLabelText()->GetText(), "Sens:");
    EXPECT_DOUBLE_EQ(sens->GetX(), 0.1 + 0.2 + 0.1);
    EXPECT_DOUBLE_EQ(sens->GetY(), 0.22225 + 0.015);

    ASSERT_NE(page->GetSaveButton(), nullptr);
    EXPECT_EQ(page->GetSaveButton()->GetCaption(), "Save Setup to Device");
    EXPECT_FALSE(page->GetSaveButton()->IsActive());
    const auto& added = page->GetAddedWidgets();
    // The widgets are found by their place from the end: the update button last, the LED show menu
    // third from last. A widget added after them moves both lookups, and the one in the next test.
    const auto* update = dynamic_cast<const ActionButton*>(added.back());
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(dynamic_cast<const PopupButton*>(update), nullptr) << "no template files: a plain button";
    EXPECT_EQ(update->GetCaption(), "Update System Settings");
    const auto* led = dynamic_cast<const MenuButton*>(added[added.size() - 3]);
    ASSERT_NE(led, nullptr);
    EXPECT_EQ(led->GetLabelText()->GetText(), "Glintrell Mode:");
    EXPECT_EQ(led->GetValue(), 0) << "the unit reported its LED show off";

    Lines exposed;
    // The eight pads are hardware controls 0x39 to 0x40, that is 57 to 64, and each gets a message
    // of its own in that order. The last two bytes tell the states apart: 50 20 reports to the
    // server, 54 20 returns the pad to the template.
    for (int n = 0x39; n <= 0x40; ++n)
        exposed.push_back(KeyboardMessage("68 00 " + Hex({std::uint8_t(n)}) + " 12 00 02 50 20"));
    EXPECT_EQ(Sysex(rig.Written()), exposed) << "the pads report to the server while the page is shown";
    // Taking the page off the window is what gives the pads back, so no further server tick is
    // needed before the check.
    Window().SetRootView(nullptr);
    Lines returned;
    for (int n = 0x39; n <= 0x40; ++n)
        returned.push_back(KeyboardMessage("68 00 " + Hex({std::uint8_t(n)}) + " 12 00 02 54 20"));
    EXPECT_EQ(Sysex(rig.Written()), returned) << "and go back to the template when it goes";
}

TEST(KeyboardSetupPage, EachPadMenuAndTheLEDShowMenuWriteTheirSettings)
{
    MkIIRig rig;
    auto* page = OpenSetup<QJMkIISetupGUI>();
    ASSERT_NE(page, nullptr);
    // Opening the page has already sent the pads' exposure messages. They are dropped here because
    // the checks below compare the whole output.
    rig.Written();

    // Every pad's two menus, each writing the block with that pad's pair from its menus
    // and the other pads as the device holds them.
    std::vector<Pad> expected;
    for (std::uint8_t i = 0; i < 8; ++i)
        expected.push_back({std::uint8_t(10 + i), std::uint8_t(20 + i)});
    // Holds expected by reference, so each call renders the values as they stand then. The order
    // is all sensitivities, then all thresholds: with pad 0 set to 100, the first value is 64 and
    // the ninth is still 14.
    const auto block = [&] {
        std::string values;
        for (const Pad& pad : expected)
            values += " " + Hex({pad.sensitivity});
        for (const Pad& pad : expected)
            values += " " + Hex({pad.threshold});
        return KeyboardMessage(kPadBlockPrefix + values);
    };
    // The new values, 100 to 107 and 110 to 117, differ from each other and from the old ones, so
    // a write to the wrong pad or the wrong half of the block shows up.
    for (int pad = 0; pad < 8; ++pad) {
        auto& display = page->GetPads()[std::size_t(pad)];
        Choose(display.sensitivity, 100 + pad);
        expected[std::size_t(pad)].sensitivity = std::uint8_t(100 + pad);
        EXPECT_EQ(rig.Written(), (Lines{block()})) << "sensitivity of pad " << pad;
        EXPECT_TRUE(page->GetSaveButton()->IsActive()) << "unsaved changes";
        Choose(display.threshold, 110 + pad);
        expected[std::size_t(pad)].threshold = std::uint8_t(110 + pad);
        EXPECT_EQ(rig.Written(), (Lines{block()})) << "threshold of pad " << pad;
    }
    EXPECT_EQ(rig.MkII().GetPads(), expected);

    // ProcessEvent is the main thread's side: it updates the button at once and leaves the message
    // for the server thread. The empty output before the tick and the 6A 00 after it show the two
    // halves.
    Window().ProcessEvent({View::SETUP_SAVE, 0, "", -1});
    EXPECT_FALSE(page->GetSaveButton()->IsActive());
    EXPECT_TRUE(rig.Written().empty()) << "the main thread never writes to the device";
    Window().ServerThreadUpdate(5);
    EXPECT_EQ(rig.Written(), (Lines{KeyboardMessage("6A 00")})) << "stored to flash by the server thread";

    // The unit reported the flag off, so choosing 1 is a real change. It is sent as a single byte
    // to the flag's own address and leaves the pad block alone.
    Choose(dynamic_cast<MenuButton*>(page->GetAddedWidgets()[page->GetAddedWidgets().size() - 3]), 1);
    EXPECT_EQ(rig.Written(), (Lines{KeyboardMessage("68 02 03 59 00 01 01")}));
    EXPECT_TRUE(rig.MkII().IsGlintrellOn());
    EXPECT_TRUE(page->GetSaveButton()->IsActive());
    Window().ProcessEvent({View::SETUP_SAVE, 0, "", -1});
    // Each save queues its own store, so two clicks before one tick give two 6A 00 messages rather
    // than a merged one.
    Window().ProcessEvent({View::SETUP_SAVE, 0, "", -1});
    EXPECT_FALSE(page->GetSaveButton()->IsActive()) << "inactive after a save, also with nothing changed";
    Window().ServerThreadUpdate(5);
    EXPECT_EQ(rig.Written(), (Lines{KeyboardMessage("6A 00"), KeyboardMessage("6A 00")}));
}

TEST(KeyboardSetupPage, APadHitShowsItsValue)
{
    MkIIRig rig;
    auto* page = OpenSetup<QJMkIISetupGUI>();
    ASSERT_NE(page, nullptr);
    // The third byte is the velocity, 0x40, which the page shows as the decimal text 64. Pad 3 is
    // checked too, so that a hit shown one pad off would be noticed.
    rig.Inject({0x90, 0x28, 0x40});  // pad 4 (control 60)
    rig.Tick();
    EXPECT_EQ(page->GetPads()[4].hit->GetText(), "64");
    EXPECT_EQ(page->GetPads()[3].hit->GetText(), "-");
}

TEST(KeyboardSetupPage, EachRestoreAsksAndSetsItsFlagForTheUpdateSteps)
{
    struct Case {
        std::vector<const char*> files;
        // Counts only the entries on offer, so the same number can mean different restores. Choice
        // 1 is the Quorvel template when both files exist, but all templates when only
        // AllTemplates.syx does.
        int choice;
        std::vector<std::string> entries;
        DefaultRestore restore;
        const char* title;
        // The update step the device should be at afterwards, or -1 where the step is not
        // compared.
        int step;
    } cases[] = {
        {{}, 0, {}, RESTORE_OS, "Restore Default Settings", -1},
        {{"Quorvel.syx", "AllTemplates.syx"}, 0,
         {"Restore OS, Global and Quorvel Templates", "Restore Quorvel Template only", "Restore All Templates"},
         RESTORE_OS, "Restore Default Settings", -1},
        {{"Quorvel.syx", "AllTemplates.syx"}, 1, {}, RESTORE_QUORVEL, "Restore Quorvel Template", 11},
        {{"Quorvel.syx", "AllTemplates.syx"}, 2, {}, RESTORE_TEMPLATES, "Restore All Templates", 12},
        {{"AllTemplates.syx"}, 1, {"Restore OS, Global and Quorvel Templates", "Restore All Templates"},
         RESTORE_TEMPLATES, "Restore All Templates", 12},
        {{"Quorvel.syx"}, 1, {}, RESTORE_QUORVEL, "Restore Quorvel Template", 11},
    };
    for (const Case& c : cases) {
        MkIIRig rig;
        // The files are made before the page opens, because they decide whether the update button
        // is a plain one or a popup and which entries it has.
        for (const char* file : c.files)
            PutUpdateFile(*rig.device, file);
        auto* page = OpenSetup<QJMkIISetupGUI>();
        ASSERT_NE(page, nullptr);
        if (!c.entries.empty()) {
            const auto* popup = dynamic_cast<const PopupButton*>(page->GetAddedWidgets().back());
            ASSERT_NE(popup, nullptr);
            for (std::size_t i = 0; i < c.entries.size(); ++i)
                EXPECT_EQ(popup->GetMenu().GetItemText(int(i)), c.entries[i]);
        }
        // Alerts collect until they are taken, so older ones are cleared before the count of one
        // below.
        Platform::TakeShownAlerts();
        Platform::ScriptAlertResponse(Platform::AlertResponse::Alternate);
        Window().ProcessEvent({View::SETUP_RESTORE, c.choice, "", -1});
        auto alerts = Platform::TakeShownAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].title, c.title);
        EXPECT_EQ(page->GetPads().size(), 8u) << "No changes nothing";

        // The same event again, now answered with Yes. The page changes at once on the main
        // thread, while the request reaches the device only with the next server tick.
        Platform::ScriptAlertResponse(Platform::AlertResponse::Default);
        Window().ProcessEvent({View::SETUP_RESTORE, c.choice, "", -1});
        EXPECT_TRUE(page->GetPads().empty());
        EXPECT_TRUE(page->GetAddedWidgets().empty());
        EXPECT_EQ(page->GetSaveButton(), nullptr);
        EXPECT_EQ(page->GetBody()->GetText(),
                  "Please turn off your device and switch it back on to perform the update.");
        EXPECT_EQ(Pictures(*page), (std::vector<std::string>{"OS Update/Images/6.png", "OS Update/Images/7.png"}));
        EXPECT_FALSE(rig.device->RestoreRequested(c.restore)) << "asked of the device on the server thread";
        Window().ServerThreadUpdate(5);
        EXPECT_TRUE(rig.device->RestoreRequested(c.restore));
        EXPECT_TRUE(rig.device->ShouldShowUpdateScreen());
        if (c.step >= 0)
            EXPECT_EQ(rig.device->GetUpdateStep(), c.step);

        // A queued pad or LED show choice meets no pads and no save button.
        Window().EnqueueEvent({View::SETUP_FIRST_PAD, 5, "", -1});
        Window().EnqueueEvent({View::SETUP_GLINTRELL, 1, "", -1});
        Window().ServerThreadUpdate(5);
        Platform::TakeShownAlerts();
        // The folder outlives the rig. A Quorvel.syx left behind would change the menu of the
        // AllTemplates.syx case and shift its choice 1.
        for (const char* file : c.files)
            std::remove(rig.device->GetInstance().GetClass().GetOSUpdateResource(file).c_str());
    }
}

TEST(KeyboardSetupPage, ARestoreWhileAnotherUpdateWaitsIsRefusedWithAMessage)
{
    MkIIRig rig;
    PutUpdateFile(*rig.device, "Quorvel.syx");
    // Asked of the device directly, before the page exists, so the page meets an update that it
    // did not start itself.
    rig.device->RequestRestoreDefaults(RESTORE_QUORVEL);
    const std::string quorvel = rig.device->GetInstance().GetClass().GetOSUpdateResource("Quorvel.syx");
    auto* page = OpenSetup<QJMkIISetupGUI>();
    ASSERT_NE(page, nullptr);
    Platform::TakeShownAlerts();
    // No answer is scripted, since the page should only tell the user and not ask. The tick
    // further down then shows that nothing was queued for the device either.
    Window().ProcessEvent({View::SETUP_RESTORE, 0, "", -1});
    const auto alerts = Platform::TakeShownAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, "Update in progress") << "no question is asked";
    EXPECT_EQ(page->GetPads().size(), 8u) << "the page stays";
    Window().ServerThreadUpdate(5);
    EXPECT_FALSE(rig.device->RestoreRequested(RESTORE_OS));

    // Sent to the page itself because its return value is what matters here: false leaves the
    // event to others.
    EXPECT_FALSE(Window().GetPage()->HandleUIThreadEvent({View::SETUP_RESTORE, 3, "", -1}))
        << "a value outside the menu is not consumed";
    std::remove(quorvel.c_str());
}

TEST(KeyboardSetupPage, AClickAfterTheDeviceWentNeverReachesIt)
{
    MkIIRig rig;
    ASSERT_NE(OpenSetup<QJMkIISetupGUI>(), nullptr);
    // Closing the list takes the device away under an open page. The events below then arrive with
    // no page, so no page pointer is kept from the line above.
    DeviceList::Close();
    Window().ProcessEvent({View::SETUP_SAVE, 0, "", -1});
    Window().ProcessEvent({View::SETUP_RESTORE, 0, "", -1});
    Window().ServerThreadUpdate(5);
    EXPECT_EQ(Window().GetPage(), nullptr) << "the page went with its device";
    Platform::TakeShownAlerts();
}

TEST(KeyboardSetupPage, TheSolvaneKeyboardsPadsReportWhileItsPageIsShown)
{
    Rig rig(Of<SolvaneKeyboardClass>, CalibratedUnit);
    rig.Written();
    auto* page = OpenSetup<SolvaneKeyboardSetupGUI>();
    ASSERT_NE(page, nullptr);
    // Eight messages, one for each pad. They have the same form as on the QJ MkII but end in 58 40
    // to report to the server and 5F 20 to go back to the template.
    const Lines written = Sysex(rig.Written());
    ASSERT_EQ(written.size(), 8u);
    EXPECT_EQ(written[0], KeyboardMessage("68 00 39 12 00 02 58 40")) << "pad 22 is hardware control 57";
    rig.Inject({0x90, 0x2D, 0x7F});  // the first pad (control 22)
    rig.Tick();
    EXPECT_EQ(page->GetPads()[0].hit->GetText(), "127");
    Window().SetRootView(nullptr);
    // The last of the eight is hardware control 0x40, or 64. Using at(7) makes a shorter list fail
    // by an exception instead of reading past its end.
    EXPECT_EQ(Sysex(rig.Written()).at(7), KeyboardMessage("68 00 40 12 00 02 5F 20"));
}

// The first-generation QJ page ------------------------------------------------------------------

namespace {

void ExpectQJRestorePage(QuorvelDevice& device)
{
    // An ASSERT in this helper ends only the helper, not the calling test, so the callers do
    // nothing after it.
    auto* page = OpenSetup<QJSetupGUI>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetViewingDevice(), &device);
    EXPECT_EQ(page->GetTitleText()->GetText(), "Device Calibration");
    const std::string indent(19, ' ');
    EXPECT_EQ(page->GetBody()->GetText(), "\n\n\n" + indent + "To restore your device to default settings, click\n" +
                                              indent + "the button below and follow the instructions.\n\n" + indent +
                                              "Please note this will overwrite your Quorvel templates." +
                                              std::string(16, '\n'));
    ASSERT_NE(page->GetRestoreButton(), nullptr);
    EXPECT_EQ(page->GetRestoreButton()->GetCaption(), "Restore Factory Settings");
    EXPECT_FALSE(page->GetRestoreButton()->IsActive());

    Platform::TakeShownAlerts();
    Platform::ScriptAlertResponse(Platform::AlertResponse::Alternate);
    // This page takes its restore click as SETUP_SAVE, where the keyboard page uses SETUP_RESTORE.
    // The first answer is No, and the restore button must still be there afterwards.
    Window().ProcessEvent({View::SETUP_SAVE, 0, "", -1});
    auto alerts = Platform::TakeShownAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, "Retore Default Settings");
    EXPECT_EQ(alerts[0].message, "Do you really want to restore your device to default settings?");
    EXPECT_NE(page->GetRestoreButton(), nullptr) << "No leaves the page";

    Platform::ScriptAlertResponse(Platform::AlertResponse::Default);
    Window().ProcessEvent({View::SETUP_SAVE, 0, "", -1});
    EXPECT_EQ(page->GetRestoreButton(), nullptr);
    EXPECT_EQ(page->GetBody()->GetText(), "Please turn off your device and switch it back on to perform the update.");
    EXPECT_EQ(Pictures(*page), (std::vector<std::string>{"OS Update/Images/6.png", "OS Update/Images/7.png"}));
    // Until this tick only the page has changed. The device learns of the restore here, on the
    // server thread.
    Window().ServerThreadUpdate(5);
    EXPECT_TRUE(device.RestoreRequested(RESTORE_OS));
    EXPECT_TRUE(device.ShouldShowUpdateScreen());
    Platform::TakeShownAlerts();
}

} // namespace

TEST(QJSetupPage, TheTrovexQJRestoresItsDefaultSettings)
{
    TrovexTest::Rig rig;
    ExpectQJRestorePage(*rig.device);
}

TEST(QJSetupPage, TheQJCompactRestoresItsDefaultSettings)
{
    // No answers are passed, unlike the keyboard rigs above, since this page shows nothing read
    // back from the unit.
    Rig rig(Of<QJCompactClass>);
    ExpectQJRestorePage(*rig.device);
}
