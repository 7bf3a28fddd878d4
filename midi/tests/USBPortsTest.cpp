// The USB port objects and their packet formats, on one unit of the in-memory bus.
#include "midi/RefCounted.h"
#include "midi/usb/ClassCompliantInput.h"
#include "midi/usb/ClassCompliantOutput.h"
#include "midi/usb/HaldmereDevice.h"
#include "platform/usb/UsbMemoryBus.h"
#include "testing/FakeClock.h"
#include "testing/MidiTestPorts.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Testing::Hex;

// One opened unit; reads are fed to the inputs directly, as its read task would.
class UsbPorts : public ::testing::Test {
protected:
    UsbPorts()
    {
        Platform::UsbMemoryBus::Unit unit;
        unit.vendor = 0x3C1A;
        unit.product = 0x0B;
        service = bus.Attach(unit);
        // The unit reads on pipe 1 and writes on pipe 2; with -1 for the interface its transfers
        // appear on interface 0, where Transfers looks for them.
        device = std::make_unique<HaldmereDevice>(service, 1, 2, -1);
    }
    ~UsbPorts() override
    {
        // free() deletes the unit itself, so the pointer lets go of it first or it would be
        // deleted twice. The pointer is null after UnplugUnit.
        if (device)
            device.release()->free();
    }

    // Every transfer to the out pipe, as hexadecimal lines.
    std::vector<std::string> Transfers() const
    {
        std::vector<std::string> lines;
        for (const Bytes& transfer : bus.Written(service, 0, 2))
            lines.push_back(Hex(transfer));
        return lines;
    }
    void UnplugUnit() { device.release()->free(); }

    Platform::UsbMemoryBus bus;
    Platform::UsbService service = 0;
    std::unique_ptr<HaldmereDevice> device;
};

template <class T>
RefPtr<T> Make(HaldmereDevice* unit)
{
    return RefPtr<T>::Adopt(new T(unit));
}

// What an input made of one read: its events and messages as hexadecimal lines.
std::vector<std::string> Drain(MIDI::Input& input)
{
    std::vector<std::string> out;
    // Events are emptied before system exclusive messages, so an expected list names the events
    // first, whatever their order in the read.
    while (input.Poll())
        out.push_back(Hex(Testing::EventBytes(input.Pop())));
    while (input.PollSysex())
        out.push_back("sysex " + Hex(input.PopSysex().bytes));
    return out;
}

struct ReadCase {
    const char* name;
    int format;  // 0 class compliant, 1 Solvane, 2 Heliotrax
    Bytes read;
    std::vector<std::string> expected;
};

class UsbReads : public UsbPorts, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(UsbReads, BecomeEventsAndMessages)
{
    const ReadCase& c = GetParam();
    ClassCompliantInput* made = nullptr;
    if (c.format == 1)
        made = new SolvaneInputOSX(device.get());
    else if (c.format == 2)
        made = new HeliotraxInputOSX(device.get());
    else
        made = new ClassCompliantInput(device.get());
    RefPtr<ClassCompliantInput> input = RefPtr<ClassCompliantInput>::Adopt(made);
    input->OnData(c.read.data(), long(c.read.size()), 77);
    EXPECT_EQ(Drain(*input), c.expected);
}

// A class compliant packet is four bytes: cable number and code index in the halves of the first,
// then up to three MIDI bytes. Code 4 carries three bytes of a system exclusive message, 5 ends it
// with one and 7 with three. Ten bytes hold two packets and two bytes that are dropped. Solvane
// data is control and value pairs after an optional B0; for the crossfader, 7F under 48 doubles to
// FE and 40 under 49 adds one, giving FF.
INSTANTIATE_TEST_SUITE_P(
    Formats, UsbReads,
    ::testing::Values(
        ReadCase{"ControlChangeOnCable0", 0, {0x0B, 0xB0, 0x10, 0x41}, {"B0 10 41"}},
        ReadCase{"ProgramChangeIsTooShort", 0, {0x0C, 0xC0, 0x05, 0x00}, {}},
        ReadCase{"SingleByteClockGivesNothing", 0, {0x2F, 0xF8, 0x00, 0x00}, {}},
        ReadCase{"ReservedCodeIndicesAreSkipped", 0, {0x00, 0x90, 0x3C, 0x40, 0x01, 0x90, 0x3C, 0x40}, {}},
        ReadCase{"TenBytesAreTwoPacketsAndARemainder",
                 0,
                 {0x0B, 0xB0, 0x01, 0x02, 0x09, 0x90, 0x3C, 0x40, 0x0B, 0xB0},
                 {"B0 01 02", "90 3C 40"}},
        ReadCase{"SystemExclusiveOverTwoPackets",
                 0,
                 {0x24, 0xF0, 0x7E, 0x7F, 0x27, 0x06, 0x01, 0xF7},
                 {"sysex F0 7E 7F 06 01 F7"}},
        ReadCase{"SystemExclusiveEndingOnItsOwn",
                 0,
                 {0x24, 0xF0, 0x01, 0x02, 0x25, 0xF7, 0x00, 0x00},
                 {"sysex F0 01 02 F7"}},
        ReadCase{"SolvaneCrossfaderFromBothParts", 1, {0xB0, 0x48, 0x7F, 0x49, 0x40}, {"B0 48 FF"}},
        ReadCase{"SolvaneCrossfaderLowPartOnly", 1, {0x48, 0x10, 0x49, 0x00}, {"B0 48 20"}},
        ReadCase{"SolvanePairsAndALoneByte", 1, {0x07, 0x40, 0x10}, {"B0 07 40"}},
        ReadCase{"SolvaneLoneByteGivesNothing", 1, {0x07}, {}},
        ReadCase{"HeliotraxStreamInGroupsOfThree", 2, {0xB0, 0x01, 0x40, 0xB0, 0x02}, {"B0 01 40"}},
        ReadCase{"HeliotraxSystemExclusive", 2, {0xF0, 0x01, 0xF7, 0x05}, {"sysex F0 01 F7"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UsbPorts, ReadsCarryTheirTimestampAndTheAssemblyLastsAcrossReads)
{
    auto input = Make<ClassCompliantInput>(device.get());
    const Bytes first = {0x24, 0xF0, 0x01, 0x02};
    const Bytes second = {0x0B, 0xB0, 0x07, 0x10, 0x25, 0xF7, 0x00, 0x00};
    // The first read leaves the message open, and the second brings a control change before the
    // closing F7. The event must not disturb the assembly, and it carries 6, the timestamp of its
    // own read.
    input->OnData(first.data(), 4, 5);
    input->OnData(second.data(), 8, 6);
    ASSERT_TRUE(input->Poll());
    EXPECT_EQ(input->Pop(), (MIDI::Event{0xB0, 7, 0x10, 6}));
    ASSERT_TRUE(input->PollSysex());
    EXPECT_EQ(Hex(input->PopSysex().bytes), "F0 01 02 F7");
}

TEST_F(UsbPorts, ClassCompliantSystemExclusivePackets)
{
    auto output = Make<ClassCompliantOutput>(device.get());
    const Bytes identity = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
    // The first byte pairs cable 2 with the code index. Six bytes make a 24 packet and a 27
    // packet; four leave one byte over, sent as 25 F7 and padded with zeros; three fit one 27
    // packet.
    EXPECT_TRUE(output->Write(MIDI::Sysex(identity.data(), identity.size())));
    output->Flush();
    EXPECT_TRUE(output->Write(MIDI::Sysex(Bytes{0xF0, 0x01, 0x02, 0xF7}.data(), 4)));
    output->Flush();
    EXPECT_TRUE(output->Write(MIDI::Sysex(Bytes{0xF0, 0x01, 0xF7}.data(), 3)));
    output->Flush();
    // Without a closing F7 the message is refused, and the flush after it adds no fourth transfer.
    MIDI::Sysex open;
    open.bytes = {0xF0, 0x01};
    EXPECT_FALSE(output->Write(open));
    output->Flush();
    EXPECT_EQ(Transfers(), (std::vector<std::string>{"24 F0 7E 7F 27 06 01 F7", "24 F0 01 02 25 F7 00 00",
                                                     "27 F0 01 F7"}));
}

TEST_F(UsbPorts, ClassCompliantEventsFillTransfersOf32Bytes)
{
    auto output = Make<ClassCompliantOutput>(device.get());
    // Eight packets of four bytes fill 32 exactly, yet nothing goes out until the ninth write
    // needs room. That sends the full transfer and leaves the ninth packet waiting for Flush.
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(output->Write(MIDI::Event{0x90, i, 0x7F, 0}));
    EXPECT_TRUE(Transfers().empty());
    EXPECT_TRUE(output->Write(MIDI::Event{0xC0, 5, 0, 0}));
    ASSERT_EQ(Transfers().size(), 1u);
    EXPECT_EQ(Transfers()[0].substr(0, 11), "2B 90 00 7F");
    EXPECT_EQ(bus.Written(service, 0, 2)[0].size(), 32u);
    output->Flush();
    output->Flush();
    EXPECT_EQ(Transfers().back(), "2B C0 05 00");
    EXPECT_EQ(Transfers().size(), 2u);
}

TEST_F(UsbPorts, EveryOutputRefusesADataByteOutOfRange)
{
    const std::vector<std::function<RefPtr<MIDI::Output>()>> outputs = {
        [&] { return RefPtr<MIDI::Output>::Adopt(new ClassCompliantOutput(device.get())); },
        [&] { return RefPtr<MIDI::Output>::Adopt(new HeliotraxOutput(device.get())); },
        [&] { return RefPtr<MIDI::Output>::Adopt(new SolvaneOutputOSX(device.get())); }};
    for (const auto& make : outputs) {
        RefPtr<MIDI::Output> output = make();
        // 128 and -1 lie just outside 0 to 127. Nothing of a refused event may stay buffered, or
        // the flush would send it.
        EXPECT_FALSE(output->Write(MIDI::Event{0xB0, 128, 1, 0}));
        EXPECT_FALSE(output->Write(MIDI::Event{0xB0, -1, 1, 0}));
        output->Flush();
    }
    EXPECT_TRUE(Transfers().empty());
}

TEST_F(UsbPorts, HeliotraxStreamsBytesAndFlushesSystemExclusiveAtOnce)
{
    auto output = Make<HeliotraxOutput>(device.get());
    // Eleven events of three bytes make 33, one more than a transfer holds. Ten events and B0 0A
    // fill the 32, and the last byte waits: the value 0x140, reduced to 40. The system exclusive
    // message then goes out at once behind it, as 40 F0 10 F7.
    for (int i = 0; i < 11; ++i)
        EXPECT_TRUE(output->Write(MIDI::Event{0xB0, i, 0x140, 0}));
    EXPECT_EQ(bus.Written(service, 0, 2).size(), 1u);
    EXPECT_EQ(bus.Written(service, 0, 2)[0].size(), 32u);
    EXPECT_TRUE(output->Write(MIDI::Sysex(Bytes{0xF0, 0x10, 0xF7}.data(), 3)));
    EXPECT_EQ(Transfers().back(), "40 F0 10 F7");
}

TEST_F(UsbPorts, SolvaneSendsEachValueOnceAndNoSystemExclusive)
{
    Testing::FakeClock clock;
    auto output = Make<SolvaneOutputOSX>(device.get());
    output->Initialise();
    EXPECT_EQ(clock.SleptMs(), 50);
    EXPECT_EQ(Transfers(), (std::vector<std::string>{"B0 00 00", "28 00 2B 4A 2C 00 2E 35", "2A 02 2C 72 2E 30"}));

    // The repeated 5 is accepted but not sent, so two pairs go out, 10 05 and 10 06. The status
    // byte B0 opened the first transfer and is not repeated.
    for (int value : {5, 5, 6})
        EXPECT_TRUE(output->Write(MIDI::Event{0xB0, 0x10, value, 0}));
    EXPECT_FALSE(output->Write(MIDI::Sysex(Bytes{0xF0, 0xF7}.data(), 2)));
    const unsigned char raw[] = {1, 2};
    EXPECT_FALSE(output->Write(raw));
    output->Flush();
    EXPECT_EQ(Transfers().back(), "10 05 10 06");

    // A new output after a reconnection sends every value again.
    auto again = Make<SolvaneOutputOSX>(device.get());
    // 6 is also the last value the first output sent. It goes out because each output keeps its
    // own record of sent values; one shared by the unit would hold it back.
    EXPECT_TRUE(again->Write(MIDI::Event{0xB0, 0x10, 6, 0}));
    again->Flush();
    EXPECT_EQ(Transfers().back(), "10 06");
}

TEST_F(UsbPorts, PortsOfAUnitThatIsGoneAreClosedAndSendNothing)
{
    auto input = Make<ClassCompliantInput>(device.get());
    auto output = Make<ClassCompliantOutput>(device.get());
    EXPECT_TRUE(input->IsOpen());
    EXPECT_NE(input->GetDeviceHandle(), 0);
    EXPECT_EQ(input->GetDeviceHandle(), output->GetPortHandle());
    // Stays in the buffer while the unit goes, so the empty Transfers at the end also shows that a
    // waiting event is dropped.
    EXPECT_TRUE(output->Write(MIDI::Event{0xB0, 1, 2, 0}));
    UnplugUnit();
    EXPECT_FALSE(input->IsOpen());
    EXPECT_FALSE(output->IsOpen());
    EXPECT_EQ(input->GetPortHandle(), 0);
    EXPECT_EQ(output->GetDeviceHandle(), 0);
    EXPECT_FALSE(output->Write(MIDI::Event{0xB0, 1, 2, 0}));
    EXPECT_FALSE(output->Write(MIDI::Sysex(Bytes{0xF0, 0xF7}.data(), 2)));
    output->Flush();
    EXPECT_TRUE(Transfers().empty());
}

} // namespace
