/*
 * Runs a test controller in the application's device list, so that tests can feed it events or
 * port bytes and read back its display text and output events. Rig opens the list with a
 * ModelClass, whose CreateDevice also hands the new TestDevice to the rig. Injected bytes become
 * events through TestTable at the next tick, while Send passes an event straight to the device.
 * The device creates the mapping, home and browser interfaces; TestInterface offers each event to
 * all its rows and the menu. What they write stays in the device's records until a test reads it.
 */
#include "server/interfaces/tests/HardwareTestSupport.h"

#include "midi/MIDIEvent.h"
#include "server/app/QuorvelAppImpl.h"
#include "server/devices/DeviceList.h"
#include "server/interfaces/DefaultInterface.h"
#include "server/interfaces/OfflineEditorInterface.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace HwTest {

namespace {

constexpr int kRowWidth = 80;
// The ranges join without gaps: 0 to 39 absolute, 40 to 47 steps, 48 to 55 touches.
// TestTable::Translate checks just their upper ends, in rising order, so they must stay in this
// order.
constexpr int kFirstEncoderStep = 40, kFirstTouch = 48, kTouches = 8;

IDeviceClass::Constants ModelConstants(const Options& options)
{
    IDeviceClass::Constants constants;
    constants.guid = "{0A0B0C0D-5555-6666-7777-888899990000}";
    constants.name = "Hardware Test";
    constants.background = "test-background.png";
    constants.continuousDisplays = options.continuousDisplays;
    // The counts add up to 8 + 8 + 8 + 8 + 4 + 4 = 40, the PAGE_SIZE of the interface, and the
    // order is that of the rows built by TestInterface.
    constants.rows = {{"Encoders", 8, true, true}, {"Pots", 8, false, true},    {"Buttons", 8, true, false},
                      {"Sliders", 8, false, true}, {"Pads", 4, false, true},    {"Pedals", 4, false, false}};
    return constants;
}

class ModelClass : public IDeviceClass {
public:
    ModelClass(const Options& options, Rig& rig) : IDeviceClass(ModelConstants(options)), options(options), rig(rig) {}

    std::vector<DeviceInstance> CreateInstances(const std::set<IDeviceClass::OutputId>&) const override
    {
        // The name "Unit 1" appears at the start of the notification texts that the tests compare.
        // The ports stay with the rig, which holds the references to them.
        DeviceInstance instance(*this, rig.output.get(), "Unit 1");
        instance.SetQuorvelInput(rig.input.get());
        return {instance};
    }
    QuorvelDevice* CreateDevice(const DeviceInstance& instance, QuorvelServer&, ViewWindow&) const override
    {
        auto* device = new TestDevice(instance, options);
        // The device is handed to the caller; the rig keeps a plain pointer, which is good until
        // the list closes the device.
        rig.device = device;
        return device;
    }
    std::string GetOSUpdateResource(const std::string&) const override { return {}; }
    bool IsFirmwareUpToDate(int) const override { return true; }

private:
    // A copy, because the options given to the rig may be a temporary that ends with its
    // constructor call. The rig itself is held by reference, as it closes the list before it goes.
    Options options;
    Rig& rig;
};

} // namespace

// Table ---------------------------------------------------------------------------------

MIDI::Event TestTable::Translate(const QuorvelEvent& event) const
{
    MIDI::Event message;
    // Special codes go out on channel 2 and the controls on channel 1. The low seven bits are the
    // controller, so 0x1010 becomes controller 0x10.
    message.status = event.code >= QUORVEL_FIRST_SPECIAL ? 0xB1 : 0xB0;
    message.data1 = event.code & 0x7F;
    // Output values are already in MIDI units, so they are cut to whole numbers and not scaled by
    // 127 as absolute input is.
    message.data2 = Control::Truncate(event.value);
    return message;
}

QuorvelEvent TestTable::Translate(const MIDI::Event& event) const
{
    const int controller = event.data1;
    // On channel 2 every controller is a special code, and any value other than 0 counts as
    // pressed.
    if (event.status == 0xB1)
        return {QUORVEL_FIRST_SPECIAL + controller, event.data2 ? 1.0f : 0.0f, QuorvelEvent::ABSOLUTE, event.time};
    if (event.status != 0xB0)
        return Unused(event);
    if (controller < kFirstEncoderStep)
        return {controller, float(event.data2) / 127.0f, QuorvelEvent::ABSOLUTE, event.time};
    // 64 is the middle: 66 gives two steps up, 62 two steps down. The code is that of the encoder,
    // so controller 41 is encoder 1.
    if (controller < kFirstTouch)
        return {controller - kFirstEncoderStep, float(event.data2 - 64), QuorvelEvent::RELATIVE, event.time};
    if (controller < kFirstTouch + kTouches)
        return {controller - kFirstTouch, event.data2 ? 1.0f : 0.0f, QuorvelEvent::TOUCH, event.time};
    // What remains on channel 1 is controller 56 and above.
    return Unused(event);
}

// Interface -----------------------------------------------------------------------------

TestInterface::TestInterface(Mapping& mapping, TestDevice& device)
    : MappingInterface(mapping, device), menu(MENU_SELECT, RIGHT, *this, mapping, true)
{
    // SetFirst gives the row its place on the page, so the calls below must cover the 40 positions
    // without overlap.
    const auto add = [&](std::unique_ptr<PotRow> row, int count, int first) {
        row->SetCount(count);
        row->SetFirst(first);
        rows.push_back(std::move(row));
    };
    // The order of these calls is fixed: Encoders(), Pots() and the other accessors cast rows by
    // index without a check, and tests reach the same rows through GetRow(0) and GetRow(1).
    add(std::make_unique<LEDEncoderRow>(ENCODER_SELECT, LEFT, *this, mapping), 8, ENCODERS);
    add(std::make_unique<PotRow>(POT_SELECT, LEFT, *this, mapping), 8, POTS);
    auto buttons = std::make_unique<LEDButtonRow>(BUTTON_SELECT, LEFT, *this, mapping);
    // Set before the row is moved into add(), which takes it as a PotRow and has no access to the
    // LED base.
    buttons->SetLEDBase(BUTTONS);
    add(std::move(buttons), 8, BUTTONS);
    add(std::make_unique<FeedbackSliderRow>(SLIDER_SELECT, RIGHT, *this, mapping), 8, SLIDERS);
    add(std::make_unique<DrumpadRow>(ControlRow::NO_SELECT, ControlRow::NO_DISPLAY, *this, mapping), 4, PADS);
    add(std::make_unique<ButtonRow>(ControlRow::NO_SELECT, ControlRow::NO_DISPLAY, *this, mapping), 4, PEDALS);
}

void TestInterface::Activate()
{
    // One row for each display: the encoders start on the left and the menu on the right.
    rows[0]->Activate(true);
    menu.Activate(true);
    device.ViewWindowSetView(static_cast<IViewInterface*>(this));
}

void TestInterface::Update(int elapsedMs)
{
    // Rows that do not hold the display get the time too, since a movement on them also counts as
    // a touch that has to run out.
    for (const auto& row : rows)
        row->Update(elapsedMs);
    menu.Update(elapsedMs);
}

void TestInterface::Refresh()
{
    ++refreshes;
    for (const auto& row : rows)
        row->Refresh();
    menu.Refresh();
}

void TestInterface::OnDeActivate(bool send)
{
    for (const auto& row : rows)
        row->DeActivate(send);
    menu.DeActivate(send);
}

void TestInterface::ProcessEventOnline(const QuorvelEvent& event)
{
    // No choice is made here; each row gets the event and has to recognise its own codes.
    for (const auto& row : rows)
        row->ProcessEventOnline(event);
    menu.ProcessEventOnline(event);
}

bool TestInterface::ProcessEventOffline(const QuorvelEvent& event)
{
    for (const auto& row : rows)
        row->ProcessEventOffline(event);
    // The answer is the same whether or not a row had a use for the event.
    return true;
}

void TestInterface::OnEnableLearn()
{
    // When the slider row holds the right display, the menu must not draw over it.
    if (menu.IsActive())
        menu.UpdateDisplay();
}

void TestInterface::ControlHasChanged(int index, bool fromServer, bool reshow)
{
    for (const auto& row : rows)
        row->ControlHasChanged(index, fromServer, reshow);
}

void TestInterface::NormaliseRange(Control& control, int index) const
{
    for (const auto& row : rows)
        row->NormaliseRange(control, index);
}

// Lists the rows that share a display, with the row asked about among them: for the pots these are
// encoders, pots and buttons, for the sliders the sliders and the menu. A caller that switches the
// others off has to leave out its own row.
std::vector<ControlRow*> TestInterface::GetConflictingRows(ControlRow* row) const
{
    std::vector<ControlRow*> sharing;
    for (const auto& other : rows)
        if (other->GetDisplay() == row->GetDisplay())
            sharing.push_back(other.get());
    if (row->GetDisplay() == menu.GetDisplay())
        sharing.push_back(const_cast<UIRootMenu*>(&menu));
    // The menu is a direct member and so const in this method, unlike the rows behind their
    // pointers; hence the cast above.
    return sharing;
}

// Browser -------------------------------------------------------------------------------

TestBrowser::TestBrowser(TestDevice& device, QuorvelServer& server) : BrowserInterface(device, server), testDevice(device)
{
}

void TestBrowser::ProcessEventOnlineInternal(const QuorvelEvent& event)
{
    // Acts on presses and drops releases, whose value is 0. Codes 16 to 31 give positions 0 to 15,
    // so the range runs on over the slider codes.
    if (event.value != 0.0f && event.code >= BUTTONS && event.code < BUTTONS + 16)
        SelectMapping(event.code - BUTTONS);
}

int TestBrowser::GetPageCells() const
{
    return testDevice.options.pageCells;
}

// Device --------------------------------------------------------------------------------

TestDevice::TestDevice(const DeviceInstance& instance, const Options& options)
    : QuorvelDevice(std::make_unique<TestTable>(), instance, Server(), App().GetViewWindow()), options(options)
{
}

MappingInterface* TestDevice::CreateMappingInterface(Mapping& mapping)
{
    return new TestInterface(mapping, *this);
}

DeviceInterface* TestDevice::CreateDefaultInterface()
{
    if (options.offlineEditor)
        return new OfflineEditorInterface(*this);
    return new DefaultInterface(*this);
}

BrowserInterface* TestDevice::CreateBrowserInterface()
{
    return new TestBrowser(*this, server);
}

void TestDevice::PostOutputEvent(QuorvelEvent event)
{
    char line[48];
    std::snprintf(line, sizeof line, "%X %g", unsigned(event.code), double(event.value));
    // Recorded first and then passed to the base class, so the event also takes its normal way to
    // the output.
    posted.push_back(line);
    QuorvelDevice::PostOutputEvent(event);
}

std::vector<std::string> TestDevice::TakePosted()
{
    return std::exchange(posted, {});
}

void TestDevice::SetDisplayText(const std::string& text, int display, int row, int column)
{
    // The record has room for 4 displays of 2 rows, whatever number the options report; a write
    // outside it is dropped.
    if (display < 0 || display >= int(screen.size()) || row < 0 || row > 1)
        return;
    std::string& line = screen[std::size_t(display)][std::size_t(row)];
    // A negative column replaces the whole line, so nothing of the old text remains.
    if (column < 0) {
        line = text;
        return;
    }
    if (line.size() < std::size_t(column) + text.size())
        line.resize(std::size_t(column) + text.size(), ' ');
    line.replace(std::size_t(column), text.size(), text);
}

void TestDevice::ClearDisplays()
{
    for (std::size_t d = 0; d < screen.size(); ++d)
        ClearDisplay(int(d));
}

void TestDevice::ClearDisplay(int display)
{
    if (display >= 0 && display < int(screen.size()))
        screen[std::size_t(display)] = {};
}

// Works on a copy, so the stored line keeps its full length. An index outside the record throws
// here, while SetDisplayText ignores it.
std::string TestDevice::Text(int display, int row) const
{
    std::string line = screen.at(std::size_t(display)).at(std::size_t(row));
    line.resize(std::min<std::size_t>(line.size(), kRowWidth));
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

int TestDevice::EncoderLEDValue(float value) const
{
    // The added 1 keeps a true value of 0 apart from no value: -1 gives 0, 0.0 gives 1, 0.5 gives
    // 51 and 1.0 gives 101.
    return value < 0.0f ? 0 : 1 + Control::Truncate(value * 100.0f);
}

int TestDevice::ButtonLEDValue(float value) const
{
    if (value < 0.0f)
        return 3;
    // Strictly above 1, so a parameter at its top, 1.0, still goes to the base class and lights
    // the LED.
    if (value > 1.0f)
        return 2;
    return QuorvelDevice::ButtonLEDValue(value);
}

TestInterface* TestDevice::InterfaceOf(const Client& client) const
{
    const Mapping* mapping = GetMapping(client.get());
    // Null when the client has no map on this device. The cast holds because
    // CreateMappingInterface makes nothing but TestInterface objects.
    return mapping ? static_cast<TestInterface*>(mapping->GetInterface()) : nullptr;
}

// Rig -----------------------------------------------------------------------------------

Rig::Rig(const Options& options)
{
    // Called for its effect alone, before the device list asks for the window and the server.
    App();
    std::vector<std::unique_ptr<IDeviceClass>> classes;
    classes.push_back(std::make_unique<ModelClass>(options, *this));
    DeviceList::Open(App().GetViewWindow(), std::move(classes));
    // This is the step that creates the device through ModelClass and so sets the pointer checked
    // below; setting the focus and ticking need it to be there.
    DeviceList::UpdateDevices(Server());
    DeviceList::SetFocusDevice(0);
    EXPECT_NE(device, nullptr);
    // Lets the device settle after its start; the events and notifications this causes are then
    // thrown away, so a test begins with empty records.
    Tick();
    device->TakePosted();
    TakeNotifications();
}

Rig::~Rig()
{
    // Closes the device while the ports and the temporary folder still exist, as members are
    // destroyed after this body.
    DeviceList::Close();
    TakeNotifications();
    // The application is shared by the tests, so settings a test may have changed are put back.
    App().SetPickup(false);
    App().SetDisableLearn(false);
}

void Rig::Tick(int elapsedMs)
{
    // Input comes first, so what it changes is already in place when the time is advanced and the
    // outputs go out in the same tick.
    DeviceList::ProcessInputs();
    DeviceList::UpdateAndOutputs(elapsedMs);
}

void Rig::Send(int code, float value, int kind, std::uint64_t time)
{
    // Handled at once, without a tick. The value skips the table, so it may be any float, such as
    // 0.8, and not just a multiple of 1/127.
    device->HandleEvent({code, value, kind, time});
}

Mapping& Rig::MapOf(const Client& client) const
{
    // The client must have a map on the device, since the pointer is not checked here; Controls()
    // can be asked about any client.
    return *device->GetMapping(client.get());
}

int Rig::IndexOf(const Client& client)
{
    const std::vector<ClientInfo> clients = Server().GetAllClientInfo();
    for (std::size_t i = 0; i < clients.size(); ++i)
        if (clients[i].id == client.id)
            return int(i);
    // The client is not in the server's list.
    return -1;
}

void Rig::Assign(const Client& client, int position, int param) const
{
    Mapping& map = MapOf(client);
    // The position counts through all pages, page * PAGE_SIZE plus the place on the page. The
    // control takes its description from the parameter as it is now, so a test calls Describe
    // before this.
    map.QuorvelControl(Control(client->GetParameter(param).info, map, param), position, param, false, false);
}

bool Rig::Controls(const Client& client) const
{
    const Mapping* map = device->GetMapping(client.get());
    // Having a map is not enough: while the browser or the home screen is current, this is false.
    return map && device->GetCurrentUI() == map->GetInterface();
}

} // namespace HwTest
