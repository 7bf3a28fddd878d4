/*
 * Builds an open device list out of plain descriptions. Each description becomes a device class
 * with one output, and the scan makes that class create one recording device. Output events that a
 * tick drains from a device's queue end up in its record, which a test takes and thereby empties.
 * The constructor opens, scans and focuses in that order, then discards everything this sent, so a
 * test sees only its own effects.
 */
#include "server/app/tests/ListedUnits.h"

#include "server/app/QuorvelAppImpl.h"
#include "server/devices/DeviceInstance.h"
#include "server/devices/DeviceList.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace MenuTest {

namespace {

IDeviceClass::Constants ConstantsFor(const UnitSpec& unit)
{
    IDeviceClass::Constants constants = MapTest::TestConstants();
    constants.guid = unit.classGuid;
    constants.name = unit.className;
    return constants;
}

// One unit on an output of its own; the handle orders the units in the list.
class UnitClass : public MapTest::TestClass {
public:
    UnitClass(const UnitSpec& unit, int handle)
        : MapTest::TestClass(ConstantsFor(unit)), unit(unit), output(Testing::MidiTestOutput::Create(handle, handle))
    {
    }
    std::vector<DeviceInstance> CreateInstances(const std::set<IDeviceClass::OutputId>&) const override
    {
        return {DeviceInstance(*this, output.get(), unit.alias)};
    }
    QuorvelDevice* CreateDevice(const DeviceInstance& instance, QuorvelServer&, ViewWindow&) const override
    {
        return new UnitDevice(instance, unit);
    }

private:
    UnitSpec unit;
    RefPtr<Testing::MidiTestOutput> output;
};

} // namespace

UnitDevice::UnitDevice(const DeviceInstance& instance, const UnitSpec& unit)
    : MapTest::TestDevice(instance), typeMask(unit.typeMask)
{
    // These two are members of the base class, so they are assigned here and not in the
    // initialiser list.
    partnered = unit.partnered;
    userCanFocus = unit.userCanFocus;
}

bool UnitDevice::OutputHook(const QuorvelEvent& event)
{
    lit.push_back(event);
    return true;
}

std::vector<std::string> UnitDevice::TakeLit()
{
    std::vector<std::string> lines;
    for (const QuorvelEvent& event : lit) {
        // Eight hexadecimal digits, a space and at most 13 characters of %g fit with room to
        // spare.
        char line[48];
        std::snprintf(line, sizeof line, "%X %g", unsigned(event.code), double(event.value));
        lines.emplace_back(line);
    }
    lit.clear();
    return lines;
}

ListedUnits::ListedUnits(const std::vector<UnitSpec>& units)
{
    MapTest::App();
    std::vector<std::unique_ptr<IDeviceClass>> classes;
    // Handles start at 1 and rise with i; as they order the list, device i stays units[i].
    for (std::size_t i = 0; i < units.size(); ++i)
        classes.push_back(std::make_unique<UnitClass>(units[i], int(i) + 1));
    DeviceList::Open(MapTest::App().GetViewWindow(), std::move(classes));
    DeviceList::UpdateDevices(MapTest::Server());
    DeviceList::SetFocusDevice(0);
    EXPECT_EQ(DeviceList::GetDevices().size(), units.size());
    // What opening sent is not what the tests look at.
    Flush();
    for (std::size_t i = 0; i < units.size(); ++i)
        Device(int(i)).TakeLit();
    MapTest::TakeNotifications();
}

ListedUnits::~ListedUnits()
{
    DeviceList::Close();
    MapTest::TakeNotifications();
}

UnitDevice& ListedUnits::Device(int id) const
{
    // An id outside the list throws std::out_of_range. The cast holds because the list was opened
    // with UnitClass objects only, and these create nothing but UnitDevice.
    return static_cast<UnitDevice&>(*DeviceList::GetDevices().at(std::size_t(id)));
}

void ListedUnits::Flush() const
{
    DeviceList::UpdateAndOutputs(5);
}

} // namespace MenuTest
