// The USB models as a user plugs them in: a Solvane and a Heliotrax played by umockdev
// to the real libusb come online through the real USB device list and their device
// classes, are driven (controls move parameters, LEDs and the display follow) and are
// unplugged (the device goes with the unit); identical units keep their names by the
// sockets they are in.
#include "server/devices/tests/UsbModelTestSupport.h"

#include "midi/HaldmereUSBOSX.h"
#include "testing/RunLoopUntil.h"

#include "server/app/QuorvelAppImpl.h"
#include "server/devices/UsbModelClasses.h"
#include "server/maps/Control.h"
#include "server/maps/Mapping.h"

#include <gtest/gtest.h>

using namespace ModelTest;

namespace {

const UsbModelTest::UnitType kSolvaneUnit{&Testing::UmockdevUsb::Solvane, 0x81, 0x02,
                                          [] { return std::unique_ptr<IDeviceClass>(new SolvaneClass); }};
const UsbModelTest::UnitType kSynthUnit{&Testing::UmockdevUsb::Heliotrax, 0x82, 0x01,
                                        [] { return std::unique_ptr<IDeviceClass>(new HeliotraxClass); }};

// The USB device list of the process while it lives, before the units' bus ends.
struct UsbList {
    explicit UsbList(const std::string& support) : list(*HaldmereDeviceList::Open(support)) {}
    ~UsbList() { HaldmereDeviceList::Close(); }
    HaldmereDeviceList& list;
};

} // namespace

TEST(SolvaneOnTheBus, ControlsDriveParametersLEDsFollowAndUnpluggingRemovesIt)
{
    Acceleration keep;
    App().SetAccel(0);
    Client client(Parameters(17));
    UsbModelTest::UsbRig rig(kSolvaneUnit);
    ASSERT_NE(rig.device, nullptr);
    EXPECT_EQ(rig.device->GetInstance().GetClass().GetName(), "Solvane");
    rig.device->Quorvel(client.get(), true);
    rig.Run(20);
    const Lines opened = UsbModelTest::ControllerPairs(rig.Received());
    EXPECT_TRUE(Has(opened, "B0 50 7F")) << "the dial's opening message";

    // The crossfader in two parts, as the unit sends it; the layout leaves it free.
    Mapping& map = *rig.device->GetMapping(client.get());
    const int fader = 16;
    map.AddControl(Control(client->GetParameter(fader).info, map, fader), 16, fader, false);
    client.Requests();
    rig.Send({0x53, 0x7F});  // touched
    rig.Send({0x48, 0x7F, 0x49, 0x40});
    bool set = false;
    for (const ParamRequest& request : client.Requests())
        set = set || (request.index == fader && request.value > 0.9f);
    EXPECT_TRUE(set) << "the crossfader at 255 set its parameter";

    // The encoder 1's ring follows its parameter.
    const int first = map.GetControl(0).GetParamIndex();
    ASSERT_GE(first, 0);
    rig.Received();
    client.ReportAndLearn(first, 0.5f);
    ASSERT_TRUE(rig.TickUntil([&] { return Has(UsbModelTest::ControllerPairs(rig.Received()), "B0 40 43"); }))
        << "ring 67 for a half";

    rig.Unplug();
    EXPECT_TRUE(DeviceList::GetDevices().empty()) << "the device went with the unit";
}

TEST(HeliotraxOnTheBus, EncodersDriveParametersTheDisplayFollowsAndUnpluggingRemovesIt)
{
    Acceleration keep;
    App().SetAccel(0);
    Client client(Parameters(12));
    UsbModelTest::UsbRig rig(kSynthUnit);
    ASSERT_NE(rig.device, nullptr);
    EXPECT_EQ(rig.device->GetInstance().GetClass().GetName(), "Heliotrax");
    const Bytes opened = UsbModelTest::Joined(rig.Received());
    ASSERT_GE(opened.size(), 4u);
    EXPECT_EQ(Hex(Bytes(opened.begin(), opened.begin() + 4)), "F0 00 01 F7") << "the online message first";

    rig.device->Quorvel(client.get(), true);
    rig.Run(40);
    client.Requests();
    rig.Send({0xB0, 0x00, 0x05});
    bool set = false;
    for (const ParamRequest& request : client.Requests())
        set = set || request.index == 0;
    EXPECT_TRUE(set) << "encoder 1 moved its parameter";

    rig.Received();
    rig.Send({0xBF, 0x01, 0x3C});
    ASSERT_TRUE(rig.TickUntil([&] {
        const std::string stream = Hex(UsbModelTest::Joined(rig.Received()));
        return stream.find("B0 09 01 B0 0B 00") != std::string::npos;
    })) << "the octave LEDs";

    rig.device->SetDisplayText("Bus", 0, 0, 0);
    ASSERT_TRUE(rig.TickUntil([&] {
        return Hex(UsbModelTest::Joined(rig.Received())).find("F0 02 00 00 42 75 73") != std::string::npos;
    })) << "the display message on the stream";

    rig.Unplug();
    EXPECT_TRUE(DeviceList::GetDevices().empty()) << "the device went with the unit";
}

// The names files key a unit by its place on the bus (bus 1, port 1: 0x01100000), so two
// identical units keep their names as long as each stays in its socket, whichever of
// them comes first.
TEST(UsbUnitNames, TwoIdenticalUnitsKeepTheirNamesByTheirSockets)
{
    Testing::UmockdevUsb usb;
    Testing::TempFolder support;
    const UsbList open(support.Path() + "/");
    HaldmereDeviceList& list = open.list;
    auto units = [&](int count) { return Testing::RunLoopUntil([&] { return list.NumDevices() == count; }, 5000); };

    const int left = usb.Plug(Testing::UmockdevUsb::Solvane(1));
    ASSERT_TRUE(units(1));
    EXPECT_EQ(list.DeviceName(0), "Solvane 1");
    const int right = usb.Plug(Testing::UmockdevUsb::Solvane(2));
    ASSERT_TRUE(units(2));
    EXPECT_EQ(list.DeviceName(0) + ", " + list.DeviceName(1), "Solvane 2, Solvane 1") << "the later unit first";
    EXPECT_EQ(Testing::ReadFile(support / "SolvaneNames.ini"), "17825792=Solvane 1\n18874368=Solvane 2\n");

    usb.Unplug(left);
    usb.Unplug(right);
    ASSERT_TRUE(units(0));
    usb.Plug(Testing::UmockdevUsb::Solvane(2));
    ASSERT_TRUE(units(1));
    EXPECT_EQ(list.DeviceName(0), "Solvane 2") << "back in its socket";
}
