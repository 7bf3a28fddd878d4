// A keyboard controller with template memory at work with the system on a private JACK
// server. With each part in a process of its own: the simulated QJ MkII goes online
// through its handshake (the server reads its LED show mode and pads back), its knobs
// move the test client's parameters, its LED rings follow the parameters, its touch
// sensors mark the touched control, and the server lets it go at the end. With the
// device list and the view window in the test's process: the setup page of the QJ MkII and of
// the Solvane Keyboard shows the pads the unit reported and changes a pad's sensitivity
// on the simulated unit.
#include "EndToEndSystem.h"

#include "midi/MIDI.h"
#include "server/app/QuorvelAppImpl.h"
#include "server/devices/DeviceList.h"
#include "server/devices/QJMkIISetupGUI.h"
#include "server/devices/TrovexClasses.h"
#include "server/devices/UsbModelClasses.h"
#include "server/view/KeyboardSetupGUI.h"
#include "server/devices/tests/DeviceTestSupport.h"
#include "server/view/ViewWindow.h"
#include "server/view/widgets/PushButton.h"
#include "testing/RunLoopUntil.h"

#include <gtest/gtest.h>

using namespace EndToEnd;

namespace {

const std::vector<std::string> kClient{"--name", "Synth", "--param-names",
                                       "Cutoff,Resonance,Drive,Mix,Attack,Decay,Sustain,Release"};

} // namespace

TEST(KeyboardEndToEnd, TheQJMkIIGoesOnlineAndFollowsTheClientWithKnobsRingsAndTouch)
{
    System system;
    ASSERT_TRUE(system.Ready()) << "no private JACK server";

    std::unique_ptr<Controller> controller = system.StartController({"--model", "QJ MkII"});
    std::unique_ptr<Program> server;
    ASSERT_TRUE(system.StartServerWhenReady(*controller, server));

    // The handshake: the mode message, then the LED show mode and the pads read back;
    // the modulation wheel goes back to the template once the unit is online.
    ASSERT_NE(controller->WaitForLine("identity", "", 20), "") << system.ServerLog();
    ASSERT_NE(controller->WaitForLine("online 1"), "") << system.ServerLog();
    ASSERT_NE(controller->WaitForLine("expose 67 template"), "") << "the handshake ended\n" << system.ServerLog();
    ASSERT_TRUE(controller->WaitForText("left", 0, "Quorvel")) << "the home screen on both displays";
    EXPECT_TRUE(controller->WaitForText("right", 0, "Quorvel"));

    // The client asks for focus: the encoders' parameter names.
    std::unique_ptr<Program> client = system.StartClient(kClient);
    ASSERT_EQ(client->ReadUntil("initialize"), "initialize 1") << client->Output();
    client->WriteLine("focus");
    ASSERT_TRUE(controller->WaitForText("left", 0, "Cutoff")) << controller->Text("left", 0);

    // A knob moves its parameter.
    controller->Send("encoder 1 3");
    const std::string turned = client->ReadUntil("set 0");
    ASSERT_NE(turned, "") << client->Output();
    EXPECT_GT(SetValue(turned), 0.0f);

    // The LED ring of the second encoder follows its parameter: 0.75 lights ring step 8.
    client->WriteLine("param 1 0.75");
    EXPECT_NE(controller->WaitForLine("led 113 8"), "") << "ring 2 at 0.75";
    client->WriteLine("param 1 0.0");
    EXPECT_NE(controller->WaitForLine("led 113 1"), "") << "ring 2 at its bottom";

    // Touching the third encoder marks its value (the third cell of nine characters).
    controller->Send("touch encoder 3 1");
    ASSERT_TRUE(controller->WaitForText("left", 1, "[ 0.00 ]")) << controller->Text("left", 1);
    EXPECT_EQ(controller->Text("left", 1).find("[ 0.00 ]"), 18u) << controller->Text("left", 1);
    controller->Send("touch encoder 3 0");
    ASSERT_NE(controller->WaitForLine("ok touch"), "");

    // Shut-down: the client leaves and the server takes the unit out of its mode.
    EXPECT_TRUE(Quit(*client));
    EXPECT_TRUE(system.StopServer(*server));
    EXPECT_NE(controller->WaitForLine("online 0"), "");
    EXPECT_TRUE(controller->Quit());
}

namespace {

// A keyboard model as the device list finds it on JACK and as the simulated unit plays it.
struct KeyboardModel {
    std::unique_ptr<IDeviceClass> (*make)();
    const char* model;
};

template <class Class>
std::unique_ptr<IDeviceClass> Make()
{
    return std::make_unique<Class>();
}

} // namespace

TEST(KeyboardEndToEnd, TheSetupPageChangesAPadsSensitivityOnTheSimulatedUnit)
{
    for (const KeyboardModel& keyboard :
         {KeyboardModel{Make<QJMkIIClass>, "QJ MkII"}, KeyboardModel{Make<SolvaneKeyboardClass>, "Solvane Keyboard"}}) {
        SCOPED_TRACE(keyboard.model);
        System system;
        ASSERT_TRUE(system.Ready()) << "no private JACK server";
        Testing::TempHomeAndRoot home;
        std::unique_ptr<Controller> controller = system.StartController({"--model", keyboard.model});
        ASSERT_NE(controller->WaitForLine("ready"), "");

        QuorvelAppImpl& app = DeviceTest::App();
        ASSERT_TRUE(MIDI::Open("QuorvelServer", nullptr));
        {
            std::vector<std::unique_ptr<IDeviceClass>> classes;
            classes.push_back(keyboard.make());
            DeviceList::Open(app.GetViewWindow(), std::move(classes));
        }
        ASSERT_TRUE(Testing::RunLoopUntil(
            [&] {
                DeviceList::UpdateDevices(app.GetServer());
                return DeviceList::GetDevices().size() == 1;
            },
            15000))
            << "the unit is found";
        // The first tick goes online; the handshake waits there for the unit's replies.
        DeviceList::ProcessInputs();
        DeviceList::UpdateAndOutputs(5);
        ASSERT_NE(controller->WaitForLine("online 1"), "");

        ViewWindow& window = app.GetViewWindow();
        window.EnqueueEvent({View::FIRST_DEVICE_SETUP, 0, "", -1});
        window.ServerThreadUpdate(5);
        auto* page = dynamic_cast<KeyboardSetupGUI*>(window.GetPage());
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(page->GetPads().size(), 8u);
        EXPECT_EQ(page->GetPads()[2].sensitivity->GetValue(), 64) << "the pads as the unit reported them";
        EXPECT_EQ(page->GetPads()[2].threshold->GetValue(), 10);
        EXPECT_NE(controller->WaitForLine("expose 57 server"), "") << "the pads report to the server";

        MenuButton* sensitivity = page->GetPads()[2].sensitivity;
        sensitivity->SetValue(100);
        window.EnqueueEvent({sensitivity->GetDataID(), 100, "", -1});
        window.ServerThreadUpdate(5);
        EXPECT_NE(controller->WaitForLine("pads 64 64 100 64 64 64 64 64 / 10 10 10 10 10 10 10 10"), "")
            << controller->Process().Output();
        window.ProcessEvent({View::SETUP_SAVE, 0, "", -1});
        window.ServerThreadUpdate(5);
        EXPECT_NE(controller->WaitForLine("flash"), "") << "stored in the unit's flash";

        window.SetRootView(nullptr);
        EXPECT_NE(controller->WaitForLine("expose 64 template"), "") << "the pads go back to the template";
        DeviceList::Close();
        EXPECT_NE(controller->WaitForLine("online 0"), "");
        MIDI::Close(nullptr);
        EXPECT_TRUE(controller->Quit());
    }
}
