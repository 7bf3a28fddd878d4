// A Kestrum keyboard at work, each part in a process of its own on a private JACK
// server: the simulated keyboard, the real server and the test client program. Its fader
// port and its encoder port are found as two partner devices; the faders follow a mixer
// client and the encoders a plug-in client; shift held on the fader port is let go on
// the encoder port; a keyboard in its bootloader is sent the OS image and comes back
// with its new firmware.
#include "EndToEndSystem.h"

#include <gtest/gtest.h>

using namespace EndToEnd;

namespace {

const std::vector<std::string> kMixer{"--name", "Desk", "--type", "Mixer", "--params", "48", "--transports", "127"};
const std::vector<std::string> kPlugIn{"--name", "Synth", "--type", "FX", "--param-names",
                                       "Cutoff,Resonance,Drive,Mix,Attack,Decay,Sustain,Release"};

// An OS image of version 5000 in three messages: the six digits at bytes 8 to 13.
const std::string kImage("\xF0\x00\x61\x51\x00\x01\x02\x03\x00\x00\x05\x00\x00\x00\xF7"
                         "\xF0\x01\x02\xF7\xF0\x03\xF7",
                         22);

} // namespace

TEST(KestrumEndToEnd, TheFaderPortFollowsTheMixerAndTheEncoderPortThePlugIn)
{
    System system;
    ASSERT_TRUE(system.Ready()) << "no private JACK server";
    std::unique_ptr<Controller> keyboard = system.StartController({"--kestrum", "25"});
    std::unique_ptr<Program> server;
    ASSERT_TRUE(system.StartServerWhenReady(*keyboard, server));
    ASSERT_NE(keyboard->WaitForLine("sync 0 0", "", 30), "") << "the fader port went online\n" << system.ServerLog();

    // The mixer: the keyboard learns of it, and the faders control it.
    std::unique_ptr<Program> mixer = system.StartClient(kMixer);
    ASSERT_EQ(mixer->ReadUntil("initialize"), "initialize 1") << mixer->Output();
    ASSERT_NE(keyboard->WaitForLine("sync 1 0"), "");
    ASSERT_NE(keyboard->WaitForLine("faders quorvel"), "") << "the mixer's map was activated";
    // Pick-up: the fader sends once it has passed the parameter's value.
    mixer->WriteLine("param 16 0.50");
    ASSERT_NE(keyboard->WaitForLine("led 8"), "") << "the fader's feedback";
    keyboard->Send("fader 8 20");
    keyboard->Send("fader 8 120");
    const std::string moved = mixer->ReadUntil("set 16");
    ASSERT_NE(moved, "") << "the selected track's fader drives the mixer's first fader\n" << mixer->Output();

    // The plug-in takes the encoders when its window has focus.
    std::unique_ptr<Program> plugIn = system.StartClient(kPlugIn);
    ASSERT_EQ(plugIn->ReadUntil("initialize"), "initialize 1") << plugIn->Output();
    ASSERT_NE(keyboard->WaitForLine("sync 1 1"), "");
    plugIn->WriteLine("focus");
    ASSERT_NE(keyboard->WaitForLine("encoders plugin"), "") << system.ServerLog();
    ASSERT_NE(keyboard->WaitForLine("display 2", "Cutoff"), "") << "the encoders' names";
    keyboard->Send("encoder 0 3");
    ASSERT_NE(plugIn->ReadUntil("set 0"), "") << plugIn->Output();

    // Shift, pressed on the fader port, turns rewind into the previous bank; the encoder
    // port's page button lets go of it on both ports, and rewind is rewind again.
    // A person's presses are far apart: the server has read each port before the next.
    keyboard->Send("shift 1");
    keyboard->Send("cc 1 27 100");
    keyboard->Send("wait 500");
    keyboard->Send("page next");
    keyboard->Send("wait 500");
    keyboard->Send("cc 1 27 127");
    const std::string rewind = mixer->ReadUntil("transport");
    ASSERT_NE(rewind, "") << mixer->Output();
    EXPECT_EQ(rewind.find(" 100"), std::string::npos)
        << "the press while shift was held was the previous bank, not rewind\n" << mixer->Output();

    // Shut-down: the fader port tells the keyboard that no client is left.
    EXPECT_TRUE(system.StopServer(*server));
    EXPECT_NE(keyboard->WaitForLine("sync 0 0"), "");
    EXPECT_TRUE(keyboard->Quit());
}

TEST(KestrumEndToEnd, AKeyboardInItsBootloaderIsUpdatedAndComesBackWithItsNewFirmware)
{
    System system;
    ASSERT_TRUE(system.Ready()) << "no private JACK server";
    system.AddResource("OS Update/Kestrum/OS.syx", kImage);
    // The user clicked "Update OS" and the keyboard restarted in its bootloader, with
    // the old firmware's version.
    std::unique_ptr<Controller> keyboard = system.StartController({"--kestrum", "49", "--bootloader", "--version", "100"});
    std::unique_ptr<Program> server;
    ASSERT_TRUE(system.StartServerWhenReady(*keyboard, server));
    ASSERT_NE(keyboard->WaitForLine("version query", "", 30), "") << keyboard->Process().Output() << system.ServerLog();
    ASSERT_NE(keyboard->WaitForLine("image 3", "", 30), "") << "the bootloader started the update by itself\n"
                                                     << keyboard->Process().Output() << system.ServerLog();
    ASSERT_NE(keyboard->WaitForLine("restart 5000"), "") << keyboard->Process().Output();
    ASSERT_NE(keyboard->WaitForLine("ready", "Kestrum 49"), "");
    // Found again as its two ports, with current firmware: the fader port goes online and
    // tells the keyboard its clients, instead of offering the update once more.
    EXPECT_NE(keyboard->WaitForLine("sync 0 0", "", 30), "") << "back online with its new firmware\n"
                                                           << keyboard->Process().Output() << system.ServerLog();
    EXPECT_TRUE(system.StopServer(*server));
    EXPECT_TRUE(keyboard->Quit());
}
