#pragma once
// How a unit looks on JACK when a bridge shows it, for the simulated controller to play
// the real thing: the kernel's sequencer client of the unit, named after the unit, with
// its ports named as the kernel's USB MIDI driver names them (sound/usb/midi.c,
// snd_usbmidi_init_substream: "<unit> <jack string>" from the unit's jack strings, or the
// string alone when it starts with the unit's name, as later kernels have it; "<unit>
// MIDI <n>" for a unit without them), under the bridge's JACK client, with the bridge's
// port names, aliases and pretty names. The naming follows what
// platform/midi/JackBridges.cpp reads, from the bridges' own sources:
// - a2j: a2jmidid 9 (port.c): client "a2j", "<unit> [<client id>] (capture): <port>";
// - pipewire: PipeWire 0.3.65 (alsa-seq-bridge.c, pipewire-jack.c): client "Midi-Bridge",
//   "<card long name>:(capture_<seq port>) <port>" with the aliases
//   "alsa:seq:default:client_<id>:capture_<seq port>" and "<unit>:<port>";
// - pipewire-later: later PipeWire releases with long names on: client "Midi-Bridge",
//   "[<id>:<seq port>] <unit><port without the unit's name> (capture)", no aliases;
// - seq: jackd -d alsa -X seq of JACK2 1.9.21 (alsa_seqmidi.c): client "system", ports
//   "midi_capture_<n>" with the aliases "alsa_pcm:<unit>/midi_playback_<seq port + 1>" and
//   "<unit>:midi/playback_<seq port + 1>", spaces as "-", the unit's name as pretty name;
// - seq-later: the same bridge of later JACK2 releases: the aliases
//   "alsa_midi:<unit> <port> (out)" and "<unit>:<port> (capture)", the pretty name the
//   first without its prefix;
// - raw: jackd -d alsa -X raw (alsa_rawmidi.c): client "system", ports "midi_capture_<n>"
//   with the alias "in-hw-<card>-0-<subdevice>-<port>", everything but letters and
//   digits as "-".
// The sequencer client id stands for the card number behind the raw bridge.
//
// Thread contract: plain values, any thread.
#include <string>
#include <vector>

namespace Sim {

// One JACK port: its short name, its aliases and its pretty name ("" for none).
struct PortSpec {
    std::string name;
    std::vector<std::string> aliases;
    std::string prettyName;
};

// The two JACK ports of one MIDI port of the unit: out is the JACK output the unit sends on.
struct PairSpec {
    PortSpec out, in;
};

struct JackFace {
    std::string client;  // the JACK client's name; JACK may add a suffix when it is taken
    std::vector<PairSpec> pairs;
};

// The bridges the simulated controller plays, as named above.
const std::vector<std::string>& Bridges();
bool IsBridge(const std::string& bridge);

// The kernel's names for the ports of the unit: from its jack strings, or, with none
// ("" each), "<unit> MIDI <n>".
std::vector<std::string> KernelPortNames(const std::string& unitName, const std::vector<std::string>& jackStrings);

// The unit named unitName (its sequencer client name) with these jack strings ("" each
// for a unit without them), as the bridge shows it with that sequencer client id.
JackFace BridgedFace(const std::string& bridge, const std::string& unitName, int clientId,
                     const std::vector<std::string>& jackStrings);

} // namespace Sim
