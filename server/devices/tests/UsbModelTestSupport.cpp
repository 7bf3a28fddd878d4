#include "server/devices/tests/UsbModelTestSupport.h"

#include "midi/HaldmereUSBOSX.h"
#include "midi/MIDI.h"
#include "server/app/QuorvelAppImpl.h"
#include "server/maps/tests/MapTestSupport.h"
#include "testing/RunLoopUntil.h"
#include "testing/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace UsbModelTest {

namespace {

// Real time: hot-plug events come from libusb's threads.
bool UsbUnits(int count)
{
    return Testing::RunLoopUntil([&] { return HaldmereDeviceList::Get()->NumDevices() == count; }, 5000);
}

} // namespace

UsbRig::UsbRig(const UnitType& type) : type(type)
{
    ModelTest::App();
    EXPECT_TRUE(MIDI::Open("QuorvelServer", this));
    HaldmereDeviceList::Open(support.Path() + "/");
    unit = usb.Plug(type.unit(1));
    EXPECT_TRUE(UsbUnits(1)) << "the unit was opened when it came";
    device = TrovexTest::OpenAlone(type.makeClass());
}

UsbRig::~UsbRig()
{
    DeviceList::Close();
    HaldmereDeviceList::Close();
    MIDI::Close(this);
    MapTest::TakeNotifications();
}

void UsbRig::Tick(int elapsedMs)
{
    TrovexTest::Tick(elapsedMs);
}

void UsbRig::Run(int ms)
{
    TrovexTest::Run(ms);
}

bool UsbRig::TickUntil(const std::function<bool()>& done)
{
    // Real time: the read task is a thread of its own.
    return done() || Testing::WaitUntil([&] {
               Tick();
               return done();
           },
           std::chrono::seconds(5));
}

void UsbRig::Send(const Bytes& bytes)
{
    usb.Send(unit, type.inEndpoint, bytes);
    MIDI::Input* input = device ? device->GetInstance().GetQuorvelInput() : nullptr;
    ASSERT_NE(input, nullptr);
    // The read task parses the bytes on its own thread; the tick then handles them.
    Testing::WaitUntil([&] { return input->Poll() || input->PollSysex(); }, std::chrono::seconds(5));
    Tick();
}

std::vector<Bytes> UsbRig::Received()
{
    const std::vector<Bytes> transfers = usb.Received(unit, type.outEndpoint);
    const std::vector<Bytes> fresh(transfers.begin() + long(std::min(seen, transfers.size())), transfers.end());
    seen = transfers.size();
    return fresh;
}

void UsbRig::Unplug()
{
    usb.Unplug(unit);
    EXPECT_TRUE(UsbUnits(0)) << "the unit was let go when it left";
    DeviceList::UpdateDevices(ModelTest::Server());
    device = nullptr;
}

Lines ControllerPairs(const std::vector<Bytes>& transfers)
{
    Lines pairs;
    for (const Bytes& transfer : transfers) {
        std::size_t i = !transfer.empty() && transfer[0] == 0xB0 ? 1 : 0;
        for (; i + 1 < transfer.size(); i += 2)
            pairs.push_back(ModelTest::Hex({0xB0, transfer[i], transfer[i + 1]}));
    }
    return pairs;
}

Bytes Joined(const std::vector<Bytes>& transfers)
{
    Bytes joined;
    for (const Bytes& transfer : transfers)
        joined.insert(joined.end(), transfer.begin(), transfer.end());
    return joined;
}

} // namespace UsbModelTest
