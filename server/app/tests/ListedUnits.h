#pragma once
// Devices of the open device list, each described by the test: its alias, the mapping
// types it accepts, whether it is the other port of a two-port keyboard, and its class's
// GUID and name. Each device records the output events it was asked to send. Built on the map
// tests' device, so every device also has a recording mapping interface per client.
//
// Thread contract: one test thread, which plays the server thread and the main thread.
#include "server/maps/tests/MapTestSupport.h"

#include <memory>
#include <string>
#include <vector>

namespace MenuTest {

struct UnitSpec {
    std::string alias = "Unit";
    int typeMask = 15;  // bit 0 User, 1 FX, 2 Inst., 3 Mixer
    // Partners of each other: every partnered unit is the partner of every other one.
    bool partnered = false;
    const char* classGuid = MapTest::TEST_CLASS_GUID;
    bool userCanFocus = true;
    const char* className = "Test Unit";
};

class UnitDevice : public MapTest::TestDevice {
public:
    UnitDevice(const DeviceInstance& instance, const UnitSpec& unit);
    int TypeMask() const override { return typeMask; }
    // Records and swallows every output event drained in a tick.
    bool OutputHook(const QuorvelEvent& event) override;
    // "1005 1" per event: code in hexadecimal and value, taken out of the record.
    std::vector<std::string> TakeLit();

private:
    int typeMask;
    std::vector<QuorvelEvent> lit;
};

// Opens the device list with one class per unit and scans: device i is units[i], and
// device 0 is the focus device. Declare the clients before the units: the list closes
// its devices first.
class ListedUnits {
public:
    explicit ListedUnits(const std::vector<UnitSpec>& units);
    ~ListedUnits();
    ListedUnits(const ListedUnits&) = delete;
    ListedUnits& operator=(const ListedUnits&) = delete;

    UnitDevice& Device(int id) const;
    // One tick of output: every device drains its queue.
    void Flush() const;

private:
    Testing::TempHomeAndRoot home;
};

} // namespace MenuTest
