// The USB host on the machine's USB: the real libusb against units that umockdev plays
// (testing/UmockdevUsb.h): hot-plug, configurations, claiming, bulk and interrupt pipes,
// aborts, stalls, a unit unplugged mid-transfer, and the units the host may not take.
#include "platform/core/RunLoop.h"
#include "platform/usb/UsbHost.h"
#include "testing/RunLoopUntil.h"
#include "testing/UmockdevUsb.h"

#include <gtest/gtest.h>

#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>

#include <future>
#include <string>

namespace {

using namespace Platform;
using Testing::UmockdevUsb;
using Bytes = UmockdevUsb::Bytes;

constexpr std::uint16_t kMaker = 0x3C1A, kSolvane = 0x0A, kHeliotrax = 0x11;

struct Seen {
    std::vector<UsbService> arrived, terminated;
};

// Registers and at once drains, so units already plugged in are in seen on return, without running
// the loop. The handlers keep a reference to seen, which must therefore outlive the notification.
std::unique_ptr<UsbNotification> Watch(std::uint16_t product, Seen& seen)
{
    auto watch = UsbNotification::Create(
        kMaker, product, [&](UsbService s) { seen.arrived.push_back(s); },
        [&](UsbService s) { seen.terminated.push_back(s); });
    watch->DrainArrivals();
    watch->DrainTerminations();
    return watch;
}

// The interface of a unit that arrived, by its place.
std::unique_ptr<UsbInterface> InterfaceOf(UsbDevice& device, std::size_t index = 0)
{
    const std::vector<UsbService> interfaces = device.Interfaces();
    return index < interfaces.size() ? UsbInterface::Create(interfaces[index]) : nullptr;
}

// A read on a thread of its own, as the transport's read task makes it.
struct Read {
    // Starts ReadPipe right away on a new thread. The thread holds references to the interface and
    // to this object, so both must stay in place until it ends.
    explicit Read(UsbInterface& interface, std::uint8_t pipe)
        : result(std::async(std::launch::async, [&interface, pipe, this] {
              std::uint32_t size = sizeof buffer;
              const UsbReturn r = interface.ReadPipe(pipe, buffer, size);
              // Stored before the future becomes ready, so bytes may be read once Result has
              // returned the read's answer.
              bytes.assign(buffer, buffer + size);
              return r;
          }))
    {
    }
    // Gives the read five seconds, then answers Error so that a stuck read fails the test's
    // expectation. Call it once: get empties the future.
    UsbReturn Result() { return result.wait_for(std::chrono::seconds(5)) == std::future_status::ready ? result.get() : UsbReturn::Error; }

    std::uint8_t buffer[256] = {};
    Bytes bytes;
    // Must stay the last member: it is built after buffer and bytes, which its thread writes, and
    // destroyed before them, and destroying a std::async future waits for the thread.
    std::future<UsbReturn> result;
};

// The unit of the product that arrived first, opened and with its first interface seized.
struct Taken {
    // Members are built in declared order, so the unit is plugged in before Watch drains and is
    // seen without the run loop. The checks are EXPECT because gtest's ASSERT cannot be used in a
    // constructor; each test therefore asserts that interface is not null.
    Taken(UmockdevUsb& usb, const UmockdevUsb::Unit& described) : unit(usb.Plug(described)), watch(Watch(described.product, seen))
    {
        EXPECT_EQ(seen.arrived.size(), 1u);
        device = seen.arrived.empty() ? nullptr : UsbDevice::Create(seen.arrived[0]);
        if (device)
            interface = InterfaceOf(*device);
        EXPECT_NE(interface, nullptr);
        if (interface) {
            EXPECT_EQ(interface->OpenSeize(), UsbReturn::Success);
        }
    }
    int unit;
    Seen seen;
    std::unique_ptr<UsbNotification> watch;
    std::unique_ptr<UsbDevice> device;
    std::unique_ptr<UsbInterface> interface;
};

TEST(LibusbHost, UnitsOfTheProductArriveWhenPresentOrPluggedAndLeaveWhenUnplugged)
{
    UmockdevUsb usb;
    const int first = usb.Plug(UmockdevUsb::Solvane(1));
    usb.Plug(UmockdevUsb::Heliotrax(2));
    Seen seen;
    auto watch = Watch(kSolvane, seen);
    ASSERT_EQ(seen.arrived.size(), 1u) << "the Solvane present, not the Heliotrax";

    usb.Plug(UmockdevUsb::Solvane(3));
    // Later arrivals are handed over by the run loop, so the test has to run it, for a bounded
    // time.
    ASSERT_TRUE(Testing::RunLoopUntil([&] { return seen.arrived.size() == 2; }, 5000)) << "a unit plugged in later";
    EXPECT_NE(seen.arrived[0], seen.arrived[1]);
    EXPECT_TRUE(seen.terminated.empty());

    usb.Unplug(first);
    ASSERT_TRUE(Testing::RunLoopUntil([&] { return !seen.terminated.empty(); }, 5000));
    EXPECT_EQ(seen.terminated, std::vector<UsbService>{seen.arrived[0]});
    EXPECT_EQ(UsbDevice::Create(seen.arrived[0]), nullptr) << "no access to a unit that left";
}

TEST(LibusbHost, ADeviceTellsItsConfigurationsAndSetsOneWhileOpen)
{
    UmockdevUsb usb;
    UmockdevUsb::Unit described = UmockdevUsb::Solvane(3);
    // Two entries make two configurations: index 1 below is the second, with value 2 and power 50,
    // as indexes count from 0 and values from 1.
    described.configurationPower = {300, 50};
    const int unit = usb.Plug(described);
    Seen seen;
    auto watch = Watch(kSolvane, seen);
    ASSERT_EQ(seen.arrived.size(), 1u);
    auto device = UsbDevice::Create(seen.arrived[0]);
    ASSERT_NE(device, nullptr);

    int power = 0, count = 0;
    EXPECT_EQ(device->GetBusPowerAvailable(power), UsbReturn::Success);
    EXPECT_EQ(power, 250) << "a USB 2 port's 500 mA";
    EXPECT_EQ(device->GetNumberOfConfigurations(count), UsbReturn::Success);
    EXPECT_EQ(count, 2);
    UsbConfiguration configuration;
    EXPECT_EQ(device->GetConfigurationDescriptor(1, configuration), UsbReturn::Success);
    EXPECT_EQ(configuration.value, 2);
    EXPECT_EQ(configuration.maxPower, 50);
    std::uint8_t current = 0;
    EXPECT_EQ(device->GetConfiguration(current), UsbReturn::Success);
    EXPECT_EQ(current, 1) << "the one the kernel set";

    // Reading needs no Open, as the calls above show, but setting does.
    EXPECT_EQ(device->SetConfiguration(2), UsbReturn::NotOpen);
    ASSERT_EQ(device->Open(), UsbReturn::Success);
    auto other = UsbDevice::Create(seen.arrived[0]);
    EXPECT_EQ(other->Open(), UsbReturn::ExclusiveAccess);
    EXPECT_EQ(device->SetConfiguration(2), UsbReturn::Success);
    EXPECT_EQ(usb.Configuration(unit), 2);
    EXPECT_EQ(device->GetConfiguration(current), UsbReturn::Success);
    EXPECT_EQ(current, 2);
    EXPECT_EQ(device->Interfaces().size(), 1u);
    EXPECT_EQ(device->Reenumerate(0), UsbReturn::Success);
    EXPECT_EQ(usb.Requests(unit, USBDEVFS_RESET), 1);
    EXPECT_EQ(device->Close(), UsbReturn::Success);
    EXPECT_EQ(device->Close(), UsbReturn::NotOpen);

    auto interface = InterfaceOf(*device);
    ASSERT_NE(interface, nullptr);
    std::uint32_t location = 0;
    EXPECT_EQ(interface->GetLocationID(location), UsbReturn::Success);
    // The bus is in the top byte and the port in the next four bits: 1 << 24 plus 3 << 20 is
    // 0x01300000. It can be asked for without seizing the interface.
    EXPECT_EQ(location, 0x01300000u) << "bus 1, port 3";
}

// Pairs pipe numbers with endpoint addresses. Pipes count from 1 in the order of the interface's
// endpoints; in an address the top bit marks the in direction, so 0x81 is in endpoint 1 and 0x02
// is out endpoint 2. One unit has its in pipe first and the other its out pipe, so a fixed
// direction per number would fail one case.
struct PipeCase {
    const char* unit;
    UmockdevUsb::Unit (*described)(int);
    std::uint8_t inPipe, outPipe, inEndpoint, outEndpoint;
};

TEST(LibusbHost, PipesAreTheInterfacesEndpointsInOrderOverBulkAndInterruptTransfers)
{
    for (const PipeCase& c : {PipeCase{"Solvane, interrupt", &UmockdevUsb::Solvane, 1, 2, 0x81, 0x02},
                              PipeCase{"Heliotrax, bulk", &UmockdevUsb::Heliotrax, 2, 1, 0x82, 0x01}}) {
        SCOPED_TRACE(c.unit);
        UmockdevUsb usb;
        Taken taken(usb, c.described(1));
        ASSERT_NE(taken.interface, nullptr);
        EXPECT_TRUE(usb.IsClaimed(taken.unit, 0)) << "seizing claims the interface";

        const Bytes out{0xB0, 0x40, 0x43};
        EXPECT_EQ(taken.interface->WritePipe(c.outPipe, out.data(), std::uint32_t(out.size())), UsbReturn::Success);
        EXPECT_EQ(usb.Received(taken.unit, c.outEndpoint), std::vector<Bytes>{out});

        Read read(*taken.interface, c.inPipe);
        // The read must be pending at the unit before Send, so that the bytes complete a blocked
        // read.
        ASSERT_TRUE(usb.WaitForReads(taken.unit, c.inEndpoint));
        usb.Send(taken.unit, c.inEndpoint, {0x48, 0x7F, 0x49, 0x40});
        EXPECT_EQ(read.Result(), UsbReturn::Success);
        EXPECT_EQ(read.bytes, (Bytes{0x48, 0x7F, 0x49, 0x40}));

        std::uint32_t size = 4;
        std::uint8_t buffer[4];
        // Two different refusals: a pipe that exists but has the wrong direction gives
        // BadArgument, a number beyond the endpoints gives Error.
        EXPECT_EQ(taken.interface->ReadPipe(c.outPipe, buffer, size), UsbReturn::BadArgument) << "not an in pipe";
        EXPECT_EQ(taken.interface->WritePipe(3, out.data(), 3), UsbReturn::Error) << "no third pipe";

        EXPECT_EQ(taken.interface->Close(), UsbReturn::Success);
        EXPECT_FALSE(usb.IsClaimed(taken.unit, 0)) << "closing releases it";
        EXPECT_EQ(taken.interface->WritePipe(c.outPipe, out.data(), 3), UsbReturn::NotOpen);
    }
}

TEST(LibusbHost, AnAbortOrACloseEndsAPendingRead)
{
    UmockdevUsb usb;
    Taken taken(usb, UmockdevUsb::Solvane());
    ASSERT_NE(taken.interface, nullptr);
    {
        // Scoped so that the first read's thread has ended before the second read starts on the
        // same pipe.
        Read read(*taken.interface, 1);
        ASSERT_TRUE(usb.WaitForReads(taken.unit, 0x81));
        EXPECT_EQ(taken.interface->AbortPipe(1), UsbReturn::Success);
        EXPECT_EQ(read.Result(), UsbReturn::Aborted);
    }
    Read read(*taken.interface, 1);
    ASSERT_TRUE(usb.WaitForReads(taken.unit, 0x81));
    EXPECT_EQ(taken.interface->Close(), UsbReturn::Success);
    // A close ends the read with NotOpen where an abort gives Aborted, so the reading thread can
    // tell them apart.
    EXPECT_EQ(read.Result(), UsbReturn::NotOpen);
}

TEST(LibusbHost, AUnitUnpluggedMidTransferEndsItsReadAndWritesAndLeaves)
{
    UmockdevUsb usb;
    Taken taken(usb, UmockdevUsb::Heliotrax());
    ASSERT_NE(taken.interface, nullptr);
    Read read(*taken.interface, 2);
    ASSERT_TRUE(usb.WaitForReads(taken.unit, 0x82));
    usb.Unplug(taken.unit);
    EXPECT_EQ(read.Result(), UsbReturn::NoDevice);
    const Bytes out{0xF0, 0x00, 0x00, 0xF7};
    // The interface object is still open here, so the error tells of the missing unit, and Close
    // below still succeeds.
    EXPECT_EQ(taken.interface->WritePipe(1, out.data(), 4), UsbReturn::NoDevice);
    ASSERT_TRUE(Testing::RunLoopUntil([&] { return !taken.seen.terminated.empty(); }, 5000));
    EXPECT_EQ(taken.interface->Close(), UsbReturn::Success);
}

TEST(LibusbHost, AStalledPipeIsToldAndCleared)
{
    UmockdevUsb usb;
    Taken taken(usb, UmockdevUsb::Solvane());
    ASSERT_NE(taken.interface, nullptr);
    usb.Stall(taken.unit, 0x81);
    Read read(*taken.interface, 1);
    EXPECT_EQ(read.Result(), UsbReturn::PipeStalled);
    EXPECT_EQ(taken.interface->ClearPipeStall(1), UsbReturn::Success);
    EXPECT_EQ(usb.Requests(taken.unit, USBDEVFS_CLEAR_HALT), 1);
}

TEST(LibusbHost, AnInterfaceTheKernelsDriverServesIsLeftToItQuietly)
{
    UmockdevUsb usb;
    // A class-compliant unit: the kernel's MIDI driver serves its interfaces.
    UmockdevUsb::Unit described;
    described.vendor = kMaker;
    described.product = 0x0B;
    // Interface 0 has no endpoints and interface 1 has the out and in pair, hence index 1 below.
    described.interfaces = {UmockdevUsb::Interface{{}, 1, "snd-usb-audio"},
                       UmockdevUsb::Interface{{{0x02}, {0x81}}, 1, "snd-usb-audio"}};
    const int unit = usb.Plug(described);
    Seen seen;
    auto watch = Watch(0x0B, seen);
    ASSERT_EQ(seen.arrived.size(), 1u);
    auto device = UsbDevice::Create(seen.arrived[0]);
    auto interface = InterfaceOf(*device, 1);
    ASSERT_NE(interface, nullptr);
    // Captured from here so that the check covers just the OpenSeize call, which must refuse
    // without printing.
    testing::internal::CaptureStderr();
    EXPECT_EQ(interface->OpenSeize(), UsbReturn::ExclusiveAccess);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(usb.IsClaimed(unit, 1));
    EXPECT_EQ(usb.Requests(unit, USBDEVFS_DISCONNECT), 0) << "the driver was not taken off";
}

TEST(LibusbHost, AUnitAnotherProgramHoldsIsSaidOnceWithWhatToDo)
{
    UmockdevUsb usb;
    UmockdevUsb::Unit described = UmockdevUsb::Solvane(4);
    described.heldByAnotherProgram = true;
    const int unit = usb.Plug(described);
    Seen seen;
    auto watch = Watch(kSolvane, seen);
    ASSERT_EQ(seen.arrived.size(), 1u);
    auto device = UsbDevice::Create(seen.arrived[0]);
    auto interface = InterfaceOf(*device);
    ASSERT_NE(interface, nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(interface->OpenSeize(), UsbReturn::ExclusiveAccess);
    // The refusal is repeated but the message must not be; the second call exists for the newline
    // check below.
    EXPECT_EQ(interface->OpenSeize(), UsbReturn::ExclusiveAccess);
    const std::string said = testing::internal::GetCapturedStderr();
    // Vendor and product as four hex digits each, from 0x3C1A and 0x0A, then bus 1 and port 4 from
    // Solvane(4).
    EXPECT_NE(said.find("3c1a:000a at port 1-4 is held by another program"), std::string::npos) << said;
    EXPECT_NE(said.find("quit that program"), std::string::npos) << said;
    // The first newline is the last character, so there is exactly one line. Empty text would pass
    // as well, since both sides would be npos; the searches above rule that out.
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "once: " << said;
    EXPECT_FALSE(usb.IsClaimed(unit, 0));
}

TEST(LibusbHost, AUnitTheUserMayNotOpenIsSaidOnceWithTheRuleToInstall)
{
    UmockdevUsb usb;
    const int first = usb.Plug(UmockdevUsb::Heliotrax(1));
    Seen seen;
    auto watch = Watch(kHeliotrax, seen);
    const int second = usb.Plug(UmockdevUsb::Heliotrax(2));
    ASSERT_TRUE(Testing::RunLoopUntil([&] { return seen.arrived.size() == 2; }, 5000));
    testing::internal::CaptureStderr();
    for (int unit : {first, second}) {
        UmockdevUsb::NoRights denied(usb, unit);
        // The number from Plug serves as index into arrived, which needs numbers that start at 0
        // and follow the order of arrival.
        auto device = UsbDevice::Create(seen.arrived[std::size_t(unit)]);
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->Open(), UsbReturn::NotPermitted);
    }
    const std::string said = testing::internal::GetCapturedStderr();
    // Two units are refused but one line is printed, so it names the first unit.
    EXPECT_NE(said.find("3c1a:0011 at port 1-1 (no permission on " + usb.Node(first) + ")"), std::string::npos)
        << said;
    EXPECT_NE(said.find("70-quorvel.rules"), std::string::npos) << said;
    EXPECT_NE(said.find("plug it in again"), std::string::npos) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "once: " << said;

    auto device = UsbDevice::Create(seen.arrived[0]);
    // The denials ended with the loop, and an earlier refusal must not be remembered against the
    // unit.
    EXPECT_EQ(device->Open(), UsbReturn::Success) << "with the right given";
}

} // namespace
