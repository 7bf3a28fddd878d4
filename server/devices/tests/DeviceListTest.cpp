// The device list on the in-memory MIDI service with the real application (its server,
// view window and warning): units coming and going, devices that cannot be made, units
// that two classes claim, identical units, the unidentified-hardware warning, focus and
// partners.
#include "midi/Errors.h"
#include "midi/MIDI.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Alert.h"
#include "platform/ui/EventLoop.h"
#include "server/app/QuorvelAppImpl.h"
#include "server/devices/DeviceInstance.h"
#include "server/devices/DeviceList.h"
#include "server/devices/TrovexClasses.h"
#include "server/devices/tests/DeviceTestSupport.h"
#include "server/devices/tests/DiscoveryTestSupport.h"
#include "server/notifications/NotificationWrapper.h"
#include "server/view/ViewWindow.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

using namespace DiscoveryTest;
using DeviceTest::App;
using DeviceTest::TestDevice;
using DeviceTest::Witness;

namespace {

// Cuts the first occurrence of each port word and keeps the blank before it: "Keys (Faders)" and
// "Keys (Encoders)" both become "Keys ". An alias without a port word comes back unchanged.
std::string StripPortWord(std::string alias)
{
    for (const char* word : {"(Faders)", "(Encoders)"})
        if (const std::size_t at = alias.find(word); at != std::string::npos)
            alias.erase(at, std::string(word).size());
    return alias;
}

// A test model's device: user-focusable or not, and the partner of the device whose
// alias differs only in its port word. Each one made gets its own serial, so a test tells
// a device made again from the one it replaced without comparing a freed address.
class ListedDevice : public TestDevice {
public:
    // Serials start at 1 and are not reused. A device that is not focusable also starts out
    // focused, which is why it shows up among the focus devices whatever id the user's focus is
    // set to.
    ListedDevice(const DeviceInstance& instance, Witness& witness, bool focusable)
        : TestDevice(instance, witness), serial(++made)
    {
        ++alive;
        if (!focusable) {
            userCanFocus = false;
            isFocusDevice = true;
        }
    }
    ~ListedDevice() override { --alive; }
    // The full aliases must differ while the stripped ones match. "Keys (Faders)" pairs with "Keys
    // (Encoders)", but two units with the same alias are not partners, nor is a device its own
    // partner.
    bool IsPartnerDevice(const QuorvelDevice* other) const override
    {
        return other && other != this && instance.GetAlias() != other->GetInstance().GetAlias() &&
               StripPortWord(instance.GetAlias()) == StripPortWord(other->GetInstance().GetAlias());
    }

    // The cast to a reference throws std::bad_cast if the list holds another kind of device, so a
    // wrong type fails the test instead of giving a meaningless serial.
    static int SerialOf(const QuorvelDevice* device) { return dynamic_cast<const ListedDevice&>(*device).serial; }
    // Shared by all tests in the process, so a test compares it with a value it read earlier and
    // not with a fixed count.
    static inline int alive = 0;

private:
    static inline int made = 0;
    const int serial;
};

// How a test model's class answers CreateDevice.
enum class Make { Device, Throw, Nothing };

// A registered class of a test: Base's port tests and firmware rules, with a device
// made as the test says.
template <class Base>
class Driven : public Base {
public:
    // Whatever follows the witness and the answer goes on to Base: with "Pad" as the extra
    // argument, WordModel is built for the word "Pad".
    template <class... Args>
    Driven(Witness& witness, Make make, Args&&... args) : Base(std::forward<Args>(args)...), witness(witness), make(make)
    {
    }
    // An alias containing "Fixed" yields a device the user cannot focus, so a test picks the kind
    // of device by the name it gives the unit.
    QuorvelDevice* CreateDevice(const DeviceInstance& instance, QuorvelServer&, ViewWindow&) const override
    {
        if (make == Make::Throw)
            throw GeneralError("the model refused");
        if (make == Make::Nothing)
            return nullptr;
        return new ListedDevice(instance, witness, instance.GetAlias().find("Fixed") == std::string::npos);
    }

private:
    Witness& witness;
    Make make;
};

// A model whose one port carries the word in its model name, kept without a query.
class WordModel : public SinglePortClass {
public:
    // The base is built from Named() before the member is set, so Named() is static and takes the
    // word as an argument. The pointer is stored, not the text, so the word must outlive the
    // class; the tests pass string literals.
    explicit WordModel(const char* word, bool standalone = false)
        : SinglePortClass(Named(word, standalone)), word(word)
    {
    }
    bool IsDevice(const std::string& name) const override { return Contains(name, word); }

private:
    static Constants Named(const char* word, bool standalone)
    {
        Constants constants;
        constants.name = word;
        constants.canStandalone = standalone;
        constants.rows = {{"Knobs", 4, true, true}};
        return constants;
    }
    const char* word;
};

struct Notice {
    std::string title, message, detail;
    View::Event action;
};

// Guards the notices because one test scans from a second thread, so Record may run off the main
// thread.
std::mutex g_NoticeLock;
std::vector<Notice> g_Notices;

// The type is checked inside the callback, so a notice of another type fails whichever test is
// running, even one that does not look at its notices.
void Record(void*, int type, std::string title, std::string message, std::string detail, View::Event action)
{
    EXPECT_EQ(type, 3);
    std::lock_guard<std::mutex> hold(g_NoticeLock);
    g_Notices.push_back({title, message, detail, action});
}

// Reads and empties in one locked step, so each check covers just the notices since the previous
// call.
std::vector<std::string> TakeNotices()
{
    std::lock_guard<std::mutex> hold(g_NoticeLock);
    std::vector<std::string> lines;
    for (const Notice& notice : g_Notices)
        lines.push_back(notice.message + " " + notice.detail);
    g_Notices.clear();
    return lines;
}

// Keeps the order of the list, so comparing the result with expected names also checks which id
// each device has.
std::vector<std::string> Aliases(const std::vector<QuorvelDevice*>& devices)
{
    std::vector<std::string> aliases;
    for (const QuorvelDevice* device : devices)
        aliases.push_back(device->GetInstance().GetAlias());
    return aliases;
}

using Lines = std::vector<std::string>;

class DeviceListTest : public ::testing::Test {
protected:
    // Notices and shown alerts outlive a single test, so leftovers of the previous one are dropped
    // before the new test starts counting.
    DeviceListTest()
    {
        App();
        NotificationWrapper::registerCallBack(Record, nullptr);
        TakeNotices();
        Platform::TakeShownAlerts();
    }
    // The body runs before the members are destroyed, so the list closes while the units and the
    // witness its devices refer to still exist. Tests that closed the list themselves reach
    // Close() a second time here.
    ~DeviceListTest() override
    {
        DeviceList::Close();
        NotificationWrapper::registerCallBack(nullptr, nullptr);
    }

    void Open(std::vector<std::unique_ptr<IDeviceClass>> classes)
    {
        DeviceList::Open(App().GetViewWindow(), std::move(classes));
    }
    // Works on the calling thread, so a test can read the list and the notices as soon as it
    // returns.
    void Scan() { DeviceList::UpdateDevices(App().GetServer()); }
    Lines Devices() const { return Aliases(DeviceList::GetDevices()); }

    Units units;
    Witness witness;
};

} // namespace

// Wraps a model in Driven. Base has to be named by the caller, while the types of the remaining
// arguments are deduced.
template <class Base, class... Args>
std::unique_ptr<IDeviceClass> Model(Witness& witness, Make make, Args&&... args)
{
    return std::make_unique<Driven<Base>>(witness, make, std::forward<Args>(args)...);
}

// unique_ptr cannot be copied out of a braced list, so the models are moved in one at a time. The
// fold over the comma runs left to right, which makes the order of the arguments the order of
// registration.
template <class... Models>
std::vector<std::unique_ptr<IDeviceClass>> Classes(Models... models)
{
    std::vector<std::unique_ptr<IDeviceClass>> classes;
    (classes.push_back(std::move(models)), ...);
    return classes;
}

// Hot-plug ----------------------------------------------------------------------------

TEST_F(DeviceListTest, UnitsGetADeviceWhenTheyComeAndLoseItWhenTheyGo)
{
    Open(Classes(Model<WordModel>(witness, Make::Device, "Pad")));
    const MidiObjectRef a = units.Add("Pad A", "Pad", {"Port"});
    Scan();
    EXPECT_EQ(Devices(), (Lines{"Pad A"}));
    // Read directly, before TakeNotices() empties the vector. The assertion stops the test before
    // an index into an empty vector.
    ASSERT_EQ(g_Notices.size(), 1u);
    EXPECT_EQ(g_Notices[0].title, "Quorvel");
    EXPECT_EQ(g_Notices[0].action, (View::Event{258, 2, "Show device list", -1})) << "opens the device list";
    EXPECT_EQ(TakeNotices(), (Lines{"Adding device: Pad A"}));
    const int first = ListedDevice::SerialOf(DeviceList::GetDevices()[0]);

    units.Add("Pad B", "Pad", {"Port"});
    Scan();
    EXPECT_EQ(Devices(), (Lines{"Pad A", "Pad B"}));
    EXPECT_EQ(ListedDevice::SerialOf(DeviceList::GetDevices()[0]), first) << "a unit that stays is not made again";
    EXPECT_EQ(TakeNotices(), (Lines{"Adding device: Pad B"}));

    units.Remove(a);
    Scan();
    EXPECT_EQ(Devices(), (Lines{"Pad B"}));
    // Pad B had id 1 until Pad A left. An id is a position in the list, so one kept across a scan
    // may come to mean another device.
    EXPECT_EQ(DeviceList::GetDeviceIdForPhysicalDevice(DeviceList::GetDevices()[0]), 0) << "ids move down";
    EXPECT_EQ(TakeNotices(), (Lines{"Removing device: Pad A"}));
    // One removed device accounts for both entries; closing a list of two devices further down
    // gives four.
    EXPECT_EQ(witness.destroyed.size(), 2u) << "its home screen and browser went with it";

    // A scan with nothing changed must neither touch the list nor announce anything.
    Scan();
    EXPECT_EQ(Devices(), (Lines{"Pad B"}));
    EXPECT_TRUE(TakeNotices().empty());
}

TEST_F(DeviceListTest, ADeviceRemovedWhileThePagesReadItIsDeletedOnlyAfterwards)
{
    Open(Classes(Model<WordModel>(witness, Make::Device, "Pad")));
    const MidiObjectRef a = units.Add("Pad A", "Pad", {"Port"});
    Scan();
    // Taken after the device was made, so the one deletion shows as exactly one less.
    const int alive = ListedDevice::alive;
    // Held across the removing scan. The device leaves the list at once, yet the object stays
    // readable for as long as the pin exists.
    auto pin = std::make_unique<DeviceList::Pin>();
    const QuorvelDevice* read = DeviceList::GetAllPhysicalDevices().at(0);
    units.Remove(a);
    Scan();
    EXPECT_EQ(Devices(), Lines{});
    EXPECT_EQ(read->GetInstance().GetAlias(), "Pad A") << "still there to read";
    EXPECT_EQ(ListedDevice::alive, alive);
    // The pin has to go before the tick: ProcessInputs() is where the waiting device is deleted.
    pin.reset();
    DeviceList::ProcessInputs();
    EXPECT_EQ(ListedDevice::alive, alive - 1) << "the next tick deletes it";
}

TEST_F(DeviceListTest, AUnitBackOnANewOutputWithTheSameHandleGetsANewDevice)
{
    Open(Classes(Model<WordModel>(witness, Make::Device, "Pad")));
    const MidiObjectRef unit = units.Add("Pad", "Pad", {"Port"}, 4242);
    Scan();
    const int before = ListedDevice::SerialOf(DeviceList::GetDevices().at(0));
    // The unit leaves and returns between two scans with the same name and handle, so neither can
    // tell the units apart. The single scan that follows has to remove the old device and then add
    // a new one, in the order the notices show.
    units.Remove(unit);
    units.Add("Pad", "Pad", {"Port"}, 4242);
    Scan();
    ASSERT_EQ(Devices(), (Lines{"Pad"}));
    EXPECT_NE(ListedDevice::SerialOf(DeviceList::GetDevices()[0]), before);
    EXPECT_EQ(TakeNotices(), (Lines{"Adding device: Pad", "Removing device: Pad", "Adding device: Pad"}));
}

TEST_F(DeviceListTest, ADeviceThatCannotBeMadeIsReportedOnceAndTheScanGoesOn)
{
    // The class that throws is registered first and its unit added first, so the Pad's device
    // shows that the scan went on past the failure.
    Open(Classes(Model<WordModel>(witness, Make::Throw, "Broken"), Model<WordModel>(witness, Make::Device, "Pad")));
    units.Add("Broken Unit", "Broken", {"Port"});
    units.Add("Pad", "Pad", {"Port"});
    // The capture spans both scans, so the exact comparison below also proves that the second scan
    // did not report the failure again.
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(Scan());
    EXPECT_NO_THROW(Scan());
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Devices(), (Lines{"Pad"}));
    EXPECT_EQ(TakeNotices(), (Lines{"Adding device: Pad"})) << "no announcement for what was not made";
    EXPECT_EQ(errors, "QuorvelServer: unable to add the device \"Broken Unit\": the model refused\n");
}

TEST_F(DeviceListTest, AModelWithoutADriverGetsNoDeviceAndNoAnnouncement)
{
    // The first generation's classes, as they were before their driver: they make no device.
    Open(Classes(Model<TrovexQJClass>(witness, Make::Nothing), Model<TrovexVunoQJClass>(witness, Make::Nothing)));
    const MidiObjectRef unit = units.Add("My QJ", "Trovex QJ", {"Port 1", "Port 2", "Port 3"});
    units.AnswerIdentity(unit, "Port 2", "4200", 1);
    Scan();
    EXPECT_TRUE(Devices().empty());
    EXPECT_TRUE(TakeNotices().empty());
    // Each of the two classes sent its own request. Getting no device from a class comes after the
    // query, so the unit was asked all the same.
    EXPECT_EQ(units.Requests(unit, "Port 2", IdentityRequest()), 2) << "the first generation and its variant asked";
}

TEST_F(DeviceListTest, ACompactUnitThatTwoClassesClaimBecomesOneDevice)
{
    Open(Classes(Model<TrovexQJClass>(witness, Make::Device), Model<TrovexVunoQJClass>(witness, Make::Device),
                 Model<QJCompactClass>(witness, Make::Device)));
    const MidiObjectRef unit = units.Add("Compact", "Trovex QJ Compact", {"Port 1", "Port 2", "Port 3"});
    units.AnswerIdentity(unit, "Port 2", "4300", 'Z');
    Scan();
    ASSERT_EQ(Devices(), (Lines{"Compact"}));
    // Three classes are registered, and the one device belongs to the second of them. The scan
    // that follows checks that the other claim does not turn into a device later.
    EXPECT_EQ(DeviceList::GetDevices()[0]->GetInstance().GetClass().GetName(), "Trovex Vuno QJ");
    Scan();
    EXPECT_EQ(Devices(), (Lines{"Compact"}));
    EXPECT_EQ(TakeNotices(), (Lines{"Adding device: Compact"}));
}

TEST_F(DeviceListTest, AUnitWithADeviceIsNotAskedWhoItIsAtLaterScans)
{
    // The identity query waits for the unit's answer; a scan after every change of any
    // port or peer must not ask the units that already have a device again.
    Open(Classes(Model<TrovexQJClass>(witness, Make::Device), Model<TrovexVunoQJClass>(witness, Make::Device)));
    const MidiObjectRef first = units.Add("First", "Trovex QJ", {"Port 1", "Port 2", "Port 3"});
    units.AnswerIdentity(first, "Port 2", "4200", 1);
    Scan();
    ASSERT_EQ(Devices(), (Lines{"First"}));
    EXPECT_EQ(units.Requests(first, "Port 2", IdentityRequest()), 2) << "the first generation and its variant asked";

    const MidiObjectRef second = units.Add("Second", "Trovex QJ", {"Port 1", "Port 2", "Port 3"});
    units.AnswerIdentity(second, "Port 2", "4200", 1);
    Scan();
    Scan();
    EXPECT_EQ(Devices(), (Lines{"First", "Second"}));
    // The count is a running total for the unit, so still being 2 after two more scans means that
    // no further request went out.
    EXPECT_EQ(units.Requests(first, "Port 2", IdentityRequest()), 2);
    EXPECT_EQ(units.Requests(second, "Port 2", IdentityRequest()), 2);

    // Back on a new output, the unit is a new one and is asked again.
    units.Remove(first);
    const MidiObjectRef back = units.Add("First", "Trovex QJ", {"Port 1", "Port 2", "Port 3"});
    // The returning unit answers 4300 where it answered 4200 before, so the version check below
    // would expose data kept from its first stay.
    units.AnswerIdentity(back, "Port 2", "4300", 1);
    Scan();
    // The returning unit joins at the end of the list and does not get its old place back.
    EXPECT_EQ(Devices(), (Lines{"Second", "First"}));
    EXPECT_EQ(units.Requests(back, "Port 2", IdentityRequest()), 2);
    EXPECT_EQ(DeviceList::GetDevices().at(1)->GetInstance().GetFirmwareVersion(), 4300);
    // No notices were taken earlier in this test, so this is the full sequence over all its scans.
    EXPECT_EQ(TakeNotices(), (Lines{"Adding device: First", "Adding device: Second", "Removing device: First",
                                    "Adding device: First"}));
}

TEST_F(DeviceListTest, TwoUnitsOfOneModelAreKeptApart)
{
    Open(Classes(Model<QJMkIIClass>(witness, Make::Device)));
    const MidiObjectRef first = units.Add("QJ MkII", "QJ MkII", {"Port", "Port 1", "Port 2"});
    const MidiObjectRef second = units.Add("QJ MkII 2", "QJ MkII", {"Port", "Port 1", "Port 2"});
    units.AnswerIdentity(first, "Port", "1312", 0);
    units.AnswerIdentity(second, "Port", "1400", 0);
    Scan();
    ASSERT_EQ(Devices(), (Lines{"QJ MkII", "QJ MkII 2"}));
    for (const QuorvelDevice* device : DeviceList::GetDevices()) {
        const DeviceInstance& instance = device->GetInstance();
        // Compared as a whole, since "QJ MkII" is also the beginning of the other alias.
        const MidiObjectRef unit = instance.GetAlias() == "QJ MkII" ? first : second;
        // Both units have the same port names, so only the handles show that a device got its
        // ports from its own unit. One output and one input are checked for each.
        EXPECT_EQ(instance.GetOSOutput()->GetPortHandle(), units.DestinationHandle(unit, "Port"));
        EXPECT_EQ(instance.GetTempoInput()->GetPortHandle(), units.SourceHandle(unit, "Port 2"));
    }
    const QuorvelDevice* kept = DeviceList::GetDevices()[0];
    units.Remove(second);
    Scan();
    EXPECT_EQ(Devices(), (Lines{"QJ MkII"}));
    // The same address means the remaining device was left in place while its twin was removed.
    EXPECT_EQ(DeviceList::GetDevices()[0], kept);
}

TEST_F(DeviceListTest, DevicesSayGoodbyeWhenTheListCloses)
{
    Open(Classes(Model<WordModel>(witness, Make::Device, "Pad")));
    const MidiObjectRef a = units.Add("Pad A", "Pad", {"Port"});
    const MidiObjectRef b = units.Add("Pad B", "Pad", {"Port"});
    Scan();
    DeviceList::Close();
    EXPECT_FALSE(DeviceList::IsOpen());
    EXPECT_TRUE(Devices().empty());
    for (MidiObjectRef unit : {a, b}) {
        // What was sent is read from the units after the list has closed. Searching for the bytes
        // within the whole output lets other messages come before them.
        const std::string sent = Testing::Hex(units.Sent(unit, "Port"));
        EXPECT_NE(sent.find("B1 1C 63"), std::string::npos) << "the model's closing message: " << sent;
    }
    EXPECT_EQ(witness.destroyed.size(), 4u);
}

// The unidentified-hardware warning ---------------------------------------------------

TEST_F(DeviceListTest, ASilentUnitIsWarnedAboutOncePerRunAndTheScanNeverWaitsForTheUser)
{
    Open(Classes(Model<TrovexQJClass>(witness, Make::Device)));
    // No identity answer is set up for this unit, so the query gets no reply.
    units.Add("Silent QJ", "Trovex QJ", {"Port 1", "Port 2", "Port 3"});
    Scan();
    EXPECT_EQ(Devices(), (Lines{"Silent QJ"})) << "kept with version 0";
    EXPECT_EQ(DeviceList::GetDevices()[0]->GetInstance().GetFirmwareVersion(), 0);
    // Taking the alerts also clears them, so the check after the next two scans sees new ones
    // only.
    auto alerts = Platform::TakeShownAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, "Please help Quorvel identify your hardware.");
    Scan();
    Scan();
    EXPECT_TRUE(Platform::TakeShownAlerts().empty()) << "once per unit";

    // From the server thread the message box goes to the main thread.
    units.Add("Quiet QJ", "Trovex QJ", {"Port 1", "Port 2", "Port 3"});
    std::thread server([this] { Scan(); });
    // The main loop does not run while this thread waits in join, so a scan that waited for the
    // message box would hang the test here.
    server.join();
    EXPECT_EQ(Devices(), (Lines{"Silent QJ", "Quiet QJ"}));
    EXPECT_TRUE(Platform::TakeShownAlerts().empty());
    // The alert was queued for the main thread and is shown only when its loop runs, hence the
    // empty check before this line and the single alert after it.
    Platform::MainRunLoop().RunUntilIdle();
    EXPECT_EQ(Platform::TakeShownAlerts().size(), 1u) << "another unit";
}

// Focus and partners ------------------------------------------------------------------

TEST_F(DeviceListTest, FocusFollowsTheIdForUserFocusableDevicesOnly)
{
    Open(Classes(Model<WordModel>(witness, Make::Device, "Pad")));
    for (const char* name : {"Pad 0", "Pad 1", "Pad Fixed 2", "Pad 3"})
        units.Add(name, "Pad", {"Port"});
    Scan();
    ASSERT_EQ(Devices(), (Lines{"Pad 0", "Pad 1", "Pad Fixed 2", "Pad 3"}));

    // The id picks "Pad 1" by its place in the list. "Pad Fixed 2" is in the focus list as well
    // because it was made focused, and so it is missing from the user-focused list.
    DeviceList::SetFocusDevice(1);
    EXPECT_EQ(Aliases(DeviceList::GetFocusDevices()), (Lines{"Pad 1", "Pad Fixed 2"}));
    EXPECT_EQ(Aliases(DeviceList::GetUserFocusedDevices()), (Lines{"Pad 1"}));
    DeviceList::SetFocusDevice(-1);
    EXPECT_EQ(Aliases(DeviceList::GetFocusDevices()), (Lines{"Pad Fixed 2"})) << "not the user's to change";
    // Four devices have the ids 0 to 3, so 4 is one past the end: it must leave no device focused
    // by the user and not fail.
    DeviceList::SetFocusDevice(4);
    EXPECT_TRUE(DeviceList::GetUserFocusedDevices().empty());
    EXPECT_EQ(DeviceList::SetFirstUserAutoFocusableDevice(), 0);
    EXPECT_EQ(Aliases(DeviceList::GetUserFocusedDevices()), (Lines{"Pad 0"}));
}

TEST_F(DeviceListTest, WithoutAUserFocusableDeviceNothingGetsTheFocus)
{
    Open(Classes(Model<WordModel>(witness, Make::Device, "Pad")));
    units.Add("Pad Fixed", "Pad", {"Port"});
    Scan();
    EXPECT_EQ(DeviceList::SetFirstUserAutoFocusableDevice(), -1);
    // The fixed device keeps its own focus even though -1 reports that there was none for the user
    // to focus.
    EXPECT_EQ(Aliases(DeviceList::GetFocusDevices()), (Lines{"Pad Fixed"}));
}

TEST_F(DeviceListTest, TheTwoPortsOfAKeyboardAreOnePhysicalDevice)
{
    Open(Classes(Model<WordModel>(witness, Make::Device, "Keys")));
    units.Add("Keys (Faders)", "Keys", {"Port"});
    units.Add("Keys (Encoders)", "Keys", {"Port"});
    units.Add("Other Keys", "Keys", {"Port"});
    Scan();
    // The notices drop the port word but keep the blank before it, so both halves are announced as
    // "Keys ".
    EXPECT_EQ(TakeNotices(), (Lines{"Adding device: Keys ", "Adding device: Keys ", "Adding device: Other Keys"}));
    const std::vector<QuorvelDevice*> all = DeviceList::GetDevices();
    ASSERT_EQ(all.size(), 3u);
    // Of two partners, the one that comes first in the list stands for the pair, so the Encoders
    // half is left out.
    EXPECT_EQ(DeviceList::GetAllPhysicalDevices(), (std::vector<QuorvelDevice*>{all[0], all[2]}));
    EXPECT_EQ(DeviceList::GetPartnerDevice(all[0]), all[1]);
    EXPECT_EQ(DeviceList::GetPartnerDevice(all[1]), all[0]);
    EXPECT_EQ(DeviceList::GetPartnerDevice(all[2]), nullptr);
    EXPECT_EQ(DeviceList::GetPartnerDevice(nullptr), nullptr);
    // The id counts in the full device list, where this half is second, although it does not
    // appear among the physical devices.
    EXPECT_EQ(DeviceList::GetDeviceIdForPhysicalDevice(all[1]), 1);
}

// The list closed and open ------------------------------------------------------------

TEST_F(DeviceListTest, AClosedListAnswersNothingAndAnOpenOneFindsClassesByGUID)
{
    EXPECT_FALSE(DeviceList::IsOpen());
    // None of these calls may need an open list: the per-tick work and the focus change do
    // nothing, while the queries answer -1, an empty list or null.
    DeviceList::ProcessInputs();
    DeviceList::UpdateAndOutputs(5);
    DeviceList::RefreshDefaultUI();
    DeviceList::SetFocusDevice(0);
    EXPECT_EQ(DeviceList::SetFirstUserAutoFocusableDevice(), -1);
    EXPECT_TRUE(DeviceList::GetAllPhysicalDevices().empty());
    EXPECT_EQ(DeviceList::GetDeviceIdForPhysicalDevice(nullptr), -1);
    EXPECT_EQ(DeviceList::ClassForGUID(Quorvel::GUID()), nullptr);

    // Opened without a list of classes, the device list brings its own, and a default-made GUID
    // finds the one named "Trovex QJ".
    DeviceList::Open(App().GetViewWindow());
    EXPECT_EQ(DeviceList::ClassForGUID(Quorvel::GUID())->GetName(), "Trovex QJ");
    EXPECT_EQ(DeviceList::ClassForGUID(Quorvel::GUID("{C73FCEB4-725F-44E0-BF78-6EDCDBF1E791}"))->GetName(),
              "Trovex Vuno QJ");
    // With no device the per-tick work reaches nothing and the broadcasts still finish.
    DeviceList::ProcessInputs();
    DeviceList::UpdateAndOutputs(5);
    DeviceList::RefreshDefaultUI();
    // With no devices there is nobody to refresh, so this checks that the call returns.
    DeviceList::RefreshBrowsers();
    EXPECT_TRUE(DeviceList::GetFocusDevices().empty());
}
