// The firmware update steps of the device base: the page's steps and texts, the flag
// files in the unit's folder, and the transfer of the "OS Update" files to the OS
// output, on a test model with fixture files and a test clock.
#include "common/Folders.h"
#include "server/devices/tests/DeviceTestSupport.h"
#include "testing/FakeClock.h"
#include "testing/MidiTestPorts.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <thread>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Strings = std::vector<std::string>;

class UpdateClass : public DeviceTest::TestClass {
public:
    explicit UpdateClass(std::string folder) : folder(std::move(folder)) {}
    std::string GetName() const override { return "Trovex QJ"; }
    std::string GetOSUpdateResource(const std::string& name) const override { return folder + "/" + name; }
    bool IsFirmwareUpToDate(int version) const override { return version >= 5000; }

private:
    std::string folder;
};

class UpdateDevice : public DeviceTest::TestDevice {
public:
    using TestDevice::TestDevice;
    using QuorvelDevice::SendSysex;

    int PreUpdateStep() const override { return preUpdateStep; }
    bool NeedsUserRebootAfterUpdate() override { return reboot; }
    bool SendOSStart() override
    {
        trace.push_back("os start");
        return bootLoader;
    }
    int SysexPacketDelay() const override { return delay; }
    void SetDisplayText(const std::string& text, int display, int row, int column) override
    {
        lines.push_back(std::to_string(display) + "," + std::to_string(row) + "," + std::to_string(column) + " " + text);
        TestDevice::SetDisplayText(text, display, row, column);
    }

    int preUpdateStep = 0;
    bool reboot = true;
    bool bootLoader = false;
    int delay = 100;
    Strings lines;
};

struct Sink : IViewUpdater::Progress {
    std::vector<int> percents;
    std::function<void(int)> then;
    void OnProgress(int percent) override
    {
        percents.push_back(percent);
        if (then)
            then(percent);
    }
};

class FirmwareUpdate : public ::testing::Test {
protected:
    ~FirmwareUpdate() override
    {
        if (device)
            device->Close(false);
    }

    void Make(int firmware, const std::string& alias = "QJ Unit", bool withInput = true, bool withOSOutput = true,
              const std::function<void(UpdateDevice&)>& setup = nullptr)
    {
        if (device)
            device->Close(false);
        device.reset();
        DeviceInstance instance(deviceClass, output.get(), alias);
        if (withInput)
            instance.SetQuorvelInput(input.get());
        if (withOSOutput)
            instance.SetOSOutput(osOutput.get());
        instance.SetFirmwareVersion(firmware);
        device = std::make_unique<UpdateDevice>(instance, witness);
        if (setup)
            setup(*device);
        device->Open();
    }
    void File(const std::string& name, const Bytes& bytes)
    {
        env.Folder().WriteFile("OS Update/" + name, std::string(bytes.begin(), bytes.end()));
    }
    // The page's "Update OS" click and the tick that runs the transfer.
    void Update()
    {
        device->SendUpdate(&sink);
        device->UpdateAndOutput(5);
    }
    std::vector<int> Steps(int count)
    {
        std::vector<int> steps{device->GetUpdateStep()};
        for (int i = 1; i < count; ++i) {
            device->NextUpdateStep();
            steps.push_back(device->GetUpdateStep());
        }
        return steps;
    }
    bool Flag(const char* name) { return std::filesystem::exists(device->GetUpdatedFlagFilename(name)); }
    bool Traced(const std::string& line)
    {
        return std::find(device->trace.begin(), device->trace.end(), line) != device->trace.end();
    }

    Testing::TempHomeAndRoot env;
    UpdateClass deviceClass{env.Folder() / "OS Update"};
    RefPtr<Testing::MidiTestOutput> output = Testing::MidiTestOutput::Create(1);
    RefPtr<Testing::MidiTestOutput> osOutput = Testing::MidiTestOutput::Create(1, 2);
    RefPtr<Testing::MidiTestInput> input = Testing::MidiTestInput::Create(1);
    Testing::FakeClock clock;
    DeviceTest::Witness witness;
    Sink sink;
    std::unique_ptr<UpdateDevice> device;
};

TEST_F(FirmwareUpdate, TheManualStepsSkipThePictureOfTheOtherFirmwareGeneration)
{
    File("OS.syx", {0xF0, 0xF7});
    Make(3999);
    EXPECT_TRUE(device->ShouldShowUpdateScreen());
    EXPECT_EQ(Steps(5), (std::vector<int>{0, 1, 3, 4, 5}));
    Make(4000);
    EXPECT_EQ(Steps(5), (std::vector<int>{0, 1, 2, 4, 5}));
    Make(4000, "QJ Unit", true, true, [](UpdateDevice& d) { d.preUpdateStep = 5; });
    EXPECT_EQ(device->GetUpdateStep(), 5);
    EXPECT_FALSE(device->AutoStartUpdate());
}

TEST_F(FirmwareUpdate, ARequestedUpdateShowsTheStepsOfTheOSUpdateOnCurrentFirmware)
{
    File("OS.syx", {0xF0, 0xF7});
    Make(6000);
    EXPECT_FALSE(device->ShouldShowUpdateScreen());
    EXPECT_EQ(device->GetUpdateStep(), 10);
    device->RequestRestoreDefaults(RESTORE_OS);
    EXPECT_TRUE(device->ShouldShowUpdateScreen());
    EXPECT_EQ(Steps(2), (std::vector<int>{0, 1}));
    // While a transfer is asked for, the page shows it going out.
    device->SendUpdate(&sink);
    EXPECT_EQ(device->GetUpdateStep(), 6);
    Sink other;
    device->CancelUpdate(&other);
    EXPECT_EQ(device->GetUpdateStep(), 6);
    device->CancelUpdate(&sink);
    EXPECT_EQ(device->GetUpdateStep(), 1);
}

TEST_F(FirmwareUpdate, WithoutAFirmwareFileOnlyFlagsOrAMissingPortShowThePage)
{
    Make(0);
    EXPECT_FALSE(device->ShouldShowUpdateScreen());
    EXPECT_EQ(device->GetUpdateStep(), 10);
    EXPECT_EQ(device->GetOSUpdateMessage(), "");
    Make(0, "QJ Unit", false);
    EXPECT_TRUE(device->ShouldShowUpdateScreen());
    EXPECT_EQ(device->GetUpdateStep(), 9);
    // What a Linux user does: no application to open, no link, nothing to remove.
    const std::string p55(55, ' ');
    EXPECT_EQ(device->GetOSUpdateMessage(), p55 + "The operating system update is almost complete.\n\n" + p55 +
                                                "Please switch off the device named \"QJ Unit\"\n" + p55 +
                                                "(this screen will disappear), and switch it back on\n" + p55 +
                                                "to complete the update.\n");
}

TEST_F(FirmwareUpdate, TheOSUpdateSendsItsFilesMessageByMessageAndLeavesTheUpdatedFlag)
{
    File("OS.syx", {0x00, 0xF0, 0x10, 0x11, 0xF7, 0xF0, 0x20, 0xF7, 0x33});
    File("PreUpdate.syx", {0xF0, 0x01, 0xF7});
    Make(100);
    device->RequestRestoreDefaults(RESTORE_OS);
    device->trace.clear();
    const std::int64_t slept = clock.SleptMs();
    Update();
    EXPECT_EQ(osOutput->Messages(), (Strings{"F0 01 F7", "F0 10 11 F7", "F0 20 F7"}));
    EXPECT_EQ(clock.SleptMs() - slept, 1000 + 3 * 100);
    EXPECT_EQ(sink.percents, (std::vector<int>{100, 55, 88, 100}));
    EXPECT_TRUE(Flag(QuorvelDevice::FLAG_UPDATED));
    EXPECT_EQ(Testing::ReadFile(device->GetUpdatedFlagFilename(QuorvelDevice::FLAG_UPDATED)), "C");
    EXPECT_FALSE(Flag(QuorvelDevice::FLAG_OS));
    EXPECT_TRUE(Traced("os start"));
    EXPECT_TRUE(Traced("clear displays"));
    EXPECT_EQ(device->lines, (Strings{"0,0,0  Sorry, the update was not received correctly.",
                                      "0,1,0  Please switch off and on again, then follow the instructions carefully."}));
    EXPECT_EQ(device->GetUpdateStep(), 7);
    EXPECT_NE(device->GetOSUpdateMessage().find("Please switch off the Trovex QJ\n"), std::string::npos);
    device->reboot = false;
    EXPECT_EQ(device->GetUpdateStep(), 6);
}

TEST_F(FirmwareUpdate, AModelThatRestartsIntoItsBootLoaderSendsNoFirmwareItself)
{
    File("OS.syx", {0xF0, 0x10, 0xF7});
    File("PreUpdate.syx", {0xF0, 0x01, 0xF7});
    Make(100, "QJ Unit", true, true, [](UpdateDevice& d) { d.bootLoader = true; });
    Update();
    EXPECT_EQ(osOutput->Messages(), Strings{"F0 01 F7"});
    EXPECT_FALSE(Flag(QuorvelDevice::FLAG_UPDATED));
    EXPECT_EQ(device->GetUpdateStep(), 0);
    EXPECT_TRUE(device->lines.empty());
}

TEST_F(FirmwareUpdate, TheNextDeviceObjectAfterAnUpdateSendsTheDataFileByItself)
{
    File("OS.syx", {0xF0, 0x10, 0xF7});
    File("Data.syx", {0xF0, 0x30, 0xF7, 0xF0, 0x31, 0xF7});
    Make(100);
    device->MarkRequest(QuorvelDevice::FLAG_UPDATED, true);
    EXPECT_EQ(device->GetUpdateStep(), 0);  // not current yet: the flag waits

    Make(6000);
    EXPECT_TRUE(device->ShouldShowUpdateScreen());
    EXPECT_EQ(device->GetUpdateStep(), 8);
    EXPECT_TRUE(device->AutoStartUpdate());
    device->trace.clear();
    Update();
    EXPECT_EQ(osOutput->Messages(), (Strings{"F0 30 F7", "F0 31 F7"}));
    EXPECT_FALSE(Flag(QuorvelDevice::FLAG_UPDATED));
    EXPECT_TRUE(Traced("default refresh"));
    EXPECT_FALSE(device->ShouldShowUpdateScreen());
    EXPECT_EQ(device->GetUpdateStep(), 10);
}

TEST_F(FirmwareUpdate, BothTemplateRestoresSendTheProductSetFirstAndTheRestWithTheNextDevice)
{
    File("Quorvel.syx", {0xF0, 0x40, 0xF7});
    File("AllTemplates.syx", {0xF0, 0x41, 0xF7});
    Make(0);
    device->RequestRestoreDefaults(RESTORE_QUORVEL);
    device->RequestRestoreDefaults(RESTORE_TEMPLATES);
    EXPECT_EQ(device->GetUpdateStep(), 12);
    EXPECT_TRUE(device->AutoStartUpdate());
    Update();
    EXPECT_EQ(osOutput->Messages(), Strings{"F0 40 F7"});
    EXPECT_EQ(sink.percents, (std::vector<int>{100, 100}));
    EXPECT_FALSE(Flag(QuorvelDevice::FLAG_QUORVEL));
    EXPECT_TRUE(Flag(QuorvelDevice::FLAG_TEMPLATES));
    EXPECT_EQ(device->GetUpdateStep(), 7);
    EXPECT_TRUE(device->ShouldShowUpdateScreen());

    Make(0);
    EXPECT_EQ(device->GetUpdateStep(), 12);
    EXPECT_EQ(device->GetOSUpdateMessage(), std::string(7, '\n') + std::string(28, ' ') +
                                                "Updating templates, please wait.....");
    Update();
    EXPECT_EQ(osOutput->Messages(), (Strings{"F0 40 F7", "F0 41 F7"}));
    EXPECT_FALSE(Flag(QuorvelDevice::FLAG_TEMPLATES));
    EXPECT_EQ(device->GetUpdateStep(), 10);
}

TEST_F(FirmwareUpdate, MissingFilesSendNothingAndTheUpdateStillEnds)
{
    Make(0);
    device->RequestRestoreDefaults(RESTORE_OS);
    const std::int64_t slept = clock.SleptMs();
    Update();
    EXPECT_TRUE(osOutput->Messages().empty());
    EXPECT_EQ(clock.SleptMs(), slept);
    EXPECT_FALSE(Flag(QuorvelDevice::FLAG_UPDATED));
    EXPECT_FALSE(Flag(QuorvelDevice::FLAG_OS));
    EXPECT_EQ(device->lines.size(), 2u);
    EXPECT_EQ(sink.percents, std::vector<int>{100});
    EXPECT_EQ(device->GetUpdateStep(), 7);
    EXPECT_EQ(device->GetUpdateFailure(), QuorvelDevice::UPDATE_FILE_UNREADABLE);
    EXPECT_EQ(device->GetOSUpdateMessage().find("Update sent."), std::string::npos) << "a missing file sent nothing";
    EXPECT_NE(device->GetOSUpdateMessage().find("The update was not sent."), std::string::npos);
    EXPECT_NE(device->GetOSUpdateMessage().find("missing or cannot be read"), std::string::npos);
    device->reboot = false;
    EXPECT_NE(device->GetOSUpdateMessage().find("The update was not sent."), std::string::npos)
        << "nor is it still being sent";

    Make(0);
    device->RequestRestoreDefaults(RESTORE_QUORVEL);
    Update();
    EXPECT_EQ(device->GetUpdateStep(), 7);
    EXPECT_NE(device->GetOSUpdateMessage().find("The update was not sent."), std::string::npos)
        << "the product template set was not sent either";
}

TEST_F(FirmwareUpdate, AUnitUnpluggedMidUpdateFailsTheUpdateWithAMessage)
{
    File("OS.syx", {0xF0, 0x10, 0xF7, 0xF0, 0x11, 0xF7, 0xF0, 0x12, 0xF7});
    struct Case {
        bool stillOpen;
        const char* behaviour;
    } cases[] = {
        {false, "the output is gone: the transfer stops at its first refusal"},
        {true, "the output stays but refuses everything: a bounded number of tries"},
    };
    for (const Case& c : cases) {
        Make(100);
        device->RequestRestoreDefaults(RESTORE_OS);
        sink.percents.clear();
        osOutput->Clear();
        sink.then = [&](int percent) {
            if (percent < 100) {
                osOutput->open = c.stillOpen;
                osOutput->refuse = true;
            }
        };
        Update();
        sink.then = nullptr;
        osOutput->open = true;
        osOutput->refuse = false;
        EXPECT_EQ(osOutput->Messages(), Strings{"F0 10 F7"}) << c.behaviour;
        EXPECT_EQ(sink.percents, (std::vector<int>{33, 100})) << c.behaviour;
        EXPECT_FALSE(Flag(QuorvelDevice::FLAG_UPDATED)) << c.behaviour;
        EXPECT_EQ(device->GetUpdateFailure(), QuorvelDevice::UPDATE_HARDWARE_GONE) << c.behaviour;
        EXPECT_NE(device->GetOSUpdateMessage().find("The Trovex QJ stopped taking it."), std::string::npos)
            << c.behaviour;
        EXPECT_EQ(device->lines.size(), 2u) << "the failure lines: " << c.behaviour;
    }
    Make(100);
    device->RequestRestoreDefaults(RESTORE_OS);
    Update();
    EXPECT_EQ(device->GetUpdateFailure(), QuorvelDevice::UPDATE_SENT) << "the next try goes through";
    EXPECT_NE(device->GetOSUpdateMessage().find("Update sent."), std::string::npos);
}

TEST_F(FirmwareUpdate, ThePagesSinkIsNeverToldAnythingOnceItsCancelReturned)
{
    Bytes image;
    for (int i = 0; i < 200; ++i)
        image.insert(image.end(), {0xF0, std::uint8_t(i & 0x7F), 0xF7});
    File("OS.syx", image);
    Make(100);
    device->RequestRestoreDefaults(RESTORE_OS);
    std::atomic<bool> gone{false};
    std::atomic<int> late{0};
    std::thread page;
    // The page goes away on the main thread while the transfer runs on this one.
    sink.then = [&](int) {
        if (gone)
            ++late;
        if (!page.joinable())
            page = std::thread([&] {
                device->CancelUpdate(&sink);
                gone = true;
            });
    };
    Update();
    page.join();
    EXPECT_EQ(late.load(), 0);
    EXPECT_FALSE(sink.percents.empty());
}

TEST_F(FirmwareUpdate, ReadingTheFlagsMakesNoFolder)
{
    File("OS.syx", {0xF0, 0xF7});
    Make(0, "Fresh Unit");
    const std::filesystem::path folder = std::filesystem::path(GetUserSupportDir()) / "Fresh Unit";
    EXPECT_FALSE(device->RestoreRequested(RESTORE_TEMPLATES));
    EXPECT_FALSE(device->WasUpdated());
    EXPECT_TRUE(device->ShouldShowUpdateScreen());
    EXPECT_EQ(device->GetUpdateStep(), 0);
    device->MarkRequest(QuorvelDevice::FLAG_OS, false);
    EXPECT_FALSE(std::filesystem::exists(folder));
    device->RequestRestoreDefaults(RESTORE_OS);
    EXPECT_EQ(Testing::ReadFile((folder / "requested").string()), "C") << "setting one makes it";
}

TEST_F(FirmwareUpdate, AnOutputThatStopsTakingMessagesEndsTheFile)
{
    File("OS.syx", {0xF0, 0x10, 0xF7, 0xF0, 0x11, 0xF7});
    const std::string path = deviceClass.GetOSUpdateResource("OS.syx");
    Make(0);
    EXPECT_TRUE(device->SendSysex(path));
    EXPECT_FALSE(device->SendSysex(path + ".missing"));
    osOutput->refuse = true;
    EXPECT_FALSE(device->SendSysex(path));
    osOutput->open = false;
    EXPECT_FALSE(device->SendSysex(path));
    EXPECT_EQ(osOutput->Messages().size(), 2u);
    Make(0, "QJ Unit", true, false);
    EXPECT_FALSE(device->SendSysex(path));
}

TEST_F(FirmwareUpdate, FlagFilesLiveInTheUnitsOwnFolderWhateverItsAlias)
{
    Make(0, "../Unit");
    const std::string flag = device->GetUpdatedFlagFilename(QuorvelDevice::FLAG_OS);
    const std::filesystem::path folder = std::filesystem::path(flag).parent_path();
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(folder.filename(), ".. Unit");
    EXPECT_EQ(folder.parent_path().string() + "/", GetUserSupportDir());
    device->RequestRestoreDefaults(DefaultRestore(3));
    EXPECT_FALSE(device->RestoreRequested(DefaultRestore(3)));
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    device->RequestRestoreDefaults(RESTORE_TEMPLATES);
    EXPECT_TRUE(device->RestoreRequested(RESTORE_TEMPLATES));
    device->MarkRequest(QuorvelDevice::FLAG_TEMPLATES, false);
    EXPECT_FALSE(device->RestoreRequested(RESTORE_TEMPLATES));
}

TEST_F(FirmwareUpdate, TheStepTextsNameTheModelAndTheUsbPortOfItsGeneration)
{
    File("OS.syx", {0xF0, 0xF7});
    Make(3999);
    const std::string pad(48, ' ');
    const std::string opening = "\n" + pad + "The operating system on your Trovex QJ\n" + pad + "needs to be updated.";
    EXPECT_EQ(device->GetOSUpdateMessage().substr(0, opening.size()), opening);
    EXPECT_EQ(device->UpdateReadyMessage(), "\n" + pad + "5: The screen on the hardware should now display:\n\n" + pad +
                                                "\"WAITING FOR OS UPDATE via USBa\"\n\n" + pad +
                                                "Once this is displayed, click \"Update OS\".");
    Steps(4);
    EXPECT_NE(device->GetOSUpdateMessage().find("via USBa Input\"\n\n"), std::string::npos);
    Make(4000);
    Steps(3);
    EXPECT_NE(device->GetOSUpdateMessage().find("'USB1 Receive' option"), std::string::npos);
    device->NextUpdateStep();
    EXPECT_NE(device->GetOSUpdateMessage().find("via USB1 Input\"\n\n"), std::string::npos);
    device->SendUpdate(&sink);
    EXPECT_EQ(device->GetOSUpdateMessage(),
              std::string(7, '\n') + std::string(14, ' ') + "Sending update, please do not unplug your hardware...\n\n");
    device->CancelUpdate(&sink);
}

} // namespace
