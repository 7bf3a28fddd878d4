// Every model with a MIDI form behind every bridge the simulated controller plays, with
// the unit's own port names and with the kernel's: the names the bridge gives its ports
// (tools/sim-controller/Bridge.h, held against the bridges' sources at the end) are read
// by the MIDI layer as one unit of the model's name, and the device classes take the
// ports the model's class takes on any platform: its Quorvel port, its tempo, OS and
// keyboard ports. Two identical units are two units with two names.
#include "Bridge.h"
#include "Models.h"
#include "platform/midi/BridgedUnits.h"
#include "server/devices/DeviceClassRegistry.h"
#include "server/devices/MidiDeviceClass.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using Platform::JackBridges::BridgedUnits;
using Platform::JackBridges::PortFacts;

// Which ports of the unit (numbered from 1, 0 for none) one class takes for what.
struct Roles {
    int classIndex;
    int quorvel, tempo, os, keyboard;
};

struct Unit {
    const char* label;
    Sim::Choice choice;
    std::vector<Roles> classes;  // every class that takes a Quorvel port of the unit
};

Sim::Choice Model(const char* name)
{
    Sim::Choice choice;
    choice.model = Sim::FindModel(name);
    return choice;
}

Sim::Choice Kestrum(int keys, bool bootloader = false)
{
    Sim::Choice choice;
    choice.kestrum = keys;
    choice.bootloader = bootloader;
    return choice;
}

Sim::Choice Grid()
{
    Sim::Choice choice;
    choice.grid = true;
    return choice;
}

// Registry indices (DeviceClassRegistry); the identity reply's variant tells the first
// generation and its knob-only form apart, which both classes take by name.
const std::vector<Unit>& Units()
{
    static const std::vector<Unit> units{
        {"TrovexQJ", Model("Trovex QJ"), {{1, 3, 2, 1, 1}, {2, 3, 2, 1, 1}}},
        {"TrovexVunoQJ", Model("Trovex Vuno QJ"), {{1, 3, 2, 1, 1}, {2, 3, 2, 1, 1}}},
        {"QJCompact", Model("Trovex QJ Compact"), {{2, 3, 2, 1, 1}, {3, 3, 2, 1, 0}}},
        {"QJMkII", Model("QJ MkII"), {{4, 3, 2, 3, 0}}},
        {"VunoMkII", Model("Vuno MkII"), {{5, 3, 2, 3, 0}}},
        {"Grid", Grid(), {{6, 1, 0, 0, 0}}},
        {"SolvaneKeyboard", Model("Solvane Keyboard"), {{8, 1, 0, 1, 0}}},
        {"Kestrum49", Kestrum(49), {{10, 1, 3, 3, 0}, {13, 2, 0, 0, 0}}},
        {"Kestrum25", Kestrum(25), {{11, 1, 3, 3, 0}, {14, 2, 0, 0, 0}}},
        {"Kestrum61", Kestrum(61), {{12, 1, 3, 3, 0}, {15, 2, 0, 0, 0}}},
        {"KestrumBootloader", Kestrum(49, true), {{16, 1, 0, 0, 0}}},
    };
    return units;
}

// Each bridge the simulated controller plays, with the unit's own port names and with
// the kernel's.
struct Naming {
    std::string bridge;
    bool kernelNames;
};

std::vector<Naming> Namings()
{
    std::vector<Naming> namings;
    for (const std::string& bridge : Sim::Bridges())
        for (bool kernelNames : {false, true})
            namings.push_back({bridge, kernelNames});
    return namings;
}

std::string Describe(const Naming& naming)
{
    return naming.bridge + (naming.kernelNames ? ", the kernel's port names" : ", the unit's own port names");
}

// The unit as the bridge shows it, one port each way per MIDI port of the unit; a second
// unit of the same program gets the name JACK gives a second client of a taken name.
std::vector<PortFacts> Shown(const Unit& model, const Naming& naming, int clientId,
                             const std::string& clientSuffix = "")
{
    std::unique_ptr<Sim::Unit> unit = Sim::MakeUnit(model.choice, [](const std::string&) {});
    const Sim::Unit::Face face = unit->GetFace();
    const std::string name = Sim::UnitName(face, model.choice.grid ? "Glimtrove" : model.choice.model->name);
    const Sim::JackFace bridged =
        Sim::BridgedFace(naming.bridge, name, clientId, Sim::JackStrings(face, naming.kernelNames));
    std::vector<PortFacts> ports;
    for (const Sim::PairSpec& pair : bridged.pairs)
        for (const Sim::PortSpec* shown : {&pair.out, &pair.in})
            ports.push_back(PortFacts{bridged.client + clientSuffix, shown->name, shown == &pair.out, shown->aliases,
                                      shown->prettyName, ""});
    return ports;
}

class BridgedModel : public ::testing::TestWithParam<Unit> {};

TEST_P(BridgedModel, IsOneUnitOfItsNameWhosePortsItsClassesTake)
{
    const auto classes = DeviceClassRegistry::CreateClasses();
    std::map<int, Roles> expected;
    for (const Roles& roles : GetParam().classes)
        expected[roles.classIndex] = roles;
    for (const Naming& naming : Namings()) {
        SCOPED_TRACE(Describe(naming));
        const std::vector<PortFacts> ports = Shown(GetParam(), naming, 24);
        const auto read = BridgedUnits().Parse(ports);
        ASSERT_EQ(read.size(), ports.size());
        std::vector<std::string> names;  // "model: port" of each port pair, as the port tests get them
        for (std::size_t i = 0; i < read.size(); ++i) {
            ASSERT_TRUE(read[i].has_value()) << ports[i].client << ":" << ports[i].port << " is no bridge's";
            EXPECT_EQ(read[i]->unitKey, read[0]->unitKey) << "one unit";
            EXPECT_EQ(read[i]->deviceName, read[0]->model);
            if (i % 2 == 0)
                names.push_back(read[i]->model + ": " + read[i]->endpointName);
            else
                EXPECT_EQ(read[i]->model + ": " + read[i]->endpointName, names.back()) << "both ways one port";
        }
        for (int index = 0; index < DeviceClassRegistry::NUM_CLASSES; ++index) {
            const auto* deviceClass = dynamic_cast<const MidiDeviceClass*>(classes[std::size_t(index)].get());
            if (!deviceClass)
                continue;
            const auto roles = expected.find(index);
            for (int port = 1; port <= int(names.size()); ++port) {
                const std::string& name = names[std::size_t(port - 1)];
                SCOPED_TRACE(deviceClass->GetName() + " with " + name);
                if (roles == expected.end()) {
                    EXPECT_FALSE(deviceClass->IsQuorvelPort(name, true));
                    continue;
                }
                EXPECT_EQ(deviceClass->IsQuorvelPort(name, true), roles->second.quorvel == port);
                EXPECT_EQ(deviceClass->IsTempoPort(name), roles->second.tempo == port);
                EXPECT_EQ(deviceClass->IsOSPort(name), roles->second.os == port);
                EXPECT_EQ(deviceClass->IsKeyboardPort(name), roles->second.keyboard == port);
            }
        }
    }
}

TEST_P(BridgedModel, TwoIdenticalUnitsAreTwoUnitsOfTwoNames)
{
    for (const Naming& naming : Namings()) {
        SCOPED_TRACE(Describe(naming));
        std::vector<PortFacts> ports = Shown(GetParam(), naming, 24);
        const std::vector<PortFacts> second = Shown(GetParam(), naming, 28, "-01");
        ports.insert(ports.end(), second.begin(), second.end());
        const auto read = BridgedUnits().Parse(ports);
        std::map<std::string, std::set<std::string>> namesOfUnit;
        for (const auto& port : read) {
            ASSERT_TRUE(port.has_value());
            namesOfUnit[port->unitKey].insert(port->deviceName);
        }
        ASSERT_EQ(namesOfUnit.size(), 2u);
        std::set<std::string> names;
        for (const auto& [key, ofUnit] : namesOfUnit) {
            ASSERT_EQ(ofUnit.size(), 1u) << key;
            names.insert(*ofUnit.begin());
        }
        const std::string model = read.front()->model;
        EXPECT_EQ(names, (std::set<std::string>{model, model + " 2"}));
    }
}

INSTANTIATE_TEST_SUITE_P(EveryModelBehindEveryBridge, BridgedModel, ::testing::ValuesIn(Units()),
                         [](const auto& info) { return std::string(info.param.label); });

// The simulated names are the bridges' own: port 1 of a Trovex QJ (sequencer client 24,
// the kernel's port names), from the unit, as each bridge's source names it.
TEST(SimulatedBridges, NameAUnitsPortAsTheBridgesSourcesDo)
{
    struct Row {
        const char* bridge;
        const char* source;
        Sim::PortSpec out;
    };
    const Row rows[] = {
        {"a2j", "a2jmidid 9, port.c a2j_port_fill_name", {"Trovex QJ [24] (capture): Trovex QJ MIDI 1", {}, ""}},
        {"pipewire",
         "PipeWire 0.3.65, alsa-seq-bridge.c emit_port_info and pipewire-jack.c's aliases",
         {"Trovex QJ at usb-0000:00:14-0-24- full speed:(capture_0) Trovex QJ MIDI 1",
          {"alsa:seq:default:client_24:capture_0", "Trovex QJ:Trovex QJ MIDI 1"},
          ""}},
        {"pipewire-later", "later PipeWire, alsa-seq-bridge.c emit_port_info with long names",
         {"[24:0] Trovex QJ MIDI 1 (capture)", {}, ""}},
        {"seq", "jack2 1.9.21, linux/alsa/alsa_seqmidi.c port_create",
         {"midi_capture_1", {"alsa_pcm:Trovex-QJ/midi_playback_1", "Trovex-QJ:midi/playback_1"}, "Trovex QJ"}},
        {"seq-later", "later jack2, linux/alsa/alsa_seqmidi.c port_create",
         {"midi_capture_1",
          {"alsa_midi:Trovex QJ Trovex QJ MIDI 1 (out)", "Trovex QJ:Trovex QJ MIDI 1 (capture)"},
          "Trovex QJ Trovex QJ MIDI 1 (out)"}},
        {"raw", "jack2 1.9.21, linux/alsa/alsa_rawmidi.c midi_port_init",
         {"midi_capture_1", {"in-hw-24-0-0-Trovex-QJ-MIDI-1"}, ""}},
    };
    ASSERT_EQ(std::size(rows), Sim::Bridges().size()) << "a row for every bridge the simulated controller plays";
    for (const Row& row : rows) {
        const Sim::JackFace face = Sim::BridgedFace(row.bridge, "Trovex QJ", 24, {"", "", ""});
        ASSERT_EQ(face.pairs.size(), 3u) << row.bridge;
        const Sim::PortSpec& out = face.pairs.front().out;
        EXPECT_EQ(out.name, row.out.name) << row.source;
        EXPECT_EQ(out.aliases, row.out.aliases) << row.source;
        EXPECT_EQ(out.prettyName, row.out.prettyName) << row.source;
    }
}

} // namespace
