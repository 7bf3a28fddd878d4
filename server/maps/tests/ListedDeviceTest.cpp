// Maps and focus on devices of the open device list: what reaches every device, the
// plug-in's own display of its mapping, the learn links and the states two ports of one
// keyboard share.
#include "server/app/QuorvelAppImpl.h"
#include "server/devices/DeviceList.h"
#include "server/maps/tests/MapTestSupport.h"
#include "server/protocol/Messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace MapTest;

namespace {

// Compares whole lines, so "event 100F" is found but "event 100" would not match it.
bool Has(const std::vector<std::string>& trace, const std::string& line)
{
    return std::find(trace.begin(), trace.end(), line) != trace.end();
}

TEST(ListedDevice, TheLearnLinkNamesTheDeviceThatRaisedIt)
{
    // The client is declared before the rig in these tests, so the rig goes first at the end and
    // closes the device list while the client still exists.
    Client client;
    ListedRig rig(2);
    Mapping& map = *rig.Device(1).GetMapping(client.get());
    static_cast<TestInterface*>(map.GetInterface())->SetLearn(true, true);
    map.InitLearn();
    // Drops what starting learn announced, so that the comparison below sees the notification of
    // LearnControl alone.
    TakeNotifications();
    map.LearnControl(0);
    // The text has the form that Record in the test support gives it: title, message, detail, then
    // the action as type, parameter, text and extra number. Control 0 is the first encoder of page
    // 1.
    EXPECT_EQ(TakeNotifications(),
              std::vector<std::string>{"Unit 2 | Synth - Maker | Ready to Learn Control: Encoders 1, Page 1 | "
                                       "Click a parameter on your DAW to assign it | 269,1,Turn Learn OFF,-1"});
    // Ids count from 0 while the aliases count from 1, so the device with id 1 is the one
    // announced as "Unit 2".
    EXPECT_EQ(rig.Device(1).GetDeviceId(), 1);
}

TEST(ListedDevice, ALearnOnceCompletedEndsLearnOnEveryDevice)
{
    Client client;
    ListedRig rig(2);
    Mapping& map = *rig.Device(0).GetMapping(client.get());
    static_cast<TestInterface*>(map.GetInterface())->SetLearn(true, true);
    map.InitLearn();
    map.LearnControl(1);
    // Both traces start empty here, so the events checked below can come only from completing the
    // learn.
    rig.Device(0).trace.clear();
    rig.Device(1).trace.clear();
    client.ReportAndLearn(2, 0.5f);
    ParamEvent event;
    event.index = 2;
    event.value = 0.5f;
    // The same change is also handed to the map directly, with the index and value just sent
    // through the client's queue.
    map.ClientChangedParam(event);
    EXPECT_TRUE(Has(rig.Device(0).trace, "event 100F"));
    EXPECT_TRUE(Has(rig.Device(1).trace, "event 100F"));
    EXPECT_EQ(TakeNotifications().back(),
              "Unit 1 | Param 2 assigned to Encoder 2, Page 1 | Learn Mode now OFF | 327,0,Open the mapping editor," +
                  std::to_string(client.id));
}

// "<type> <first argument>" of every user-interface message the client received.
std::vector<std::string> Received(Client& client)
{
    // Reading takes the messages out of the client's queue. A call whose result is ignored
    // therefore serves to empty the queue before the step under test.
    std::vector<std::string> lines;
    for (const UIEvent& event : client.UIEvents())
        lines.push_back(std::to_string(event.type) + " " + std::to_string(event.arg1) + " " +
                        std::to_string(event.value));
    return lines;
}

TEST(ListedDevice, AFocusDeviceTellsThePluginsWhetherItControlsThem)
{
    Client a, b;
    ListedRig rig(2);
    ASSERT_EQ(rig.Device(0).Focused(), a.get());
    Received(a);
    Received(b);
    rig.Device(1).Quorvel(b.get(), true);
    EXPECT_TRUE(Received(a).empty() && Received(b).empty()) << "device 1 is no focus device";
    // Device 0 is the focus device set by the rig. Moving it from a to b sends one message to
    // both: b gets 1 as first argument, a gets 0.
    rig.Device(0).Quorvel(b.get(), true);
    EXPECT_EQ(Received(b), std::vector<std::string>{"0 1 -1"});
    EXPECT_EQ(Received(a), std::vector<std::string>{"0 0 -1"});
}

TEST(ListedDevice, RowsHearOfAChangedControlWhileTheirMapIsShown)
{
    Client a, b;
    ListedRig rig(2);
    TestDevice& shown = rig.Device(0);
    TestDevice& other = rig.Device(1);
    other.Quorvel(b.get(), true);
    shown.trace.clear();
    other.trace.clear();
    // The new name reaches RecordingRow, which writes "row " and the name into the trace of its
    // own device.
    shown.GetMapping(a.get())->GetControl(0).SetName("Gain");
    EXPECT_TRUE(Has(shown.trace, "row Gain"));
    EXPECT_FALSE(Has(other.trace, "row Gain")) << "the other device shows another client";
}

TEST(ListedDevice, TwoPortsOfOneKeyboardShareShiftAndLearnMasking)
{
    ListedRig rig(2, true);
    TestDevice& faders = rig.Device(0);
    TestDevice& encoders = rig.Device(1);
    // The state is set on one port and read from the other, first from device 0 to device 1 and
    // then back, so sharing is checked in both directions.
    faders.UpdateShiftStatus(true);
    EXPECT_TRUE(encoders.GetShift());
    encoders.MaskLearn(true);
    EXPECT_TRUE(faders.IsLearnMasked());
    encoders.UpdateShiftStatus(false);
    EXPECT_FALSE(faders.GetShift());
    EXPECT_FALSE(encoders.GetShift());
}

} // namespace
