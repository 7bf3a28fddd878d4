/*
 * Presents the units of several USB products as one run of global indices. The constructor fills a
 * fixed table with one row per type, and each row owns the device list for its product. A call
 * with a global index goes through FindDeviceType, which picks the row and the index within it;
 * the row's list or its Create methods then do the work. Counts are read from the lists on each
 * call, so an index may name another unit once one has come or gone.
 */
#include "midi/usb/USBDeviceManager.h"

#include "midi/Errors.h"
#include "midi/MIDIInput.h"
#include "midi/MIDIOutput.h"
#include "midi/usb/CUsbDeviceList.h"
#include "midi/usb/ClassCompliantInput.h"
#include "midi/usb/ClassCompliantOutput.h"
#include "midi/usb/HaldmereDevice.h"

namespace {

GeneralError NotFound()
{
    return GeneralError("Device type not found for index");
}

} // namespace

// The numbers are only passed on to the list and the port classes only used by the two Create
// methods, so one template serves the whole table.
template <class Input, class Output, int Product, int InPipe, int OutPipe, int Interface>
class USBDeviceManager::DevType final : public USBDeviceManager::IDevType {
public:
    explicit DevType(const char* typeName)
        : m_List(typeName, HALDMERE_USB_VENDOR_ID, Product, InPipe, OutPipe, Interface)
    {
    }
    const CUsbDeviceList<HaldmereDevice>& DevList() const override { return m_List; }
    MIDI::Input* CreateInput(int index) const override { return new Input(Unit(index)); }
    MIDI::Output* CreateOutput(int index) const override { return new Output(Unit(index)); }

private:
    // Throws before a port object is made, so that the port constructors never receive a null
    // unit.
    HaldmereDevice* Unit(int index) const
    {
        HaldmereDevice* unit = m_List.GetDevice(index);
        if (!unit)
            throw NotFound();
        return unit;
    }

    CUsbDeviceList<HaldmereDevice> m_List;
};

USBDeviceManager::USBDeviceManager(std::string supportDir) : m_SupportDir(std::move(supportDir))
{
    constexpr int kLast = -1;
    // The order of this table is the order of the global indices.
    m_Types.push_back(std::make_unique<DevType<SolvaneInputOSX, SolvaneOutputOSX, 0x0A, 1, 2, kLast>>("Solvane"));
    m_Types.push_back(
        std::make_unique<DevType<ClassCompliantInput, ClassCompliantOutput, 0x0B, 1, 2, kLast>>("QJ MkII"));
    m_Types.push_back(
        std::make_unique<DevType<ClassCompliantInput, ClassCompliantOutput, 0x0C, 1, 2, kLast>>("Vuno MkII"));
    m_Types.push_back(
        std::make_unique<DevType<ClassCompliantInput, ClassCompliantOutput, 0x12, 1, 2, kLast>>("Solvane Keyboard"));
    // The one type whose pipes are the other way round.
    m_Types.push_back(std::make_unique<DevType<HeliotraxInputOSX, HeliotraxOutput, 0x11, 2, 1, kLast>>("Heliotrax"));
    // The Kestrum products take two rows each, with equal product and pipes but interface 3 for
    // the encoders and 2 for the faders.
    m_Types.push_back(std::make_unique<DevType<ClassCompliantInput, ClassCompliantOutput, 0x19, 1, 2, 3>>(
        "Kestrum 25 (Encoders)"));
    m_Types.push_back(std::make_unique<DevType<ClassCompliantInput, ClassCompliantOutput, 0x19, 1, 2, 2>>(
        "Kestrum 25 (Faders)"));
    m_Types.push_back(std::make_unique<DevType<ClassCompliantInput, ClassCompliantOutput, 0x1A, 1, 2, 3>>(
        "Kestrum 49 (Encoders)"));
    m_Types.push_back(std::make_unique<DevType<ClassCompliantInput, ClassCompliantOutput, 0x1A, 1, 2, 2>>(
        "Kestrum 49 (Faders)"));
    m_Types.push_back(std::make_unique<DevType<ClassCompliantInput, ClassCompliantOutput, 0x1B, 1, 2, 3>>(
        "Kestrum 61 (Encoders)"));
    m_Types.push_back(std::make_unique<DevType<ClassCompliantInput, ClassCompliantOutput, 0x1B, 1, 2, 2>>(
        "Kestrum 61 (Faders)"));
}

USBDeviceManager::~USBDeviceManager() = default;

// Sums the same counts that FindDeviceType walks, so the valid indices are 0 to this number less
// one.
int USBDeviceManager::NumDevices() const
{
    int count = 0;
    for (const auto& type : m_Types)
        count += type->DevList().Count();
    return count;
}

const USBDeviceManager::IDevType& USBDeviceManager::FindDeviceType(int index, int* local) const
{
    // Without this check -1 would match a first row with no units, because last starts at -1.
    if (index < 0)
        throw NotFound();
    // The global index of the last unit in the rows passed so far; an empty row leaves it
    // unchanged and is skipped.
    int last = -1;
    for (const auto& type : m_Types) {
        last += type->DevList().Count();
        // Counting back from the row's end reverses the order within it: with counts 2, 0, 1,
        // index 0 gives local 1 and index 1 gives local 0 in the first row, and index 2 gives
        // local 0 in the third.
        if (last >= index) {
            *local = last - index;
            return *type;
        }
    }
    throw NotFound();
}

std::string USBDeviceManager::DeviceType(int index) const
{
    int local = 0;
    return FindDeviceType(index, &local).DevList().TypeName();
}

std::string USBDeviceManager::DeviceName(int index) const
{
    int local = 0;
    // FindDeviceType sets local before it is read as an argument: C++17 evaluates the object of a
    // call ahead of its arguments.
    return FindDeviceType(index, &local).DevList().GetDeviceName(m_SupportDir, local);
}

MIDI::Output* USBDeviceManager::CreateOutput(int index) const
{
    int local = 0;
    return FindDeviceType(index, &local).CreateOutput(local);
}

MIDI::Input* USBDeviceManager::CreateInput(int index) const
{
    int local = 0;
    return FindDeviceType(index, &local).CreateInput(local);
}
