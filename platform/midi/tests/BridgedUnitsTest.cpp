// Ports put together into units, look after look: identical units are told apart (by
// client id, or by where their ports stand behind a bridge that hides ids); no two present
// units share a device name, whatever they call themselves and however many bridges show
// them; a unit that stays keeps its name while an identical one comes and goes; a unit
// that a bridge shows by its id alone is named by its ports.
#include "platform/midi/BridgedUnits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <set>

namespace {

using Platform::JackBridges::BridgedPort;
using Platform::JackBridges::BridgedUnits;
using Platform::JackBridges::PortFacts;

PortFacts Port(const std::string& client, const std::string& port, bool jackOutput,
               std::vector<std::string> aliases = {}, const std::string& pretty = "")
{
    return PortFacts{client, port, jackOutput, std::move(aliases), pretty, ""};
}

// One look: every bridged port of the graph, keyed by JACK's "client:port".
std::map<std::string, BridgedPort> Look(BridgedUnits& units, const std::vector<PortFacts>& ports)
{
    std::map<std::string, BridgedPort> result;
    const auto parsed = units.Parse(ports);
    for (std::size_t i = 0; i < ports.size(); ++i)
        if (parsed[i])
            result[ports[i].client + ":" + ports[i].port] = *parsed[i];
    return result;
}

std::map<std::string, BridgedPort> Look(const std::vector<PortFacts>& ports)
{
    BridgedUnits units;
    return Look(units, ports);
}

// Two ports (one each way) of a unit behind a2j.
std::vector<PortFacts> A2jUnit(const std::string& name, int clientId)
{
    const std::string prefix = name + " [" + std::to_string(clientId) + "] (";
    return {Port("a2j", prefix + "capture): " + name + " MIDI 1", true),
            Port("a2j", prefix + "playback): " + name + " MIDI 1", false)};
}

// The three ports each way of a unit behind jackd's sequencer bridge (1.9.21), numbered
// from first (jackd counts its ports over all units).
std::vector<PortFacts> SeqUnit(const std::string& name, int first)
{
    std::string alias = name;
    std::replace(alias.begin(), alias.end(), ' ', '-');
    std::vector<PortFacts> ports;
    for (int n = 1; n <= 3; ++n) {
        const std::string k = std::to_string(first + n - 1), seqPort = std::to_string(n);
        ports.push_back(Port("system", "midi_capture_" + k, true,
                             {"alsa_pcm:" + alias + "/midi_playback_" + seqPort, alias + ":midi/playback_" + seqPort},
                             name));
        ports.push_back(Port("system", "midi_playback_" + k, false,
                             {"alsa_pcm:" + alias + "/midi_capture_" + seqPort, alias + ":midi/capture_" + seqPort},
                             name));
    }
    return ports;
}

std::vector<PortFacts> Join(std::initializer_list<std::vector<PortFacts>> parts)
{
    std::vector<PortFacts> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Every present unit's name, by unit key; the test fails when one key has two names.
std::map<std::string, std::string> NamesOf(const std::map<std::string, BridgedPort>& ports)
{
    std::map<std::string, std::string> names;
    for (const auto& [jackName, port] : ports) {
        const auto [it, fresh] = names.try_emplace(port.unitKey, port.deviceName);
        EXPECT_EQ(it->second, port.deviceName) << "one unit, one name: " << jackName;
    }
    return names;
}

void ExpectNamesApart(const std::map<std::string, std::string>& names)
{
    std::set<std::string> distinct;
    for (const auto& [key, name] : names)
        EXPECT_TRUE(distinct.insert(name).second) << name << " is the name of two units";
}

TEST(BridgedUnits, TwoIdenticalUnitsBehindA2jAreTwoDevicesNamedApartByClientId)
{
    // The unit with the higher client id is listed first: the order of the ports does not name them.
    const auto units = Look(Join({A2jUnit("Trovex QJ", 28), A2jUnit("Trovex QJ", 24)}));
    const BridgedPort& first = units.at("a2j:Trovex QJ [24] (capture): Trovex QJ MIDI 1");
    const BridgedPort& second = units.at("a2j:Trovex QJ [28] (capture): Trovex QJ MIDI 1");
    EXPECT_NE(first.unitKey, second.unitKey);
    EXPECT_EQ(first.deviceName, "Trovex QJ");
    EXPECT_EQ(second.deviceName, "Trovex QJ 2");
    EXPECT_EQ(first.model, second.model);
    EXPECT_EQ(units.at("a2j:Trovex QJ [28] (playback): Trovex QJ MIDI 1").unitKey, second.unitKey);
}

TEST(BridgedUnits, JackdsSequencerBridgeShowsTwoUnitsOfOneNameAsTwoRunsOfPorts)
{
    // jackd counts its ports over all units, the first unit's first: without client ids the
    // second run of a name's ports is the second unit.
    const auto units = Look(Join({SeqUnit("Trovex QJ", 1), SeqUnit("Trovex QJ", 4)}));
    ASSERT_EQ(units.size(), 12u);
    for (int n = 1; n <= 3; ++n) {
        const BridgedPort& a = units.at("system:midi_capture_" + std::to_string(n));
        const BridgedPort& b = units.at("system:midi_capture_" + std::to_string(n + 3));
        EXPECT_EQ(a.deviceName, "Trovex QJ");
        EXPECT_EQ(b.deviceName, "Trovex QJ 2");
        EXPECT_EQ(a.endpointName, b.endpointName);
        EXPECT_EQ(a.endpointName, "Trovex QJ MIDI " + std::to_string(n)) << "by the alias's number";
        EXPECT_EQ(units.at("system:midi_playback_" + std::to_string(n)).unitKey, a.unitKey);
        EXPECT_EQ(units.at("system:midi_playback_" + std::to_string(n + 3)).unitKey, b.unitKey);
        EXPECT_NE(a.unitKey, b.unitKey);
    }
}

TEST(BridgedUnits, UnitsOfDifferentNamesKeepTheirOwnNames)
{
    const auto names = NamesOf(Look(Join({A2jUnit("Trovex QJ", 24), A2jUnit("QJ MkII", 28)})));
    EXPECT_EQ(names.at("a2j:client 24"), "Trovex QJ");
    EXPECT_EQ(names.at("a2j:client 28"), "QJ MkII");
}

TEST(BridgedUnits, AUnitNamedLikeAnothersNumberedNameKeepsItsOwnAndTheOtherTakesTheNextNumber)
{
    const auto names = NamesOf(
        Look(Join({A2jUnit("Trovex QJ", 24), A2jUnit("Trovex QJ", 28), A2jUnit("Trovex QJ 2", 30)})));
    ExpectNamesApart(names);
    EXPECT_EQ(names.at("a2j:client 24"), "Trovex QJ");
    EXPECT_EQ(names.at("a2j:client 30"), "Trovex QJ 2") << "its own name";
    EXPECT_EQ(names.at("a2j:client 28"), "Trovex QJ 3");
}

TEST(BridgedUnits, UnitsOfOneNameBehindTwoBridgesAtOnceAreNamedApart)
{
    // a2jmidid on PipeWire's JACK beside its Midi-Bridge: each shows both units, of one name.
    std::vector<PortFacts> ports = Join({A2jUnit("Trovex QJ", 24), A2jUnit("Trovex QJ", 28)});
    for (const char* port : {"Trovex QJ MIDI 1 (capture)", "Trovex QJ MIDI 1 (capture)-58",
                             "Trovex QJ MIDI 1 (playback)", "Trovex QJ MIDI 1 (playback)-59"})
        ports.push_back(Port("Midi-Bridge", port, std::string(port).find("capture") != std::string::npos));
    const auto names = NamesOf(Look(ports));
    ASSERT_EQ(names.size(), 4u);
    ExpectNamesApart(names);
}

TEST(BridgedUnits, PortsOfTwoJackClientsAreNeverOneUnit)
{
    // Every port of a unit is one bridge client's: two clients, even of one bridge and
    // showing one unit's name or id, show two units.
    const auto names = NamesOf(Look(
        {Port("system", "midi_capture_1", true, {"alsa_midi:Solvane Keyboard Solvane Keyboard (out)",
                                                  "Solvane Keyboard:Solvane Keyboard (capture)"}),
         Port("system-01", "midi_capture_1", true, {"alsa_midi:Solvane Keyboard Solvane Keyboard MIDI 1 (out)",
                                                     "Solvane Keyboard:Solvane Keyboard MIDI 1 (capture)"}),
         Port("a2j", "Trovex QJ [24] (capture): Trovex QJ MIDI 1", true),
         Port("a2j-01", "Trovex QJ [24] (capture): Trovex QJ MIDI 1", true)}));
    ASSERT_EQ(names.size(), 4u);
    ExpectNamesApart(names);
}

TEST(BridgedUnits, NoUnitTakesTheNameOfAnotherProgramsDevice)
{
    std::vector<PortFacts> ports = A2jUnit("Trovex QJ", 24);
    ports.push_back(PortFacts{"sim", "Port 1 out", true, {}, "", "Trovex QJ"});
    const auto names = NamesOf(Look(ports));
    EXPECT_EQ(names.at("a2j:client 24"), "Trovex QJ 2");
}

// Of two identical units, the first is unplugged and comes back: the one that stayed
// keeps its name (and its key), and the one that came back takes the name that is free.
struct Replug {
    const char* bridge;
    std::vector<PortFacts> first, second, firstAgain;
};

std::ostream& operator<<(std::ostream& out, const Replug& replug)
{
    return out << replug.bridge;
}

class Replugged : public ::testing::TestWithParam<Replug> {};

TEST_P(Replugged, TheUnitThatStayedKeepsItsNameAndTheOneThatCameBackTakesTheFreeOne)
{
    const Replug& replug = GetParam();
    BridgedUnits units;
    const auto both = Look(units, Join({replug.first, replug.second}));
    const std::string secondPort = replug.second.front().client + ":" + replug.second.front().port;
    const BridgedPort second = both.at(secondPort);
    ASSERT_EQ(second.deviceName, "Trovex QJ 2");

    const auto alone = Look(units, replug.second);
    EXPECT_EQ(alone.at(secondPort).deviceName, "Trovex QJ 2") << "unchanged while it stays";
    EXPECT_EQ(alone.at(secondPort).unitKey, second.unitKey);

    const auto again = Look(units, Join({replug.second, replug.firstAgain}));
    const auto names = NamesOf(again);
    ExpectNamesApart(names);
    EXPECT_EQ(again.at(secondPort).deviceName, "Trovex QJ 2");
    EXPECT_EQ(again.at(secondPort).unitKey, second.unitKey);
    const std::string back = replug.firstAgain.front().client + ":" + replug.firstAgain.front().port;
    EXPECT_EQ(again.at(back).deviceName, "Trovex QJ") << "its old name, free again";
}

INSTANTIATE_TEST_SUITE_P(
    EachKindOfBridge, Replugged,
    ::testing::Values(Replug{"a2j: a new client id", A2jUnit("Trovex QJ", 24), A2jUnit("Trovex QJ", 28),
                             A2jUnit("Trovex QJ", 32)},
                      Replug{"jackd -X seq: higher port numbers", SeqUnit("Trovex QJ", 1), SeqUnit("Trovex QJ", 4),
                             SeqUnit("Trovex QJ", 7)}),
    [](const auto& info) { return std::string(info.param.bridge).substr(0, 3) == "a2j" ? "a2j" : "jackd_seq"; });

TEST(BridgedUnits, AUnitWhosePortsComeOneByOneIsOneUnitAllAlong)
{
    const std::vector<PortFacts> ports = SeqUnit("Trovex QJ", 1);
    BridgedUnits units;
    std::string key;
    for (std::size_t shown = 1; shown <= ports.size(); ++shown) {
        const auto names = NamesOf(Look(units, std::vector<PortFacts>(ports.begin(), ports.begin() + long(shown))));
        ASSERT_EQ(names.size(), 1u) << shown << " ports";
        key = key.empty() ? names.begin()->first : key;
        EXPECT_EQ(names.begin()->first, key);
        EXPECT_EQ(names.begin()->second, "Trovex QJ");
    }
}

TEST(BridgedUnits, AnotherJackServersPortsAreNew)
{
    BridgedUnits units;
    Look(units, Join({A2jUnit("Trovex QJ", 24), A2jUnit("Trovex QJ", 28)}));
    units.Forget();
    const auto names = NamesOf(Look(units, A2jUnit("Trovex QJ", 28)));
    EXPECT_EQ(names.at("a2j:client 28"), "Trovex QJ");
}

// A Kestrum 49 whose ports carry its jack strings, behind bridges that show the unit's id
// or card but not its name: the unit is named by the words its ports' names begin with.
TEST(BridgedUnits, AUnitShownByItsIdAloneIsNamedByItsPorts)
{
    const auto raw = Look({Port("system", "midi_capture_1", true, {"in-hw-2-0-0-Kestrum-49--Faders-"}),
                           Port("system", "midi_capture_2", true, {"in-hw-2-0-1-Kestrum-49--Encoders-"}),
                           Port("system", "midi_playback_3", false, {"out-hw-2-0-2-Kestrum-49-Kestrum-Control"})});
    ASSERT_EQ(NamesOf(raw).size(), 1u);
    EXPECT_EQ(raw.at("system:midi_capture_1").deviceName, "Kestrum 49");
    // jackd's raw bridge leaves letters and digits only: the ports go by their numbers.
    EXPECT_EQ(raw.at("system:midi_capture_1").endpointName, "Kestrum 49 MIDI 1");
    EXPECT_EQ(raw.at("system:midi_capture_2").endpointName, "Kestrum 49 MIDI 2");
    EXPECT_EQ(raw.at("system:midi_playback_3").endpointName, "Kestrum 49 MIDI 3");

    const auto pipewire = Look({Port("Midi-Bridge", "[20:0] Kestrum 49 (Faders) (capture)", true),
                                Port("Midi-Bridge", "[20:1] Kestrum 49 (Encoders) (capture)", true),
                                Port("Midi-Bridge", "[20:2] Kestrum 49 Kestrum Control (playback)", false)});
    ASSERT_EQ(NamesOf(pipewire).size(), 1u);
    EXPECT_EQ(pipewire.at("Midi-Bridge:[20:0] Kestrum 49 (Faders) (capture)").deviceName, "Kestrum 49");
    EXPECT_EQ(pipewire.at("Midi-Bridge:[20:0] Kestrum 49 (Faders) (capture)").endpointName, "Kestrum 49 (Faders)");
}

} // namespace
