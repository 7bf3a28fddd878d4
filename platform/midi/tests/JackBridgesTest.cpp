// The bridges' naming undone, one port at a time: for each bridge, port names as the
// bridge makes them for a USB unit (sequencer client "Trovex QJ", ports "Trovex QJ MIDI 1"
// to "MIDI 3", as the kernel names them without jack strings; "Kestrum 49 (Faders)" with
// them) and for the kernel's own "Midi Through" client, each row citing the source the
// name follows; and ports that are no bridge's. BridgedUnitsTest.cpp puts ports together.
#include "platform/midi/JackBridges.h"

#include <gtest/gtest.h>


namespace {

using Platform::JackBridges::BridgedPort;
using Platform::JackBridges::Parse;
using Platform::JackBridges::PortFacts;

// One port and the reading expected of it. Rows are filled by position, so a field added or moved
// here shifts the meaning of the values in the table below.
struct Row {
    const char* source;  // where the bridge's naming comes from
    PortFacts port;
    // When this is nullptr the test stops after checking that nothing was parsed, so the fields
    // after it are fillers.
    const char* bridge;  // nullptr: not a bridged port
    // Starts with the JACK client's name, so a second a2j client gives "a2j-01:client 28". After
    // it comes the sequencer client or the card if the port tells one, otherwise "unit 1" and the
    // unit's name.
    const char* unitKey;
    const char* model;
    // The port's full name, rebuilt where the bridge passes on just a number: "midi_capture_1" of
    // "Trovex QJ" is expected as "Trovex QJ MIDI 1".
    const char* endpoint;
    // The sequencer client's number, or -1 where the port doesn't tell it. A card number doesn't
    // count: the "system:card 2" rows expect -1.
    int clientId;
};

// GoogleTest finds this through Row's namespace and prints a failing row as "client:port" instead
// of as raw bytes.
std::ostream& operator<<(std::ostream& out, const Row& row)
{
    return out << row.port.client << ":" << row.port.port;
}

class BridgeNames : public ::testing::TestWithParam<Row> {};

TEST_P(BridgeNames, a_port_is_read_as_the_unit_names_itself)
{
    const Row& row = GetParam();
    // The port is parsed with no neighbours, so a reading that depends on other ports in the list
    // can't be checked here.
    const auto parsed = Parse({row.port});
    // A port of no bridge still has to get an entry, an empty one. The assertion also ends the
    // test before parsed[0] could be read out of range.
    ASSERT_EQ(parsed.size(), 1u);
    if (!row.bridge) {
        // The message is built on failure alone, which is when parsed[0] holds a value, so reading
        // unitKey from it is sound.
        EXPECT_FALSE(parsed[0].has_value()) << row.source << ": read as " << parsed[0]->unitKey;
        return;
    }
    // Has to be an assertion that ends the test, since the next line dereferences the optional.
    ASSERT_TRUE(parsed[0].has_value()) << row.source;
    const BridgedPort& port = *parsed[0];
    EXPECT_EQ(port.bridge, row.bridge) << row.source;
    EXPECT_EQ(port.unitKey, row.unitKey) << row.source;
    EXPECT_EQ(port.model, row.model) << row.source;
    // Row has no field for the device name: for a port parsed alone it is expected to equal the
    // model.
    EXPECT_EQ(port.deviceName, row.model) << row.source;
    EXPECT_EQ(port.endpointName, row.endpoint) << row.source;
    EXPECT_EQ(port.clientId, row.clientId) << row.source;
}

// These texts appear in failure messages and never reach Parse. With -u the "[24]" is missing, so
// that row expects "unit 1 Trovex QJ" and -1.
constexpr const char* kA2j = "a2jmidid 9, port.c a2j_port_fill_name: \"%s [%d] (%s): %s\", \"%s (%s): %s\" with -u";
// The number in the brackets counts from 0, so "capture_0" is MIDI 1. The client number comes from
// the alias "client_24"; without aliases the unit's name is the long name up to " at usb-".
constexpr const char* kPw065 =
    "PipeWire 0.3.65, alsa-seq-bridge.c emit_port_info: \"%s:(%s_%d) %s\" with the card's long name; "
    "pipewire-jack.c: aliases object.path and port.alias";
// In "[28:2] Trovex QJ MIDI 3" the client is 28. No separate client name is given, so the model is
// what remains without " MIDI 3". The "-57" added to a taken name must not end up in the endpoint.
constexpr const char* kPwNew =
    "PipeWire 1.x, alsa-seq-bridge.c emit_port_info: \"%s%s%s (%s)\", \"[%d:%d] \" with long names, "
    "pipewire-jack.c \"%s-%u\" for a taken name";
// The aliases name the opposite direction: midi_capture_1 carries "midi_playback_1". Their dashes
// are read as spaces, but "QJ-MkII--B" can't give back the "#", so the pretty name decides there.
// A pretty name that is the port's, "Trovex QJ MIDI 2", must still leave the model "Trovex QJ".
constexpr const char* kSeq = "jack2 1.9.21, linux/alsa/alsa_seqmidi.c port_create: \"system:midi_capture_%d\", "
                             "aliases \"alsa_pcm:%s/midi_%s_%d\" and \"%s:midi/%s_%d\"";
// The first alias runs client and port together with just a space; the colon in the second shows
// where the client's name ends. The endpoint is the name given there, "Kestrum 49 (Encoders)", not
// one made from midi_playback_3.
constexpr const char* kSeqLater =
    "jack2 after 1.9.21, linux/alsa/alsa_seqmidi.c port_create: aliases \"alsa_midi:%s %s (%s)\" of client, "
    "port and out|in, and \"%s:%s (%s)\" of client, port and capture|playback; pretty name the first without "
    "its prefix";
// In "in-hw-2-0-1" the card is 2, and the key uses the card alone. A name without a " MIDI n"
// ending serves whole as both model and endpoint.
constexpr const char* kRaw = "jack2 1.9.21, linux/alsa/alsa_rawmidi.c midi_port_init: alias \"%s %s %s\" of "
                             "in|out, hw:card,device,subdevice and the subdevice name, non-alphanumerics as '-'";
// "system:3-1 Trovex QJ 2 in" gives card 3, and the 2 after the name becomes "MIDI 2".
constexpr const char* kRawMidi =
    "jack2 1.9.21, linux/alsarawmidi/JackALSARawMidiPort.cpp: alias \"system:%d-%d %s %d %s\"";

// jackOutput is seen from JACK: a capture port, which brings MIDI in from the unit, is an output
// and takes true.
PortFacts Port(const char* client, const char* port, bool jackOutput, std::vector<std::string> aliases = {},
               const char* pretty = "")
{
    // The last field stays empty in each row, so no expectation here rests on it.
    return PortFacts{client, port, jackOutput, std::move(aliases), pretty, ""};
}

// GoogleTest numbers the cases by position, so a row put in the middle renames those after it. The
// closing rows guard against reading too much: "midi_capture_1" without aliases tells a direction
// and a number but no unit.
INSTANTIATE_TEST_SUITE_P(
    EachBridge, BridgeNames,
    ::testing::Values(
        Row{kA2j, Port("a2j", "Trovex QJ [24] (capture): Trovex QJ MIDI 1", true), "a2j", "a2j:client 24",
            "Trovex QJ", "Trovex QJ MIDI 1", 24},
        Row{kA2j, Port("a2j", "Trovex QJ [24] (playback): Trovex QJ MIDI 3", false), "a2j", "a2j:client 24",
            "Trovex QJ", "Trovex QJ MIDI 3", 24},
        Row{kA2j, Port("a2j", "Midi Through [14] (playback): Midi Through Port-0", false), "a2j", "a2j:client 14",
            "Midi Through", "Midi Through Port-0", 14},
        Row{kA2j, Port("a2j", "Trovex QJ (capture): Trovex QJ MIDI 2", true), "a2j", "a2j:unit 1 Trovex QJ",
            "Trovex QJ", "Trovex QJ MIDI 2", -1},
        Row{kA2j, Port("a2j", "Kestrum 49 [20] (capture): Kestrum 49 (Faders)", true), "a2j", "a2j:client 20",
            "Kestrum 49", "Kestrum 49 (Faders)", 20},
        Row{kA2j, Port("a2j", "Kestrum 49 [20] (playback): Kestrum 49 MIDI 3", false), "a2j", "a2j:client 20",
            "Kestrum 49", "Kestrum 49 MIDI 3", 20},
        Row{"a second a2j client, renamed by JACK", Port("a2j-01", "QJ MkII [28] (capture): QJ MkII MIDI 1", true),
            "a2j", "a2j-01:client 28", "QJ MkII", "QJ MkII MIDI 1", 28},
        Row{"a2j's capture is a JACK output: the other way round is no a2j port",
            Port("a2j", "Trovex QJ [24] (capture): Trovex QJ MIDI 1", false), nullptr, "", "", "", -1},
        Row{kPw065,
            Port("Midi-Bridge", "Trovex QJ at usb-0000:00:14-0-2- full speed:(capture_0) Trovex QJ MIDI 1", true,
                 {"alsa:seq:default:client_24:capture_0", "Trovex QJ:Trovex QJ MIDI 1"}),
            "pipewire", "Midi-Bridge:client 24", "Trovex QJ", "Trovex QJ MIDI 1", 24},
        Row{kPw065,
            Port("Midi-Bridge", "Trovex QJ at usb-0000:00:14-0-2- full speed:(playback_2) Trovex QJ MIDI 3", false,
                 {"alsa:seq:default:client_24:playback_2", "Trovex QJ:Trovex QJ MIDI 3"}),
            "pipewire", "Midi-Bridge:client 24", "Trovex QJ", "Trovex QJ MIDI 3", 24},
        Row{kPw065,
            Port("Midi-Bridge", "Midi Through:(playback_0) Midi Through Port-0", false,
                 {"alsa:seq:default:client_14:playback_0", "Midi Through:Midi Through Port-0"}),
            "pipewire", "Midi-Bridge:client 14", "Midi Through", "Midi Through Port-0", 14},
        Row{"PipeWire 0.3.65 without aliases: the long name gives the unit",
            Port("Midi-Bridge", "Trovex QJ at usb-0000:00:14-0-2- full speed:(capture_1) Trovex QJ MIDI 2", true),
            "pipewire", "Midi-Bridge:unit 1 Trovex QJ", "Trovex QJ", "Trovex QJ MIDI 2", -1},
        Row{kPwNew, Port("Midi-Bridge", "Trovex QJ MIDI 1 (capture)", true), "pipewire",
            "Midi-Bridge:unit 1 Trovex QJ", "Trovex QJ", "Trovex QJ MIDI 1", -1},
        Row{kPwNew, Port("Midi-Bridge", "[28:2] Trovex QJ MIDI 3 (playback)", false), "pipewire",
            "Midi-Bridge:client 28", "Trovex QJ", "Trovex QJ MIDI 3", 28},
        Row{kPwNew, Port("Midi-Bridge", "Trovex QJ MIDI 2 (capture)-57", true), "pipewire",
            "Midi-Bridge:unit 1 Trovex QJ", "Trovex QJ", "Trovex QJ MIDI 2", -1},
        Row{kPwNew, Port("Midi-Bridge", "[20:1] Kestrum 49 MIDI 2 (capture)", true), "pipewire", "Midi-Bridge:client 20",
            "Kestrum 49", "Kestrum 49 MIDI 2", 20},
        Row{kSeq,
            Port("system", "midi_capture_1", true, {"alsa_pcm:Trovex-QJ/midi_playback_1", "Trovex-QJ:midi/playback_1"}),
            "jackd-seq", "system:unit 1 Trovex QJ", "Trovex QJ", "Trovex QJ MIDI 1", -1},
        Row{kSeq,
            Port("system", "midi_playback_3", false, {"alsa_pcm:Trovex-QJ/midi_capture_3", "Trovex-QJ:midi/capture_3"},
                 "Trovex QJ"),
            "jackd-seq", "system:unit 1 Trovex QJ", "Trovex QJ", "Trovex QJ MIDI 3", -1},
        Row{"jack2 1.9.21: the client's name as the pretty name spells what the aliases mangle",
            Port("system", "midi_capture_1", true, {"alsa_pcm:QJ-MkII--B/midi_playback_1", "QJ-MkII--B:midi/playback_1"},
                 "QJ MkII #B"),
            "jackd-seq", "system:unit 1 QJ MkII #B", "QJ MkII #B", "QJ MkII #B MIDI 1", -1},
        Row{"jackd's sequencer bridge with a pretty name set on the port",
            Port("system", "midi_capture_2", true, {"alsa_pcm:Trovex-QJ/midi_playback_2"}, "Trovex QJ MIDI 2"),
            "jackd-seq", "system:unit 1 Trovex QJ", "Trovex QJ", "Trovex QJ MIDI 2", -1},
        Row{kSeqLater,
            Port("system", "midi_capture_1", true,
                 {"alsa_midi:Trovex QJ Trovex QJ MIDI 1 (out)", "Trovex QJ:Trovex QJ MIDI 1 (capture)"},
                 "Trovex QJ Trovex QJ MIDI 1 (out)"),
            "jackd-seq", "system:unit 1 Trovex QJ", "Trovex QJ", "Trovex QJ MIDI 1", -1},
        Row{kSeqLater,
            Port("system", "midi_playback_3", false,
                 {"alsa_midi:Kestrum 49 Kestrum 49 (Encoders) (in)", "Kestrum 49:Kestrum 49 (Encoders) (playback)"},
                 "Kestrum 49 Kestrum 49 (Encoders) (in)"),
            "jackd-seq", "system:unit 1 Kestrum 49", "Kestrum 49", "Kestrum 49 (Encoders)", -1},
        Row{kRaw, Port("system", "midi_capture_1", true, {"in-hw-2-0-0-Trovex-QJ-MIDI-1"}), "jackd-raw",
            "system:card 2", "Trovex QJ", "Trovex QJ MIDI 1", -1},
        Row{kRaw, Port("system", "midi_playback_3", false, {"out-hw-2-0-2-Trovex-QJ-MIDI-3"}), "jackd-raw",
            "system:card 2", "Trovex QJ", "Trovex QJ MIDI 3", -1},
        Row{"jackd's raw bridge with the port's name as its pretty name, which the alias mangles",
            Port("system", "midi_capture_2", true, {"in-hw-2-0-1-Kestrum-49-Kestrum-Control"}, "Kestrum 49 Kestrum Control"),
            "jackd-raw", "system:card 2", "Kestrum 49 Kestrum Control", "Kestrum 49 Kestrum Control", -1},
        Row{kRawMidi, Port("system", "capture_1", true, {"system:3-1 Trovex QJ 2 in"}), "jackd-alsarawmidi",
            "system:card 3", "Trovex QJ", "Trovex QJ MIDI 2", -1},
        Row{"a program's own port", Port("Synth", "midi_in", false), nullptr, "", "", "", -1},
        Row{"a unit shown as a JACK client of its own", Port("Trovex QJ", "Port 1 out", true), nullptr, "", "", "", -1},
        Row{"jackd's MIDI port without its aliases tells no unit", Port("system", "midi_capture_1", true), nullptr, "",
            "", "", -1}));

} // namespace
