// The USB device list on the in-memory bus: matching, opening and seizing units, their
// read tasks, hot-plug, numbering and closing.
#include "midi/Errors.h"
#include "midi/HaldmereUSBOSX.h"
#include "midi/MIDI.h"
#include "midi/MIDIInput.h"
#include "midi/MIDIOutput.h"
#include "midi/RefCounted.h"
#include "midi/usb/HaldmereDevice.h"
#include "midi/usb/USBDeviceManager.h"
#include "platform/core/RunLoop.h"
#include "platform/midi/MemoryBackend.h"
#include "platform/usb/UsbMemoryBus.h"
#include "testing/FakeClock.h"
#include "testing/TempFolder.h"
#include "testing/WaitUntil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Platform::UsbMemoryBus;
using Platform::UsbReturn;
using Platform::UsbService;

constexpr std::uint16_t kKestrum25 = 0x19, kKestrum49 = 0x1A, kSolvane = 0x0A, kHeliotrax = 0x11, kQJMkII = 0x0B;

// Defaults to one interface. A Kestrum needs four for both its halves, because the encoders sit on
// interface 3, counted from 0.
UsbMemoryBus::Unit Unit(std::uint16_t product, std::uint32_t location = 0x14100000, int interfaces = 1)
{
    UsbMemoryBus::Unit unit;
    unit.vendor = HALDMERE_USB_VENDOR_ID;
    unit.product = product;
    unit.location = location;
    unit.interfaces = interfaces;
    return unit;
}

// Real time: the read tasks are threads of their own.
bool Eventually(const std::function<bool()>& condition)
{
    return Testing::WaitUntil(condition, std::chrono::seconds(5));
}

std::string ErrorOf(const std::function<void()>& call)
{
    // A GeneralError gives its text and a call that throws nothing gives an empty string; other
    // exceptions pass through.
    try {
        call();
    } catch (const GeneralError& e) {
        return e.what();
    }
    return "";
}

struct Listener : MIDI::IDeviceChangeNotify {
    int calls = 0;
    void OnDeviceChangeMessage() override { ++calls; }
};

// MIDI is opened first so that arrivals reach the listener, and the list is closed before MIDI.
// TearDown closes the list even when the test already did, and before the bus member is destroyed.
class UsbTransport : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(MIDI::Open("QuorvelServer", &listener)); }
    void TearDown() override
    {
        HaldmereDeviceList::Close();
        MIDI::Close(&listener);
    }

    HaldmereDeviceList& Open() { return *HaldmereDeviceList::Open(support); }
    // Units attached before Open are taken up during it; arrivals and removals after it wait for
    // the run loop, so the tests call this before looking at the list.
    void Settle() { Platform::RunLoop::Current().RunUntilIdle(); }
    RefPtr<MIDI::Input> Input(int index) { return RefPtr<MIDI::Input>::Adopt(HaldmereDeviceList::Get()->CreateInput(index)); }
    RefPtr<MIDI::Output> Output(int index)
    {
        return RefPtr<MIDI::Output>::Adopt(HaldmereDeviceList::Get()->CreateOutput(index));
    }

    Platform::MemoryBackend world;
    UsbMemoryBus bus;
    Testing::TempFolder folder;
    // Must stay below folder, whose path it reads when built. The slash is needed because the
    // tests append file names directly.
    const std::string support = folder.Path() + "/";
    Listener listener;
};

TEST_F(UsbTransport, AKestrumKeyboardIsTwoUnitsOnTheirOwnInterfaces)
{
    const Platform::UsbService keyboard = bus.Attach(Unit(kKestrum49, 0x14200000, 4));
    HaldmereDeviceList& list = Open();
    ASSERT_EQ(list.NumDevices(), 2);
    EXPECT_EQ(listener.calls, 2);
    EXPECT_EQ(list.DeviceType(0), "Kestrum 49 (Encoders)");
    EXPECT_EQ(list.DeviceType(1), "Kestrum 49 (Faders)");
    EXPECT_TRUE(bus.IsSeized(keyboard, 3));
    EXPECT_TRUE(bus.IsSeized(keyboard, 2));
    // The device itself is open only while a unit is being set up; afterwards just the seized
    // interfaces are held.
    EXPECT_FALSE(bus.IsDeviceOpen(keyboard));
    EXPECT_EQ(list.DeviceName(0), "Kestrum 49 (Encoders) 1");
    EXPECT_EQ(list.DeviceName(1), "Kestrum 49 (Faders) 1");
    EXPECT_TRUE(std::filesystem::exists(support + "Kestrum 49 (Encoders)Names.ini"));
    EXPECT_TRUE(std::filesystem::exists(support + "Kestrum 49 (Faders)Names.ini"));

    RefPtr<MIDI::Input> encoders = Input(0);
    RefPtr<MIDI::Output> faders = Output(1);
    EXPECT_NE(encoders->GetDeviceHandle(), faders->GetDeviceHandle());
    // The encoders read from interface 3, pipe 1. The faders write to interface 2, pipe 2, and
    // nothing of theirs may appear on interface 3.
    bus.Deliver(keyboard, 3, 1, {0x0B, 0xB0, 0x10, 0x41});
    ASSERT_TRUE(Eventually([&] { return encoders->Poll(); }));
    EXPECT_EQ(encoders->Pop().data2, 0x41);
    faders->Write(MIDI::Event{0xB0, 1, 2, 0});
    faders->Flush();
    EXPECT_EQ(bus.Written(keyboard, 2, 2), (std::vector<Bytes>{{0x2B, 0xB0, 1, 2}}));
    EXPECT_TRUE(bus.Written(keyboard, 3, 2).empty());
}

TEST_F(UsbTransport, IdenticalUnitsCountDownFromTheLastAndKeepTheirAliasesBySocket)
{
    folder.WriteFile("SolvaneNames.ini", "100=Left\n200=Right\n");
    UsbService left = bus.Attach(Unit(kSolvane, 100));
    UsbService right = bus.Attach(Unit(kSolvane, 200));
    // The order of the service handles decides the indices, so the test depends on left getting
    // the lower one. Index 0 is the unit with the highest handle, here Right.
    ASSERT_LT(left, right);
    HaldmereDeviceList& list = Open();
    EXPECT_EQ(list.DeviceName(0), "Right");
    EXPECT_EQ(list.DeviceName(1), "Left");

    // Plugged in again the other way round, after a restart.
    HaldmereDeviceList::Close();
    bus.Detach(left);
    bus.Detach(right);
    // Left now gets the higher handle and becomes index 0. The alias follows the location, 100 or
    // 200, so each socket keeps its name and the file stays unchanged.
    right = bus.Attach(Unit(kSolvane, 200));
    left = bus.Attach(Unit(kSolvane, 100));
    HaldmereDeviceList& again = Open();
    EXPECT_EQ(again.DeviceName(0), "Left");
    EXPECT_EQ(again.DeviceName(1), "Right");
    EXPECT_EQ(Testing::ReadFile(support + "SolvaneNames.ini"), "100=Left\n200=Right\n");
}

TEST_F(UsbTransport, IndicesRunThroughTheTypesInTableOrder)
{
    bus.Attach(Unit(kHeliotrax));
    // Four interfaces give both Kestrum types, so three units make four devices. The order of
    // attaching does not count: the QJ MkII comes last here and first in the list.
    bus.Attach(Unit(kKestrum25, 1, 4));
    bus.Attach(Unit(kQJMkII));
    HaldmereDeviceList& list = Open();
    ASSERT_EQ(list.NumDevices(), 4);
    const std::vector<std::string> types = {"QJ MkII", "Heliotrax", "Kestrum 25 (Encoders)", "Kestrum 25 (Faders)"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(list.DeviceType(i), types[std::size_t(i)]);
    const std::string notFound = "Device type not found for index";
    EXPECT_EQ(ErrorOf([&] { list.DeviceType(4); }), notFound);
    EXPECT_EQ(ErrorOf([&] { list.DeviceType(-1); }), notFound);

    // The MIDI layer counts them after its own endpoints, hidden from the port menus.
    world.AddSource(world.AddDevice("Synth"), "Out");
    Settle();
    ASSERT_EQ(MIDI::GetNumRawMIDIInputs(), 1);
    // One source and four units make five inputs; with no destination of its own the MIDI layer
    // has four outputs. So the Heliotrax, index 1 in the list, is input 2 and output 1, and both
    // report the same handle.
    EXPECT_EQ(MIDI::GetNumInputs(), 5);
    EXPECT_EQ(MIDI::GetNumOutputs(), 4);
    EXPECT_EQ(MIDI::GetInputTypeName(2, true), "Heliotrax");
    EXPECT_EQ(MIDI::GetOutputAlias(1, true), "Heliotrax 1");
    EXPECT_TRUE(MIDI::IsHiddenInput(1));
    EXPECT_NE(MIDI::GetInputDeviceHandle(2), 0);
    EXPECT_EQ(MIDI::GetInputDeviceHandle(2), MIDI::GetOutputPortHandle(1));
}

TEST_F(UsbTransport, WithNoUnitsEveryIndexIsUnknown)
{
    HaldmereDeviceList& list = Open();
    EXPECT_EQ(list.NumDevices(), 0);
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { list.DeviceType(0); }, [&] { list.DeviceName(0); }, [&] { list.CreateOutput(0); },
             [&] { list.CreateInput(0); }})
        EXPECT_EQ(ErrorOf(call), "Device type not found for index");
}

struct OpenCase {
    const char* name;
    std::function<void(UsbMemoryBus::Unit&)> change;
    bool opens;
};

class UsbUnitOpening : public UsbTransport, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(UsbUnitOpening, AUnitThatCannotBeOpenedIsSkippedSilently)
{
    UsbMemoryBus::Unit unit = Unit(kSolvane);
    GetParam().change(unit);
    const UsbService service = bus.Attach(unit);
    // The altered unit is tried during Open, the plain one after it through the run loop. The
    // second must appear in either case, which shows that a refused unit does not stop the list
    // from watching.
    HaldmereDeviceList& list = Open();
    bus.Attach(Unit(kQJMkII));
    Settle();
    EXPECT_EQ(list.NumDevices(), GetParam().opens ? 2 : 1);
    EXPECT_EQ(listener.calls, GetParam().opens ? 2 : 1);
    // The interface is held only if the whole opening succeeds, and the device is closed again
    // either way.
    EXPECT_EQ(bus.IsSeized(service, 0), GetParam().opens);
    EXPECT_FALSE(bus.IsDeviceOpen(service));
}

// Configurations are pairs of value and power, and the first one the bus can power is chosen. With
// 125 available, 300 and 126 are both too much. In the zero case {0, 10} is chosen and refused,
// without going on to {1, 10}. A unit already set to configuration 1 opens although setting would
// fail, because no setting is attempted.
INSTANTIATE_TEST_SUITE_P(
    Steps, UsbUnitOpening,
    ::testing::Values(
        OpenCase{"NoAccessToTheDevice", [](auto& u) { u.noAccess = true; }, false},
        OpenCase{"DeviceCannotBeOpened", [](auto& u) { u.failOpen = true; }, false},
        OpenCase{"EveryConfigurationNeedsMorePowerThanTheBusHas",
                 [](auto& u) { u.configurations = {{1, 300}, {2, 126}}, u.busPower = 125; }, false},
        OpenCase{"ThePowerableConfigurationHasValueZero", [](auto& u) { u.configurations = {{0, 10}, {1, 10}}; },
                 false},
        OpenCase{"ASecondConfigurationThatFits",
                 [](auto& u) { u.configurations = {{1, 300}, {2, 100}}, u.failGetConfiguration = false; }, true},
        OpenCase{"ConfigurationCannotBeRead", [](auto& u) { u.failGetConfiguration = true; }, false},
        OpenCase{"ConfigurationCannotBeSet", [](auto& u) { u.failSetConfiguration = true; }, false},
        OpenCase{"AConfigurationAlreadySetIsNotSetAgain",
                 [](auto& u) { u.failSetConfiguration = true, u.initialConfiguration = 1; }, true},
        OpenCase{"NoInterfaces", [](auto& u) { u.interfaces = 0; }, false},
        OpenCase{"InterfaceCannotBeSeized", [](auto& u) { u.failSeize = true; }, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UsbTransport, AnInterfaceTheDeviceDoesNotHaveIsNotTakenFromAnotherUnit)
{
    // Three interfaces are numbered 0 to 2. The encoders need 3, so only the faders on 2 open.
    const UsbService keyboard = bus.Attach(Unit(kKestrum25, 1, 3));
    HaldmereDeviceList& list = Open();
    ASSERT_EQ(list.NumDevices(), 1);
    EXPECT_EQ(list.DeviceType(0), "Kestrum 25 (Faders)");
    EXPECT_TRUE(bus.IsSeized(keyboard, 2));
}

TEST_F(UsbTransport, UnitsComeAndGoOnTheRunLoopAndTheirPortsCloseWithThem)
{
    HaldmereDeviceList& list = Open();
    const UsbService synth = bus.Attach(Unit(kHeliotrax));
    EXPECT_EQ(list.NumDevices(), 0);
    Settle();
    ASSERT_EQ(list.NumDevices(), 1);
    EXPECT_EQ(listener.calls, 1);

    // The Heliotrax reads from pipe 2 and writes to pipe 1.
    RefPtr<MIDI::Input> input = Input(0);
    RefPtr<MIDI::Output> output = Output(0);
    bus.Deliver(synth, 0, 2, {0x90, 0x3C, 0x40});
    ASSERT_TRUE(Eventually([&] { return input->Poll(); }));
    const MIDI::Event note = input->Pop();
    // The timestamp comes from the running clock, so the comparison borrows the note's own, and
    // the next check only asks that it is not zero.
    EXPECT_EQ(note, (MIDI::Event{0x90, 0x3C, 0x40, note.time}));
    EXPECT_NE(note.time, 0u);
    EXPECT_TRUE(output->Write(MIDI::Sysex(Bytes{0xF0, 0x01, 0xF7}.data(), 3)));
    EXPECT_EQ(bus.Written(synth, 0, 1), (std::vector<Bytes>{{0xF0, 0x01, 0xF7}}));

    // Unplugged while its read is pending: the read ends and the task with it.
    ASSERT_TRUE(bus.WaitForReads(synth, 0, 2, 1));
    testing::internal::CaptureStdout();
    bus.Detach(synth);
    Settle();
    // Silence means the read task ended in time, as giving up on one prints a timeout message.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(list.NumDevices(), 0);
    EXPECT_EQ(listener.calls, 2);
    EXPECT_FALSE(input->IsOpen());
    EXPECT_FALSE(output->IsOpen());
    EXPECT_EQ(input->GetDeviceHandle(), 0);
    EXPECT_FALSE(output->Write(MIDI::Event{0xB0, 1, 1, 0}));
}

TEST_F(UsbTransport, ReadErrorsAreHandledInTheReadTask)
{
    const UsbService unit = bus.Attach(Unit(kQJMkII));
    Open();
    RefPtr<MIDI::Input> input = Input(0);
    // Three failures are queued ahead of the data, so the note arrives only if the task survives
    // them all. Not responding leads to one re-enumeration, a stall to one clearing of the pipe,
    // and the plain error adds to neither count.
    bus.FailNextRead(unit, 0, 1, UsbReturn::NotResponding);
    bus.FailNextRead(unit, 0, 1, UsbReturn::PipeStalled);
    bus.FailNextRead(unit, 0, 1, UsbReturn::Error);
    bus.Deliver(unit, 0, 1, {0x09, 0x90, 0x3C, 0x40});
    ASSERT_TRUE(Eventually([&] { return input->Poll(); }));
    EXPECT_EQ(bus.Reenumerations(unit), 1);
    EXPECT_EQ(bus.StallsCleared(unit, 0, 1), 1);
}

TEST_F(UsbTransport, AReadTaskThatDoesNotEndIsGivenUpAfterTwoSeconds)
{
    const UsbService unit = bus.Attach(Unit(kQJMkII));
    Open();
    RefPtr<MIDI::Input> input = Input(0);
    // The read stays blocked even when the unit closes, so the task cannot end. Waiting for the
    // read first makes sure that it is stuck before Close.
    bus.HangReads(unit, 0, true);
    ASSERT_TRUE(bus.WaitForReads(unit, 0, 1, 1));
    {
        // The two seconds of waiting pass on the fake clock. Its scope ends before Eventually,
        // which needs real time.
        Testing::FakeClock clock(100 * 1000000ull);
        testing::internal::CaptureStdout();
        HaldmereDeviceList::Close();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "timeout waiting for USB read thread to finish\n");
    }
    EXPECT_FALSE(input->IsOpen());
    // The abandoned task ends on its own once its read comes back.
    bus.HangReads(unit, 0, false);
    EXPECT_TRUE(Eventually([&] { return bus.WaitingReads(unit, 0, 1) == 0; }));
}

// What a listener heard, from the read task.
struct Heard : HaldmereDevice::Listener {
    // Reads arrive on the read task while the test asks Count from its own thread, so both take
    // this lock.
    std::mutex lock;
    std::vector<Bytes> reads;
    bool lost = false;
    void OnData(const unsigned char* data, long length, const unsigned long long&) override
    {
        std::lock_guard<std::mutex> hold(lock);
        reads.emplace_back(data, data + length);
    }
    void DeviceLost() override { lost = true; }
    std::size_t Count()
    {
        std::lock_guard<std::mutex> hold(lock);
        return reads.size();
    }
};

TEST(HaldmereDevice, ListenersHearEveryReadOnceUntilTheyLeaveOrTheUnitGoes)
{
    UsbMemoryBus bus;
    const UsbService service = bus.Attach(Unit(kQJMkII));
    auto* unit = new HaldmereDevice(service, 1, 2, -1);
    Heard first, second;
    unit->AddListener(&first);
    // A second registration of the same listener must not double its reads: the count below stays
    // 1.
    unit->AddListener(&first);
    unit->AddListener(&second);
    bus.Deliver(service, 0, 1, {1, 2, 3});
    ASSERT_TRUE(Eventually([&] { return second.Count() == 1; }));
    EXPECT_EQ(first.Count(), 1u);
    unit->RemoveListener(&second);
    bus.Deliver(service, 0, 1, {4});
    ASSERT_TRUE(Eventually([&] { return first.Count() == 2; }));
    EXPECT_EQ(second.Count(), 1u);

    std::uint8_t packet[] = {0x2B, 0xB0, 1, 2};
    EXPECT_EQ(unit->SendPacket(nullptr, 4), UsbReturn::BadArgument);
    EXPECT_EQ(unit->SendPacket(packet, 0), UsbReturn::BadArgument);
    EXPECT_EQ(unit->SendPacket(packet, 4), UsbReturn::Success);
    // The link is shared and outlives the unit. After free() it reports NotAttached and refuses
    // new listeners. Only first is told of the loss, as second had already left.
    std::shared_ptr<HaldmereDevice::Link> link = unit->GetLink();
    unit->free();
    EXPECT_TRUE(first.lost);
    EXPECT_FALSE(second.lost);
    EXPECT_EQ(link->Send(packet, 4), UsbReturn::NotAttached);
    EXPECT_FALSE(link->AddListener(&second));
}

} // namespace
