// The device list on a private JACK server: another process that publishes a
// controller's ports and answers the identity request is found as a device, and its
// device is removed when the process ends.
#include "midi/MIDI.h"
#include "server/app/QuorvelAppImpl.h"
#include "server/devices/DeviceInstance.h"
#include "server/devices/DeviceList.h"
#include "server/devices/MidiDeviceClass.h"
#include "server/devices/tests/DeviceTestSupport.h"
#include "server/notifications/NotificationWrapper.h"
#include "platform/ui/Alert.h"
#include "testing/JackServer.h"
#include "testing/RunLoopUntil.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>

// Runs device discovery across two processes: a spawned child publishes the ports, while the test
// drives the device list here with PadClass as the one registered model. Control moves in two
// kinds of wait. The listener's counter tells that ports came or went, and then the list is
// scanned again and again until it has the expected size. Notices sent meanwhile collect in a
// locked vector, which the test finally compares with the exact add and remove lines.
extern char** environ;

namespace {

// The model of the test: units whose model name holds "Test Pad" on one port each way,
// asked for their identity on that port.
class PadClass : public MidiDeviceClass {
public:
    // Pad() must be static, because it runs to feed the base constructor before this object's own
    // members exist.
    explicit PadClass(DeviceTest::Witness& witness) : MidiDeviceClass(Pad()), witness(witness) {}
    QuorvelDevice* CreateDevice(const DeviceInstance& instance, QuorvelServer&, ViewWindow&) const override
    {
        return new DeviceTest::TestDevice(instance, witness);
    }
    bool IsDevice(const std::string& name) const override { return Contains(name, "Test Pad"); }
    // The direction flag is ignored, so the port of either direction passes this test and the
    // tempo test alike. That is why the test expects both a Quorvel input and a tempo input.
    bool IsQuorvelPort(const std::string& name, bool) const override { return IsDevice(name); }
    bool IsTempoPort(const std::string& name) const override { return IsDevice(name); }
    bool IsOSPort(const std::string&) const override { return false; }

private:
    static Constants Pad()
    {
        Constants constants;
        constants.name = "Test Pad";
        constants.rows = {{"Knobs", 4, true, true}};
        return constants;
    }
    DeviceTest::Witness& witness;
};

// A counter rather than a flag, so the test can note its value before stopping the unit and then
// wait for a further change.
struct Listener : MIDI::IDeviceChangeNotify {
    int changes = 0;
    void OnDeviceChangeMessage() override { ++changes; }
};

std::mutex g_Lock;
std::vector<std::string> g_Notices;

// Joins two of the texts with a space, so "Adding device:" and "Pad Unit" become the line "Adding
// device: Pad Unit".
void Record(void*, int, std::string, std::string message, std::string detail, View::Event)
{
    std::lock_guard<std::mutex> hold(g_Lock);
    g_Notices.push_back(message + " " + detail);
}

std::vector<std::string> Notices()
{
    std::lock_guard<std::mutex> hold(g_Lock);
    return g_Notices;
}

// The unit's process, stopped at the end whatever happened.
class UnitProcess {
public:
    UnitProcess(const char* name, const char* version)
    {
        const char* args[] = {IDENTITY_UNIT_PATH, name, "Test Pad", version, "1", nullptr};
        // The argument list starts with the program path and ends with a null pointer, as
        // posix_spawn requires. After a failed spawn the pid is not to be relied on, so it is set
        // back to -1 for Running() and Stop().
        if (posix_spawn(&pid, IDENTITY_UNIT_PATH, nullptr, nullptr, const_cast<char* const*>(args), environ) != 0)
            pid = -1;
    }
    ~UnitProcess() { Stop(); }
    bool Running() const { return pid > 0; }
    void Stop()
    {
        if (pid <= 0)
            return;
        // The guard above matters here: kill with -1 would signal every process this user may
        // signal. waitpid then blocks until the child has ended and reaps it, and resetting pid
        // makes the destructor's second call do nothing.
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
    }

private:
    pid_t pid = -1;
};

// Returns the last list seen even when the wait runs out, so the caller has to check the size
// itself.
std::vector<QuorvelDevice*> ScanUntil(std::size_t count)
{
    std::vector<QuorvelDevice*> devices;
    Testing::RunLoopUntil(
        [&] {
            DeviceList::UpdateDevices(DeviceTest::App().GetServer());
            devices = DeviceList::GetDevices();
            return devices.size() == count;
        },
        15000);
    return devices;
}

} // namespace

TEST(DeviceListOnJack, AUnitThatAnswersTheIdentityRequestIsFoundAndRemovedWhenItsProcessEnds)
{
    // Declared first and so destroyed last, after the unit's process has been stopped.
    Testing::JackServer server;
    ASSERT_TRUE(server.Running());
    DeviceTest::App();
    NotificationWrapper::registerCallBack(Record, nullptr);
    Listener listener;
    ASSERT_TRUE(MIDI::Open("QuorvelServer", &listener));
    DeviceTest::Witness witness;
    {
        std::vector<std::unique_ptr<IDeviceClass>> classes;
        classes.push_back(std::make_unique<PadClass>(witness));
        DeviceList::Open(DeviceTest::App().GetViewWindow(), std::move(classes));
    }

    UnitProcess unit("Pad Unit", "0321");
    ASSERT_TRUE(unit.Running());
    ASSERT_TRUE(Testing::RunLoopUntil([&] { return listener.changes > 0; }, 15000)) << "the unit's ports appear";
    std::vector<QuorvelDevice*> devices = ScanUntil(1);
    ASSERT_EQ(devices.size(), 1u);
    // This reference points into the device, so it is used only before the unit is stopped and the
    // device removed.
    const DeviceInstance& instance = devices[0]->GetInstance();
    EXPECT_EQ(instance.GetAlias(), "Pad Unit");
    // The version text "0321" is read as a decimal number, without its leading zero.
    EXPECT_EQ(instance.GetFirmwareVersion(), 321);
    EXPECT_TRUE(instance.GetQuorvelInput() && instance.GetTempoInput());

    // As the server does, the scan follows the change notification.
    const int changes = listener.changes;
    unit.Stop();
    ASSERT_TRUE(Testing::RunLoopUntil([&] { return listener.changes > changes; }, 15000));
    devices = ScanUntil(0);
    EXPECT_TRUE(devices.empty()) << "removed once its process ended";
    EXPECT_EQ(Notices(), (std::vector<std::string>{"Adding device: Pad Unit", "Removing device: Pad Unit"}));
    EXPECT_TRUE(Platform::TakeShownAlerts().empty()) << "the unit identified itself";

    DeviceList::Close();
    MIDI::Close(&listener);
    NotificationWrapper::registerCallBack(nullptr, nullptr);
}
