#include "Bridge.h"

#include <cctype>

namespace Sim {
namespace {

// Every character a bridge refuses in a JACK port name, replaced.
std::string Clean(std::string text, const std::string& kept, char standIn)
{
    for (char& c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)) && kept.find(c) == std::string::npos)
            c = standIn;
    return text;
}

// One port of the unit as a bridge shows it: sequencer port seqPort (counted from 0),
// named port by the kernel, each way.
using PairMaker = PairSpec (*)(const std::string& unit, int clientId, int seqPort, const std::string& port);

PortSpec A2jPort(const std::string& unit, int clientId, const char* direction, const std::string& port)
{
    return {Clean(unit + " [" + std::to_string(clientId) + "] (" + direction + "): " + port, "/_:()-[]", ' '), {}, ""};
}

PairSpec A2j(const std::string& unit, int clientId, int, const std::string& port)
{
    return {A2jPort(unit, clientId, "capture", port), A2jPort(unit, clientId, "playback", port)};
}

PortSpec PipeWirePort(const std::string& unit, int clientId, const char* direction, int seqPort,
                      const std::string& port)
{
    // The card's long name as the kernel's USB audio driver makes it, with a bus path of
    // the client id's own so that two units differ.
    const std::string longName = unit + " at usb-0000:00:14.0-" + std::to_string(clientId) + ", full speed";
    const std::string kept = " /_:()[]";
    return {Clean(longName + ":(" + direction + "_" + std::to_string(seqPort) + ") " + port, kept, '-'),
            {Clean("alsa:seq:default:client_" + std::to_string(clientId) + ":" + direction + "_" +
                       std::to_string(seqPort),
                   kept, '-'),
             Clean(unit + ":" + port, kept, '-')},
            ""};
}

PairSpec PipeWire(const std::string& unit, int clientId, int seqPort, const std::string& port)
{
    return {PipeWirePort(unit, clientId, "capture", seqPort, port),
            PipeWirePort(unit, clientId, "playback", seqPort, port)};
}

PortSpec PipeWireLaterPort(const std::string& unit, int clientId, const char* direction, int seqPort,
                           const std::string& port)
{
    const std::string rest = port.compare(0, unit.size(), unit) == 0 ? port.substr(unit.size()) : " " + port;
    return {Clean("[" + std::to_string(clientId) + ":" + std::to_string(seqPort) + "] " + unit + rest + " (" +
                      direction + ")",
                  " /_:()[]", '-'),
            {},
            ""};
}

PairSpec PipeWireLater(const std::string& unit, int clientId, int seqPort, const std::string& port)
{
    return {PipeWireLaterPort(unit, clientId, "capture", seqPort, port),
            PipeWireLaterPort(unit, clientId, "playback", seqPort, port)};
}

// jackd's sequencer bridge names its directions the other way round, and counts its
// JACK ports from 1 over all units (here: over this unit's).
PortSpec SeqPort(const std::string& unit, int seqPort, const char* jackDirection, const char* bridgeDirection)
{
    const std::string kept = "/_:()";
    const std::string number = std::to_string(seqPort + 1);
    return {std::string("midi_") + jackDirection + "_" + number,
            {Clean("alsa_pcm:" + unit + "/midi_" + bridgeDirection + "_" + number, kept, '-'),
             Clean(unit + ":midi/" + bridgeDirection + "_" + number, kept, '-')},
            unit};
}

PairSpec Seq(const std::string& unit, int, int seqPort, const std::string&)
{
    return {SeqPort(unit, seqPort, "capture", "playback"), SeqPort(unit, seqPort, "playback", "capture")};
}

PortSpec SeqLaterPort(const std::string& unit, int seqPort, const char* jackDirection, const char* alsaDirection,
                      const char* bridgeDirection, const std::string& port)
{
    const std::string pretty = unit + " " + port + " (" + alsaDirection + ")";
    return {std::string("midi_") + jackDirection + "_" + std::to_string(seqPort + 1),
            {"alsa_midi:" + pretty, unit + ":" + port + " (" + bridgeDirection + ")"},
            pretty};
}

PairSpec SeqLater(const std::string& unit, int, int seqPort, const std::string& port)
{
    return {SeqLaterPort(unit, seqPort, "capture", "out", "capture", port),
            SeqLaterPort(unit, seqPort, "playback", "in", "playback", port)};
}

PortSpec RawPort(int card, int subdevice, const char* jackDirection, const char* bridgeDirection,
                 const std::string& port)
{
    return {std::string("midi_") + jackDirection + "_" + std::to_string(subdevice + 1),
            {Clean(std::string(bridgeDirection) + " hw:" + std::to_string(card) + ",0," + std::to_string(subdevice) +
                       " " + port,
                   "", '-')},
            ""};
}

PairSpec Raw(const std::string&, int card, int subdevice, const std::string& port)
{
    return {RawPort(card, subdevice, "capture", "in", port), RawPort(card, subdevice, "playback", "out", port)};
}

struct Naming {
    const char* bridge;
    const char* client;
    PairMaker pair;
};

const std::vector<Naming>& Namings()
{
    static const std::vector<Naming> namings{
        {"a2j", "a2j", A2j},
        {"pipewire", "Midi-Bridge", PipeWire},
        {"pipewire-later", "Midi-Bridge", PipeWireLater},
        {"seq", "system", Seq},
        {"seq-later", "system", SeqLater},
        {"raw", "system", Raw},
    };
    return namings;
}

} // namespace

const std::vector<std::string>& Bridges()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const Naming& naming : Namings())
            all.push_back(naming.bridge);
        return all;
    }();
    return names;
}

bool IsBridge(const std::string& bridge)
{
    for (const std::string& name : Bridges())
        if (name == bridge)
            return true;
    return false;
}

std::vector<std::string> KernelPortNames(const std::string& unitName, const std::vector<std::string>& jackStrings)
{
    std::vector<std::string> names;
    for (std::size_t p = 0; p < jackStrings.size(); ++p) {
        const std::string& jack = jackStrings[p];
        if (jack.empty())
            names.push_back(unitName + " MIDI " + std::to_string(p + 1));
        else if (jack.compare(0, unitName.size(), unitName) == 0)
            names.push_back(jack);
        else
            names.push_back(unitName + " " + jack);
    }
    return names;
}

JackFace BridgedFace(const std::string& bridge, const std::string& unitName, int clientId,
                     const std::vector<std::string>& jackStrings)
{
    JackFace face;
    for (const Naming& naming : Namings()) {
        if (bridge != naming.bridge)
            continue;
        face.client = naming.client;
        const std::vector<std::string> ports = KernelPortNames(unitName, jackStrings);
        for (std::size_t p = 0; p < ports.size(); ++p)
            face.pairs.push_back(naming.pair(unitName, clientId, int(p), ports[p]));
    }
    return face;
}

} // namespace Sim
