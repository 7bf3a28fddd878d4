// The remote-device module in the test host: its factory, its interface queries and
// references, the 1024 controls it declares, what the host's values and texts make it
// report to the server (through a recording client library), and the mixer client it is
// to the server.
#include "RemoteHost.h"
#include "SDK/include/Client.h"
#include "platform/core/Bundle.h"
#include "platform/hosts/vst3/IPluginFactory.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using CubaseHost::RemoteHost;

// The module comes from the stage folder, while the client library is looked for under the
// temporary root that each fixture sets up.
const std::string kModule =
    std::string(QUORVEL_TEST_STAGE_ROOT) + "/Applications/QuorvelServer.app/Contents/Resources/CubaseQuorvelClient.bundle";

// A host with the device created, initialised and opened over a recording client library.
class RemoteDevice : public ::testing::Test {
protected:
    // Puts the recording library in place first, because the device connects while the host
    // initialises and opens it. With no library there it falls back to a connection that does
    // nothing, and nothing would be recorded.
    void SetUp() override
    {
        const fs::path library =
            fs::path(root.Root()) / "Applications/QuorvelServer.app/Contents/Resources/QuorvelClient.bundle/Contents/MacOS";
        fs::create_directories(library);
        fs::copy_file(RECORDING_CONNECTION, library / "QuorvelClient");
        ASSERT_TRUE(host.Load(kModule)) << host.Error();
        ASSERT_TRUE(host.Init());
        ASSERT_TRUE(host.Open());
        // Loads the very path the device has loaded, so that both share one image and one set of
        // globals. The check that client is not null proves it: StubClient returns a client only
        // if DLLCreate ran in this same image.
        stub = Platform::Bundle::Load((library / "QuorvelClient").string());
        ASSERT_TRUE(stub);
        log = reinterpret_cast<std::vector<std::string>* (*)()>(stub->GetFunction("StubLog"))();
        client = reinterpret_cast<Quorvel::Client* (*)()>(stub->GetFunction("StubClient"))();
        ASSERT_NE(client, nullptr);
        // Drops what connecting, initialising and opening recorded, so a test starts with both
        // lists empty.
        log->clear();
        host.ClearCalls();
    }

    // Takes the lines logged since the last call and empties the log, so one expectation does not
    // see the lines of an earlier one. Tests also call it just to discard lines they do not check.
    std::vector<std::string> Reported()
    {
        std::vector<std::string> out = *log;
        log->clear();
        return out;
    }
    std::string Name(int param)
    {
        Quorvel::ParamInfo info;
        EXPECT_TRUE(client->GetParamInfo(param, info));
        return info.name;
    }

    // Members are destroyed in reverse order: the extra hold on the library goes first, then the
    // host with its device, and the temporary root last. The root therefore outlives everything
    // that was loaded from it.
    Testing::TempHomeAndRoot root;
    RemoteHost host;
    std::unique_ptr<Platform::Bundle> stub;
    std::vector<std::string>* log = nullptr;
    Quorvel::Client* client = nullptr;
};

bool Has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

} // namespace

TEST(RemoteDeviceModule, TheFactoryIsMadeOnceAndCountedAndDescribesOneRemoteDevice)
{
    const auto module = Platform::Bundle::Load(kModule);
    ASSERT_TRUE(module);
    const auto getFactory = reinterpret_cast<Steinberg::GetFactoryProc>(module->GetFunction("GetPluginFactory"));
    ASSERT_NE(getFactory, nullptr);
    Steinberg::IPluginFactory* factory = getFactory();
    ASSERT_NE(factory, nullptr);
    // This second call takes a reference of its own, so the release below leaves 1 and the one
    // near the end of the test reaches 0.
    EXPECT_EQ(getFactory(), factory) << "the same factory, one more reference";
    EXPECT_EQ(factory->release(), 1u);

    Steinberg::PFactoryInfo info{};
    ASSERT_EQ(factory->getFactoryInfo(&info), Steinberg::kResultOk);
    EXPECT_EQ(info.flags, Steinberg::PFactoryInfo::kUnicode);
    ASSERT_EQ(factory->countClasses(), 1);
    Steinberg::PClassInfo device{};
    ASSERT_EQ(factory->getClassInfo(0, &device), Steinberg::kResultOk);
    const unsigned char cid[16] = {0x3A, 0x58, 0xD1, 0xB7, 0x04, 0x91, 0x4C, 0xDC,
                                   0xA5, 0x0E, 0xA7, 0xD3, 0x98, 0x4C, 0xB1, 0xCF};
    EXPECT_EQ(std::memcmp(device.cid, cid, 16), 0);
    EXPECT_EQ(device.cardinality, 0x7FFFFFFF);
    EXPECT_STREQ(device.category, "Remote Devices");
    EXPECT_STREQ(device.name, "Haldmere Quorvel");
    EXPECT_EQ(factory->getClassInfo(1, &device), Steinberg::kInvalidArgument);

    void* object = nullptr;
    // The first byte is 1 and the rest are zero, which differs from the class ID checked above, so
    // the factory has to refuse it and leave object null.
    const char unknown[16] = {1};
    EXPECT_EQ(factory->createInstance(unknown, HWRemote::IHWRemote::iid.bytes, &object), Steinberg::kInvalidArgument);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(factory->release(), 0u);
    // Released to nothing: the next call makes a new factory.
    Steinberg::IPluginFactory* again = getFactory();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->release(), 0u);
}

// Follows the reference count through the test: Load leaves one reference, the first query makes
// two, and each query in the loop makes three until its release returns 2. The release near the
// end returns 1, which leaves the host's own reference for Release.
TEST(RemoteDeviceModule, TheDeviceAnswersItsThreeInterfacesAndIsDeletedByTheLastRelease)
{
    RemoteHost host;
    ASSERT_TRUE(host.Load(kModule)) << host.Error();
    HWRemote::IHWRemote* device = host.Device();
    void* object = nullptr;
    ASSERT_EQ(device->queryInterface(HWRemote::IHWRemote::iid.bytes, &object), Steinberg::kResultOk);
    EXPECT_EQ(object, device);
    for (const Steinberg::InterfaceID* iid : {&Steinberg::FUnknown::iid, &Steinberg::IPluginBase::iid}) {
        ASSERT_EQ(device->queryInterface(iid->bytes, &object), Steinberg::kResultOk);
        EXPECT_EQ(object, device);
        EXPECT_EQ(device->release(), 2u);
    }
    for (const Steinberg::InterfaceID* iid : {&HWRemote::IHWRemoteStandard::iid, &Steinberg::IPluginFactory::iid}) {
        // Starts from a non-null pointer, so the test fails if a refused query leaves the caller's
        // old value in place and does not clear it.
        object = device;
        EXPECT_EQ(device->queryInterface(iid->bytes, &object), Steinberg::kNoInterface);
        EXPECT_EQ(object, nullptr);
    }
    // Initialising without services still succeeds. The missing services show later, when open and
    // close return false.
    EXPECT_EQ(device->initialize(nullptr), Steinberg::kResultOk);
    EXPECT_EQ(device->terminate(), Steinberg::kResultOk);
    // Without services: open and close fail, the forwards do nothing.
    EXPECT_FALSE(device->open());
    EXPECT_FALSE(device->close());
    device->changeValue(3, 1);
    device->resetAll();
    EXPECT_EQ(device->release(), 1u) << "the query's reference";
    host.Release();  // the factory's: deletes the device (the sanitizer build checks)
    EXPECT_EQ(host.Device(), nullptr);
}

TEST_F(RemoteDevice, DeclaresItsControlsInOrderAndMapsThemInTheMixerLayer)
{
    const auto& controls = host.Controls();
    ASSERT_EQ(controls.size(), 1024u);
    struct Row {
        int address;
        const char* name;
        int status, number, maximum, flags;
    };
    // The addresses follow a fixed layout. Six transport controls come first, then 16 blocks of
    // 48, each holding eight sends, pans, sliders, solos, records and mutes. Mute 128 is thus 6 +
    // 15 * 48 + 47 = 773. After the blocks come 128 name cells from 774, the master fader at 902
    // and 121 selects from 903, which makes 1024.
    const Row rows[] = {
        {0, "Rewind", 0xB0, 0, 1, 35},        {5, "Record", 0xB0, 0, 1, 35},      {6, "Send 1", 0xB0, 0, 1000, 3},
        {13, "Send 8", 0xB0, 0, 1000, 3},     {14, "Pan 1", 0xB0, 0, 1000, 3},    {22, "Slider 1", 0xB0, 0, 1000, 3},
        {30, "Solo 1", 0xB0, 0, 1000, 3},     {38, "Record 1", 0xB0, 0, 1000, 3}, {46, "Mute 1", 0xB0, 0, 1000, 3},
        {54, "Send 9", 0xB0, 0, 1000, 3},     {773, "Mute 128", 0xB0, 0, 1000, 3},
        {774, "PanDispCell0", 4, 0, 65535, 2}, {901, "PanDispCell127", 4, 127, 65535, 2},
        {902, "Fader Master", 0xB0, 0, 1000, 3}, {903, "Select 1", 0xB0, 0, 1000, 3},
        {1023, "Select 121", 0xB0, 0, 1000, 3},
    };
    for (const Row& row : rows) {
        const auto& c = controls[std::size_t(row.address)];
        EXPECT_EQ(c.name, row.name) << row.address;
        EXPECT_EQ(c.status, row.status) << row.name;
        EXPECT_EQ(c.channel, 0) << row.name;
        EXPECT_EQ(c.number, row.number) << row.name;
        EXPECT_EQ(c.maximum, row.maximum) << row.name;
        EXPECT_EQ(c.flags, row.flags) << row.name;
    }
    const auto& mappings = host.Mappings();
    // Channel numbers in the mappings count from 1, while the name cells are numbered from 0, so
    // PanDispCell0 belongs to channel 1 and PanDispCell127 to channel 128.
    for (const char* mapping :
         {"Transport|Mixer|Rewind|-1|rewind|0x200", "Transport|Mixer|Stop|-1|stop|0x201", "Transport|Mixer|Play|-1|start|0x201",
          "Transport|Mixer|Loop|-1|cycle|0x301", "Send Group|Mixer|Send 1|1:dial", "Pan Group|Mixer|Pan 9|9:dial",
          "Fader Group|Mixer|Slider 3|3:fader", "Fader Group|Mixer|Solo 128|128:solo",
          "Fader Group|Mixer|Record 2|2:recordEnable", "Fader Group|Mixer|Mute 7|7:mute",
          "Fader Group|Mixer|PanDispCell0|1:name", "Fader Group|Mixer|PanDispCell127|128:name",
          "Master Fader|Mixer|Fader Master|1:fader", "Fader Group|Mixer|Select 121|121:select"})
        EXPECT_TRUE(Has(mappings, mapping)) << mapping;
    // One mapping per control: six for the transport and 1018 for the rest.
    EXPECT_EQ(mappings.size(), 6u + 1024u - 6u);
}

TEST(RemoteDeviceInit, SetsItsPropertiesDisplayAndGroupsThenOpensWithFocus)
{
    Testing::TempHomeAndRoot root;  // no client library: the do-nothing connection
    RemoteHost host;
    ASSERT_TRUE(host.Load(kModule)) << host.Error();
    ASSERT_TRUE(host.Init());
    // The whole list is compared, so the order of the calls counts as well as their content. The
    // display's 3200 characters are 128 channels of 25, the cell width that the name tests below
    // rely on.
    const std::vector<std::string> expected{"property midi 0", "property ftch 0", "property wrng 24", "bank Bank",
                                            "display 3200 1 25 0 1 -1", "group Encoder Pan Group 128 -1 mixer",
                                            "group Fader Fader Group 128 0 mixer", "group Encoder Send Group 128 -1 mixer",
                                            "group Fader Master Fader 1 -1 channels"};
    EXPECT_EQ(host.Calls(), expected);
    host.ClearCalls();
    ASSERT_TRUE(host.Open());
    EXPECT_EQ(host.Calls(), (std::vector<std::string>{"open", "layer Pan Group Pan", "layer Send Group FX Send1"}));
    host.ClearCalls();
    // Without a library the device still works as a pass-through.
    host.Report(14, 700);
    host.SendText("Bass", 0);
    EXPECT_TRUE(host.Close());
    EXPECT_EQ(host.Calls(), std::vector<std::string>{"close"});
}

TEST_F(RemoteDevice, ReportsTheHostsControlChangesToTheServer)
{
    struct Case {
        int address, value;
        std::vector<std::string> reported;
    };
    // A mixer control's parameter is its address less 6, the number of transport controls: 14
    // becomes 8 and 773 becomes 767. Transport addresses 0 to 5 go through a table instead, to
    // transports 5, 4, 1, 0, 3 and 2, and their value is passed on even when it is 0.
    const Case cases[] = {
        {14, 500, {}},                        // a pan at rest is not reported
        {14, 501, {"SendEvent 8 0"}},
        {2, 1, {"SendTransport 1 1"}},        // Stop
        {0, 1, {"SendTransport 5 1"}},        {1, 0, {"SendTransport 4 0"}}, {3, 1, {"SendTransport 0 1"}},
        {4, 1, {"SendTransport 3 1"}},        {5, 1, {"SendTransport 2 1"}},
        {773, 1000, {"SendEvent 767 0"}},     {774, 3, {}},                   // a name cell
        {902, 800, {"SendEvent 768 0"}},
        {903, 0, {}},                         // no track is selected
    };
    for (const Case& c : cases) {
        host.Report(c.address, c.value);
        EXPECT_EQ(Reported(), c.reported) << c.address << " " << c.value;
    }
    // Address 905 is the third select control, so the track index is 905 - 903 = 2. The event
    // names parameter 771, and the index itself is read back as that parameter's value.
    host.Report(905, 1000);
    EXPECT_EQ(Reported(), std::vector<std::string>{"SendEvent 771 0"}) << "a selected track";
    EXPECT_EQ(client->GetParamValue(771, nullptr), 2.0f);
}

TEST_F(RemoteDevice, ChannelNamesFromTheHostsTextAreAnnouncedPerChannel)
{
    // Builds "Drums", 20 spaces and "Bass ", 30 characters in all. Written at offset 20, "Drums"
    // fills the last five places of cell 0, the spaces start cell 1 at offset 25, and "Bass " ends
    // it at offset 49.
    host.SendText(std::string(30, 'x').replace(0, 5, "Drums").replace(5, 20, std::string(20, ' ')).replace(25, 5, "Bass "), 20);
    // The text touches two cells, and a channel's name is part of six parameters, spaced 8 apart
    // within its block: send, pan, volume, solo, record and mute. That gives six announcements for
    // channel 0, then six for channel 1.
    const std::vector<std::string> expected{
        "ParamInfoChanged 0", "ParamInfoChanged 8", "ParamInfoChanged 16", "ParamInfoChanged 24",
        "ParamInfoChanged 32", "ParamInfoChanged 40", "ParamInfoChanged 1", "ParamInfoChanged 9",
        "ParamInfoChanged 17", "ParamInfoChanged 25", "ParamInfoChanged 33", "ParamInfoChanged 41"};
    EXPECT_EQ(Reported(), expected);
    // Spaces inside a cell that also holds letters are kept: the one after "Bass" stays, and the
    // suffix adds its own.
    EXPECT_EQ(Name(1), std::string(20, ' ') + "Bass  Send");

    // A text ending on a cell boundary leaves the next channel's name alone.
    host.SendText("Keys", 50);
    // Offsets 25 to 49 fill cell 1 completely, so the name has to end at the cell's width and must
    // not run on into "Keys" in cell 2.
    host.SendText(std::string(25, 'K'), 25);
    EXPECT_EQ(Name(2), "Keys Send");
    EXPECT_EQ(Name(1), std::string(25, 'K') + " Send");
    Reported();

    // Blank and empty cells name nothing and carry no suffix.
    host.SendText(std::string(25, ' '), 75);
    EXPECT_EQ(Name(3), "");
    EXPECT_EQ(Name(4), "");
    EXPECT_EQ(Name(51), "") << "pan of channel 4";
    Reported();

    // Flags, and offsets outside the display, are ignored.
    host.SendText("Nope", 100, 1);
    host.SendText("Nope", -1);
    // Valid offsets run from 0 to 3199, so 3200 is the first one past the end.
    host.SendText("Nope", 3200);
    EXPECT_EQ(Reported(), std::vector<std::string>{});
    EXPECT_EQ(Name(4), "");
}

TEST_F(RemoteDevice, ATextNearTheEndOfTheDisplayIsKeptInside)
{
    host.SendText(std::string(25, 'A'), 3175);
    Reported();
    // Ten places are left from 3190 to the end, so of these 20 characters just "0123456789" is
    // stored, after the 15 letters A that remain in the last cell. The announcements start at 727
    // = 15 * 48 + 7, the send of channel index 127.
    host.SendText("0123456789abcdefghij", 3190);
    EXPECT_EQ(Reported(), (std::vector<std::string>{"ParamInfoChanged 727", "ParamInfoChanged 735", "ParamInfoChanged 743",
                                                    "ParamInfoChanged 751", "ParamInfoChanged 759", "ParamInfoChanged 767"}));
    EXPECT_EQ(Name(727), std::string(15, 'A') + "0123456789 Send");
    // The master fader has a fixed name, which the text cut off at the end of the display must not
    // change.
    EXPECT_EQ(Name(768), "Master Fader");
}

TEST_F(RemoteDevice, ValuesAndTheirTextsAreReadFromTheHost)
{
    char text[33] = "untouched";
    host.SetValue(16, 250, 0, 1000, false);
    // The byte B0 is turned into the two characters "oo". The limit of eight applies after that,
    // which is why "1234567" followed by this byte ends in a single "o" further down.
    host.SetValueText(16, "-\xB0");
    EXPECT_FLOAT_EQ(client->GetParamValue(10, text), 0.25f);
    EXPECT_STREQ(text, "-oo") << "minus infinity";
    host.SetValueText(16, "Off");
    client->GetParamValue(10, text);
    EXPECT_STREQ(text, "-");
    host.SetValueText(16, "123456789");
    client->GetParamValue(10, text);
    EXPECT_STREQ(text, "12345678") << "at most 8 characters";
    host.SetValueText(16, "1234567\xB0");
    client->GetParamValue(10, text);
    EXPECT_STREQ(text, "1234567o");

    // The value is scaled from its own range to 0..1: (-3 + 6) / (6 + 6) = 0.25, the same result
    // as the integer 250 in 0..1000 above.
    host.SetValue(16, -3.0f, -6.0f, 6.0f, true);
    EXPECT_FLOAT_EQ(client->GetParamValue(10, nullptr), 0.25f);
    // Minimum and maximum are equal, so the same scaling would divide by zero; the device answers
    // 0 instead.
    host.SetValue(16, 5, 5, 5, false);
    EXPECT_EQ(client->GetParamValue(10, nullptr), 0.0f) << "an empty range";
    host.ClearValue(16);
    // A control without a value answers with this fixed number, far outside 0..1, so it cannot be
    // taken for a control standing at 0.
    EXPECT_EQ(client->GetParamValue(10, nullptr), -239876288.0f);
    host.SetValue(902, 500, 0, 1000, false);
    EXPECT_FLOAT_EQ(client->GetParamValue(768, nullptr), 0.5f) << "the master fader";
    EXPECT_EQ(client->GetParamValue(769, nullptr), 0.0f);
    EXPECT_EQ(client->GetParamValue(771, nullptr), 0.0f) << "no track selected";
}

TEST_F(RemoteDevice, TheServersValuesBecomeHostValues)
{
    struct Case {
        int param;
        float value;
        std::vector<std::string> calls;
    };
    // The order of the rows matters, because the device remembers the current track between them.
    // Parameter 770 is tried while there is none and makes no call; 769 then selects the first
    // track. Values outside 0..1 are dropped and not clamped. Parameter 10 is not simply
    // multiplied by 1000, which would give 496.5 and 787.5 and not 501 and 789.
    const Case cases[] = {
        {30, 0.0f, {"changeValue 36 1000"}},  // solo of channel 7: the host toggles
        {30, 1.0f, {"changeValue 36 1000"}},
        {10, 0.4965f, {"changeValue 16 501"}},
        {10, 0.7875f, {"changeValue 16 789"}},
        {0, 0.0f, {"changeValue 6 0"}},       // a send at 0 is sent as it is
        {57, 0.5f, {"changeValue 63 500"}},
        {768, 1.0f, {"changeValue 902 1000"}},
        {10, 1.5f, {}},                        {10, -0.1f, {}},
        {771, 0.5f, {}},                       {772, 0.5f, {}}, {-1, 0.5f, {}},
        {770, 0.0f, {}},                       // no track before the first
        {769, 0.0f, {"changeValue 903 1000"}}, // the next track after none is the first
    };
    for (const Case& c : cases) {
        host.ClearCalls();
        client->SetParamValue(c.param, c.value);
        EXPECT_EQ(host.Calls(), c.calls) << c.param << " " << c.value;
    }
    host.ClearCalls();
    // The host has not reported a selection in between, so moving on to address 904 shows that the
    // device keeps the track it last selected itself.
    client->SetParamValue(769, 0.0f);
    EXPECT_EQ(host.Calls(), std::vector<std::string>{"changeValue 904 1000"}) << "after track 0 comes track 1";
}

TEST_F(RemoteDevice, DescribesItsParametersToTheServer)
{
    // Cell 9 is the second channel of the second block, so its parameters start at 48 + 1 = 49 for
    // the send and go up in steps of 8: pan 57, volume 65, solo 73, record 81 and mute 89.
    host.SendText("Guitar", 9 * 25);
    Quorvel::ParamInfo pan;
    ASSERT_TRUE(client->GetParamInfo(57, pan));
    EXPECT_STREQ(pan.name, "Guitar Pan");
    EXPECT_EQ(pan.min, -100);
    EXPECT_EQ(pan.max, 100);
    EXPECT_EQ(client->GetParamControlHint(57), 1);
    const struct {
        int param;
        const char* name;
        int min, max, hint;
    } rows[] = {{49, "Guitar Send", 0, 100, 1}, {65, "Guitar Vol", 0, 100, 1},  {73, "Guitar Solo", 0, 1, 2},
                {81, "Guitar Record", 0, 1, 2}, {89, "Guitar Mute", 0, 1, 2},   {768, "Master Fader", 0, 100, 7},
                {769, "Track +", 0, 100, 5},    {770, "Track -", 0, 100, 6}};
    for (const auto& row : rows) {
        Quorvel::ParamInfo info;
        ASSERT_TRUE(client->GetParamInfo(row.param, info));
        EXPECT_STREQ(info.name, row.name);
        EXPECT_EQ(info.min, row.min) << row.name;
        EXPECT_EQ(info.max, row.max) << row.name;
        EXPECT_EQ(client->GetParamControlHint(row.param), row.hint) << row.name;
    }
    EXPECT_EQ(client->GetParamControlHint(771), 8);
    EXPECT_EQ(client->GetParamControlHint(40), 2);
    Quorvel::ParamInfo none;
    EXPECT_FALSE(client->GetParamInfo(772, none));
    // 16 blocks of 48 make 768, and the master fader, the two track steps and the selected track
    // bring it to 772. The last valid index is 771, so 772 is refused above.
    EXPECT_EQ(client->GetNumParams(), 772);

    char text[1024];
    client->GetName(text);
    EXPECT_STREQ(text, "Cubase") << "not inside a post-production host";
    client->GetMfr(text);
    EXPECT_STREQ(text, "Steinberg Media Technologies");
    client->GetType(text);
    EXPECT_STREQ(text, "Mixer");
    EXPECT_EQ(client->GetGUID(), Quorvel::GUID("{998FF5D5-5A19-453D-8ACE-7E3E7875CBA5}"));
}

TEST_F(RemoteDevice, SendsArePresetsAndTheTransportDrivesTheHost)
{
    char name[512];
    EXPECT_EQ(client->GetNumPresets(), 8);
    EXPECT_EQ(client->GetCurrentPreset(name), 0);
    EXPECT_STREQ(name, "Mixer Send 1");
    // Preset indices count from 0 and the layer names from 1, so preset 3 selects "FX Send4".
    client->SetCurrentPreset(3);
    EXPECT_EQ(host.Calls(), std::vector<std::string>{"layer Send Group FX Send4"});
    EXPECT_EQ(client->GetCurrentPreset(name), 3);
    EXPECT_STREQ(name, "Mixer Send 4");

    host.ClearCalls();
    // Runs through seven transport numbers but expects six calls, as the last one has no control
    // in the host. The order is the reverse of the table used for reports, and the 1.7 arrives as
    // 1.
    for (int t = 0; t <= 6; ++t)
        client->OnTransport(_Transport(t), 1.7f);
    const std::vector<std::string> expected{"changeValue 3 1", "changeValue 2 1", "changeValue 5 1", "changeValue 4 1",
                                            "changeValue 1 1", "changeValue 0 1"};
    EXPECT_EQ(host.Calls(), expected);
    EXPECT_TRUE(client->SupportsTransport(TRANSPORT_LOOP));
    EXPECT_FALSE(client->SupportsTransport(TRANSPORT_TEMPO));
}

TEST_F(RemoteDevice, ClosingGivesTheConnectionBack)
{
    EXPECT_TRUE(host.Close());
    // The log can still be read here because the fixture holds the library through stub, whatever
    // the device does with its own hold when it closes.
    EXPECT_EQ(Reported(), std::vector<std::string>{"Destroy"});
    host.Report(14, 700);
    host.SendText("Late", 0);
    EXPECT_EQ(Reported(), std::vector<std::string>{}) << "nothing without a connection";
}
