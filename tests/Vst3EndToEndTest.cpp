// The project's VST3 test module wrapped and hosted, each part in a process of its own on
// a private JACK server: the simulated controller, the real server, and the VST3 test
// host holding the wrapper bundle beside the module. The plug-in shows its automatable
// parameters on the controller, the host's edits reach the displays, and a knob moves
// the real controller's parameter, which the host then hears as an edit.
#include "EndToEndSystem.h"

#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace EndToEnd;

namespace {

namespace fs = std::filesystem;

// What the plug-in manager leaves behind: the module and the wrapper bundle beside it.
std::string WrapModule(const System& system)
{
    const fs::path folder = fs::path(system.Scratch()) / "vst3";
    fs::create_directories(folder);
    fs::copy(fs::path(TEST_MODULE).lexically_normal(), folder / "Foo.vst3", fs::copy_options::recursive);
    const fs::path wrapper = folder / " Foo (Quorvel).vst3";
    fs::create_directories(wrapper / "Contents/x86_64-linux");
    fs::copy_file(VST3_WRAPPER, wrapper / "Contents/x86_64-linux/ Foo (Quorvel).so");
    return wrapper.string();
}

} // namespace

TEST(Vst3EndToEnd, AWrappedModuleIsControlledFromTheController)
{
    System system;
    ASSERT_TRUE(system.Ready()) << "no private JACK server";
    const std::string wrapper = WrapModule(system);

    std::unique_ptr<Controller> controller = system.StartController();
    std::unique_ptr<Program> server;
    ASSERT_TRUE(system.StartServerUntilHome(*controller, server));
    ASSERT_TRUE(controller->WaitForText("left", 1, "No clients connected"));

    std::unique_ptr<Program> host = system.StartProgram(VST3_HOST_PROGRAM, {wrapper});
    ASSERT_NE(host->ReadUntil("loaded 3"), "") << host->Output();
    host->WriteLine("open Foo (Quorvel)");  // the wrapped class, as the host lists it
    ASSERT_EQ(host->ReadUntil("opened"), "opened 10") << host->Output();

    // Picked in the browser, it shows its seven automatable parameters, in order.
    controller->Send("press fx");
    controller->Send("release fx");
    ASSERT_TRUE(controller->WaitForText("left", 0, "Foo", 30)) << controller->Text("left", 0);
    controller->Send("encoder 1 1");
    ASSERT_TRUE(controller->WaitForText("left", 0, "Param 9", 30)) << controller->Text("left", 0);
    const std::string names = controller->Text("left", 0);
    EXPECT_EQ(names.find("Param 2"), std::string::npos) << names;
    EXPECT_EQ(names.find("Param 7"), std::string::npos) << names;
    EXPECT_LT(names.find("Param 4"), names.find("Param 6")) << names;

    // The host's edit reaches the display.
    host->WriteLine("param 109 0.9");
    EXPECT_TRUE(controller->WaitForText("left", 1, "0.90")) << controller->Text("left", 1);

    // A knob turn sets the real controller's parameter, and the host hears the edit.
    controller->Send("encoder 4 5");
    const std::string edit = host->ReadUntil("host performEdit 112");
    ASSERT_NE(edit, "") << host->Output();
    host->WriteLine("get 112");
    const std::string value = host->ReadUntil("value 112");
    EXPECT_NE(value, "value 112 0.500 112:0.50") << value;
    EXPECT_NE(edit.find(value.substr(std::string("value 112 ").size(), 5)), std::string::npos) << edit << " | " << value;

    // That first turn took the parameter's own value (0.5) one step on, as far as the
    // next turn takes it on.
    controller->Send("encoder 4 5");
    ASSERT_NE(host->ReadUntil("host performEdit 112"), "") << host->Output();
    host->WriteLine("get 112");
    const std::string next = host->ReadUntil("value 112");
    const auto number = [](const std::string& line) { return std::stod("0" + line.substr(std::string("value 112 ").size(), 5)); };
    EXPECT_GT(number(value), 0.5) << value;
    EXPECT_NEAR(number(value) - 0.5, number(next) - number(value), 2e-3) << value << " | " << next;

    EXPECT_TRUE(Quit(*host));
    EXPECT_TRUE(controller->WaitForText("left", 1, "No clients connected"));
}
