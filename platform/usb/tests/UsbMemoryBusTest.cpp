// The in-memory USB bus that the transport's tests run on.
#include "platform/core/RunLoop.h"
#include "platform/usb/UsbMemoryBus.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace {

using namespace Platform;
using Bytes = std::vector<std::uint8_t>;

// These tests drive an in-memory bus from both ends. The test plugs units in, delivers bytes and
// injects failures through the bus object, then checks what the notification, device and interface
// classes report. Those classes are created without being handed the bus, so it must exist before
// they can find anything. The service returned by Attach is the handle that ties both ends
// together.
UsbMemoryBus::Unit Unit(std::uint16_t product, std::uint32_t location = 0x14100000)
{
    UsbMemoryBus::Unit unit;
    unit.vendor = 0x3C1A;
    unit.product = product;
    unit.location = location;
    unit.interfaces = 3;
    return unit;
}

struct Seen {
    std::vector<UsbService> arrived, terminated;
};

// The callbacks hold a reference to the caller's Seen, so it must outlive the returned
// notification; the tests declare it first for that reason.
std::unique_ptr<UsbNotification> Watch(std::uint16_t product, Seen& seen)
{
    return UsbNotification::Create(
        0x3C1A, product, [&](UsbService s) { seen.arrived.push_back(s); },
        [&](UsbService s) { seen.terminated.push_back(s); });
}

TEST(UsbMemoryBus, PresentDevicesWaitForTheFirstDrainAndLaterOnesComeThroughTheRunLoop)
{
    UsbMemoryBus bus;
    const UsbService early = bus.Attach(Unit(10));
    // A device with another product number, which the watch for product 10 must leave out.
    bus.Attach(Unit(11));
    Seen seen;
    auto watch = Watch(10, seen);
    EXPECT_TRUE(seen.arrived.empty());
    watch->DrainArrivals();
    watch->DrainTerminations();
    EXPECT_EQ(seen.arrived, std::vector<UsbService>{early});

    const UsbService late = bus.Attach(Unit(10));
    // A newly attached unit gets a higher service than the one before it, so the two can't be
    // confused.
    EXPECT_GT(late, early);
    bus.Detach(early);
    // Attach and Detach only queue their news: the count is still 1 here, and the callbacks run
    // when the run loop does.
    EXPECT_EQ(seen.arrived.size(), 1u);
    RunLoop::Current().RunUntilIdle();
    EXPECT_EQ(seen.arrived, (std::vector<UsbService>{early, late}));
    EXPECT_EQ(seen.terminated, std::vector<UsbService>{early});

    watch.reset();
    // With the notification destroyed, this unplugging must reach nobody, so the list of
    // terminated services stays as it was.
    bus.Detach(late);
    RunLoop::Current().RunUntilIdle();
    EXPECT_EQ(seen.terminated, std::vector<UsbService>{early});
}

TEST(UsbMemoryBus, WithoutABusNothingArrivesAndNothingOpens)
{
    Seen seen;
    auto watch = Watch(10, seen);
    watch->DrainArrivals();
    EXPECT_TRUE(seen.arrived.empty());
    // With no bus object alive, creation answers null instead of an object that fails later.
    EXPECT_EQ(UsbDevice::Create(0x1001), nullptr);
    EXPECT_EQ(UsbInterface::Create(0x1002), nullptr);
}

TEST(UsbMemoryBus, DeviceAccessIsExclusiveAndConfigurationsNeedItOpen)
{
    UsbMemoryBus bus;
    auto unit = Unit(10);
    // Each pair is a configuration's value and its maximum power, as the checks on 2 and 50 below
    // show.
    unit.configurations = {{1, 300}, {2, 50}};
    const UsbService service = bus.Attach(unit);
    auto a = UsbDevice::Create(service);
    auto b = UsbDevice::Create(service);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->SetConfiguration(2), UsbReturn::NotOpen);
    EXPECT_EQ(a->Open(), UsbReturn::Success);
    EXPECT_EQ(b->Open(), UsbReturn::ExclusiveAccess);
    int count = 0, power = 0;
    UsbConfiguration c;
    EXPECT_EQ(a->GetNumberOfConfigurations(count), UsbReturn::Success);
    EXPECT_EQ(a->GetBusPowerAvailable(power), UsbReturn::Success);
    // Descriptors are looked up by index from zero, while SetConfiguration takes the
    // configuration's value. Index 1 is therefore the configuration with value 2, and index 2 is
    // past the end although value 2 can be set.
    EXPECT_EQ(a->GetConfigurationDescriptor(1, c), UsbReturn::Success);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(power, 250);
    EXPECT_EQ(c.maxPower, 50);
    EXPECT_EQ(a->GetConfigurationDescriptor(2, c), UsbReturn::BadArgument);
    EXPECT_EQ(a->SetConfiguration(3), UsbReturn::Error);
    EXPECT_EQ(a->SetConfiguration(2), UsbReturn::Success);
    EXPECT_EQ(bus.Configuration(service), 2);
    EXPECT_EQ(a->Interfaces().size(), 3u);
    // Destroying the device without closing it must give up its exclusive access, or the second
    // object could not open.
    a.reset();
    EXPECT_FALSE(bus.IsDeviceOpen(service));
    EXPECT_EQ(b->Open(), UsbReturn::Success);
}

TEST(UsbMemoryBus, InjectedFailures)
{
    UsbMemoryBus bus;
    auto unit = Unit(10);
    unit.noAccess = true;
    EXPECT_EQ(UsbDevice::Create(bus.Attach(unit)), nullptr);
    // Starting from a fresh unit clears noAccess, which would otherwise stop this device from
    // being created too.
    unit = Unit(10);
    unit.failOpen = unit.failGetConfiguration = unit.failSeize = true;
    auto device = UsbDevice::Create(bus.Attach(unit));
    ASSERT_TRUE(device);
    std::uint8_t value = 0;
    EXPECT_EQ(device->Open(), UsbReturn::ExclusiveAccess);
    EXPECT_EQ(device->GetConfiguration(value), UsbReturn::Error);
    // The device refused to open, yet its interfaces can still be listed and created; the injected
    // failure shows only when one is seized.
    auto interface = UsbInterface::Create(device->Interfaces().at(0));
    ASSERT_TRUE(interface);
    EXPECT_EQ(interface->OpenSeize(), UsbReturn::ExclusiveAccess);
}

// One seized interface of a plugged-in device, for the pipe cases.
class Pipes : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The device itself is never opened: seizing an interface doesn't need it. Index 1 of the
        // list is the interface that the bus calls below name as 1.
        device = UsbDevice::Create(service);
        interface = UsbInterface::Create(device->Interfaces().at(1));
        ASSERT_EQ(interface->OpenSeize(), UsbReturn::Success);
    }

    UsbReturn Read(Bytes& bytes, std::uint32_t room = 256)
    {
        bytes.assign(room, 0);
        // The size goes in as the room available and comes back as the number of bytes read, so
        // the resize trims the buffer to what arrived, or to nothing after a stall.
        std::uint32_t size = room;
        const UsbReturn result = interface->ReadPipe(1, bytes.data(), size);
        bytes.resize(size);
        return result;
    }
    // A read on another thread.
    std::future<UsbReturn> ReadLater()
    {
        // The async policy forces a real thread; a deferred call would not start until get(), and
        // waiting for the blocked read would fail. The future's destructor waits for the thread,
        // so each test must end its read.
        return std::async(std::launch::async, [this] {
            Bytes bytes;
            return Read(bytes);
        });
    }

    // The order matters: the service is initialised from the bus, and the interface and device are
    // destroyed before the bus.
    UsbMemoryBus bus;
    UsbService service = bus.Attach(Unit(25));
    std::unique_ptr<UsbDevice> device;
    std::unique_ptr<UsbInterface> interface;
};

TEST_F(Pipes, ReadsTakeDeliveredBytesInOrderAndSplitWhatDoesNotFit)
{
    EXPECT_TRUE(bus.IsSeized(service, 1));
    bus.Deliver(service, 1, 1, {1, 2, 3, 4, 5});
    bus.Deliver(service, 1, 1, {6});
    Bytes bytes;
    EXPECT_EQ(Read(bytes, 3), UsbReturn::Success);
    EXPECT_EQ(bytes, (Bytes{1, 2, 3}));
    // The rest of the first delivery comes alone: a read doesn't join 4 and 5 with the 6 delivered
    // after them.
    EXPECT_EQ(Read(bytes), UsbReturn::Success);
    EXPECT_EQ(bytes, (Bytes{4, 5}));
    EXPECT_EQ(Read(bytes), UsbReturn::Success);
    EXPECT_EQ(bytes, (Bytes{6}));
    bus.FailNextRead(service, 1, 1, UsbReturn::PipeStalled);
    EXPECT_EQ(Read(bytes), UsbReturn::PipeStalled);
    EXPECT_TRUE(bytes.empty());
    std::uint8_t byte = 0;
    std::uint32_t room = 1;
    EXPECT_EQ(interface->ReadPipe(9, &byte, room), UsbReturn::Error);
}

TEST_F(Pipes, ABlockedReadEndsWithDataAbortCloseOrUnplugging)
{
    auto pending = ReadLater();
    // Waiting until one read is blocked makes sure the next call ends a read in progress rather
    // than running before it.
    ASSERT_TRUE(bus.WaitForReads(service, 1, 1, 1));
    bus.Deliver(service, 1, 1, {7});
    EXPECT_EQ(pending.get(), UsbReturn::Success);

    pending = ReadLater();
    ASSERT_TRUE(bus.WaitForReads(service, 1, 1, 1));
    EXPECT_EQ(interface->AbortPipe(1), UsbReturn::Success);
    EXPECT_EQ(pending.get(), UsbReturn::Aborted);

    pending = ReadLater();
    ASSERT_TRUE(bus.WaitForReads(service, 1, 1, 1));
    bus.Detach(service);
    EXPECT_EQ(pending.get(), UsbReturn::NoDevice);
    EXPECT_EQ(interface->WritePipe(2, "x", 1), UsbReturn::NoDevice);
}

TEST_F(Pipes, AHungReadIgnoresCloseUntilReleased)
{
    bus.HangReads(service, 1, true);
    auto pending = ReadLater();
    ASSERT_TRUE(bus.WaitForReads(service, 1, 1, 1));
    interface->Close();
    EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
    // Only the release lets the read finish, and it then reports that the interface was closed in
    // the meantime.
    bus.HangReads(service, 1, false);
    EXPECT_EQ(pending.get(), UsbReturn::NotOpen);
}

TEST_F(Pipes, WritesAreRecordedOrAnswerTheInjectedResult)
{
    const std::uint8_t packet[] = {0x2B, 0xB0, 0x10, 0x41};
    EXPECT_EQ(interface->WritePipe(2, packet, 4), UsbReturn::Success);
    EXPECT_EQ(interface->WritePipe(2, nullptr, 4), UsbReturn::BadArgument);
    EXPECT_EQ(interface->WritePipe(2, packet, 0), UsbReturn::BadArgument);
    bus.SetWriteResult(service, 1, 2, UsbReturn::NotResponding);
    EXPECT_EQ(interface->WritePipe(2, packet, 4), UsbReturn::NotResponding);
    // One packet is recorded: the bad arguments and the injected failure leave nothing behind.
    EXPECT_EQ(bus.Written(service, 1, 2), (std::vector<Bytes>{{0x2B, 0xB0, 0x10, 0x41}}));
    interface->Close();
    EXPECT_FALSE(bus.IsSeized(service, 1));
    EXPECT_EQ(interface->WritePipe(2, packet, 4), UsbReturn::NotOpen);
}

} // namespace
