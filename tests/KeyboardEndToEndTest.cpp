// A keyboard controller with template memory at work with the whole system, each part in
// a process of its own on a private JACK server: the simulated QJ MkII goes online
// through its handshake (the server reads its LED show mode and pads back), its knobs
// move the test client's parameters, its LED rings follow the parameters, its touch
// sensors show the touched control, and the server lets it go at the end.
#include "EndToEndSystem.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <sstream>

using namespace EndToEnd;

namespace {

const std::vector<std::string> kClient{"--name", "Synth", "--param-names",
                                       "Cutoff,Resonance,Drive,Mix,Attack,Decay,Sustain,Release"};

float SetValue(const std::string& line)
{
    std::istringstream words(line);
    std::string set;
    int index = 0;
    float value = -1.0f;
    words >> set >> index >> value;
    return value;
}

} // namespace

TEST(KeyboardEndToEnd, TheQJMkIIGoesOnlineAndFollowsTheClientWithKnobsRingsAndTouch)
{
    System system;
    ASSERT_TRUE(system.Ready()) << "no private JACK server";

    std::unique_ptr<Controller> controller = system.StartController({"--model", "QJ MkII"});
    ASSERT_NE(controller->WaitForLine("ready"), "");
    std::unique_ptr<Program> server = system.StartServer();

    // The handshake: the mode message, then the LED show mode and the pads read back;
    // the modulation wheel goes back to the template once the unit is online.
    ASSERT_NE(controller->WaitForLine("identity"), "") << system.ServerLog();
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
    ASSERT_TRUE(controller->WaitForText("left", 1, "[")) << controller->Text("left", 1);
    const std::size_t mark = controller->Text("left", 1).find('[');
    EXPECT_TRUE(mark >= 18 && mark < 27) << controller->Text("left", 1);
    controller->Send("touch encoder 3 0");
    ASSERT_NE(controller->WaitForLine("ok touch"), "");

    // Shut-down: the client leaves and the server takes the unit out of its mode.
    client->WriteLine("quit");
    EXPECT_EQ(client->ReadUntil("bye"), "bye");
    EXPECT_EQ(client->WaitForExit(), 0);
    kill(server->Pid(), SIGTERM);
    EXPECT_NE(controller->WaitForLine("online 0"), "");
    EXPECT_EQ(server->WaitForExit(), 0) << system.ServerLog();
    controller->Send("quit");
    EXPECT_EQ(controller->Process().WaitForExit(), 0);
}
