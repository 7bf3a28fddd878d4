#include "platform/midi/BridgedUnits.h"

#include <algorithm>
#include <set>
#include <sstream>
#include <tuple>

namespace Platform::JackBridges {
namespace {

using Readings = std::vector<std::optional<PortReading>>;

// The words that begin every name: a unit's name, when its ports carry its own names
// after it (the kernel writes "<unit> <jack string>"). One name alone is all of it.
std::string CommonWords(const std::vector<std::string>& names)
{
    std::vector<std::string> common;
    for (std::size_t n = 0; n < names.size(); ++n) {
        std::istringstream in(names[n]);
        std::vector<std::string> words;
        for (std::string word; in >> word;)
            words.push_back(word);
        if (n == 0) {
            common = words;
            continue;
        }
        std::size_t same = 0;
        while (same < common.size() && same < words.size() && common[same] == words[same])
            ++same;
        common.resize(same);
    }
    std::string text;
    for (const std::string& word : common)
        text += (text.empty() ? "" : " ") + word;
    return text.empty() && !names.empty() ? names.front() : text;
}

// A unit behind a bridge that shows its id or card but not its name is named by its
// ports: by a name of the kernel's form, else by the words they all begin with. Every
// port of one unit then carries one name, and ports named by number get their names.
void SettleUnitNames(Readings& readings)
{
    std::map<std::string, std::vector<std::size_t>> ofUnit;
    for (std::size_t i = 0; i < readings.size(); ++i)
        if (readings[i] && !readings[i]->byName)
            ofUnit[readings[i]->port.unitKey].push_back(i);
    for (const auto& [key, ports] : ofUnit) {
        std::string model;
        std::vector<std::string> guesses;
        for (std::size_t i : ports) {
            const PortReading& r = *readings[i];
            if (!r.unitGuessed && model.empty())
                model = r.port.model;
            else if (r.unitGuessed)
                guesses.push_back(r.port.model);
        }
        if (model.empty())
            model = CommonWords(guesses);
        for (std::size_t i : ports)
            readings[i]->port.model = model;
    }
    for (auto& r : readings)
        if (r && r->namedByNumber)
            r->port.endpointName = KernelPortName(r->port.model, r->number);
}

} // namespace

std::vector<std::optional<BridgedPort>> BridgedUnits::Parse(const std::vector<PortFacts>& ports)
{
    Readings readings;
    readings.reserve(ports.size());
    for (const PortFacts& facts : ports)
        readings.push_back(Read(facts));
    SettleUnitNames(readings);
    SeparateRuns(ports, readings);
    NameUnits(ports, readings);
    std::vector<std::optional<BridgedPort>> result;
    result.reserve(readings.size());
    for (auto& r : readings)
        result.push_back(r ? std::optional<BridgedPort>(std::move(r->port)) : std::nullopt);
    return result;
}

void BridgedUnits::Forget()
{
    m_RunOfPort.clear();
    m_Names.clear();
}

// A bridge that hides client ids shows two units of one name as two runs of ports: the
// i-th port of a number and direction in the bridge's own order is the i-th unit's. A
// port keeps its run while it stays as it was; a new port joins the first run of its
// name that lacks its place, or starts the first run that no present port holds.
void BridgedUnits::SeparateRuns(const std::vector<PortFacts>& ports, Readings& readings)
{
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < readings.size(); ++i)
        if (readings[i] && readings[i]->byName)
            order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return std::tie(ports[a].client, readings[a]->ordinal) < std::tie(ports[b].client, readings[b]->ordinal);
    });
    using Place = std::tuple<bool, int, std::string>;  // direction, number, and the name when no number
    std::map<std::string, std::map<int, std::set<Place>>> runs;  // group -> run -> places taken
    std::vector<int> runOf(readings.size(), 0);
    auto place = [&](std::size_t i) {
        const PortReading& r = *readings[i];
        return Place{ports[i].jackOutput, r.number, r.number ? std::string() : r.port.endpointName};
    };
    auto group = [&](std::size_t i) { return readings[i]->port.unitKey + readings[i]->port.model; };
    // A port as it was: the same JACK port with the same names.
    auto asItWas = [&](std::size_t i) {
        const PortFacts& facts = ports[i];
        std::string text = facts.client + '\x1f' + facts.port + '\x1f' + (facts.jackOutput ? "o" : "i") + '\x1f' +
                           facts.prettyName;
        for (const std::string& alias : facts.aliases)
            text += '\x1f' + alias;
        return text;
    };
    for (std::size_t i : order) {
        const auto seen = m_RunOfPort.find(asItWas(i));
        if (seen != m_RunOfPort.end() && seen->second.group == group(i) &&
            runs[group(i)][seen->second.run].insert(place(i)).second)
            runOf[i] = seen->second.run;
    }
    for (std::size_t i : order) {
        if (runOf[i])
            continue;
        auto& ofGroup = runs[group(i)];
        int run = 0;
        for (auto& [n, places] : ofGroup)
            if (!places.count(place(i))) {
                run = n;
                break;
            }
        for (int n = 1; !run; ++n)
            if (!ofGroup.count(n))
                run = n;
        ofGroup[run].insert(place(i));
        runOf[i] = run;
    }
    m_RunOfPort.clear();
    for (std::size_t i : order) {
        m_RunOfPort[asItWas(i)] = Run{group(i), runOf[i]};
        BridgedPort& port = readings[i]->port;
        port.unitKey += std::to_string(runOf[i]) + " " + port.model;
    }
}

void BridgedUnits::NameUnits(const std::vector<PortFacts>& ports, Readings& readings)
{
    struct Unit {
        std::string model;
        int order;  // units of one name are named in the order of their client ids
    };
    std::map<std::string, Unit> units;
    std::set<std::string> taken, models;  // names of the devices of other ports; the units' own names
    for (std::size_t i = 0; i < readings.size(); ++i) {
        if (!readings[i]) {
            taken.insert(ports[i].deviceName.empty() ? ports[i].client : ports[i].deviceName);
            continue;
        }
        const BridgedPort& port = readings[i]->port;
        units.try_emplace(port.unitKey, Unit{port.model, port.clientId < 0 ? 1 << 30 : port.clientId});
        models.insert(port.model);
    }

    std::map<std::string, Named> names;
    std::set<std::string> used;
    for (const auto& [key, unit] : units) {
        const auto before = m_Names.find(key);
        if (before != m_Names.end() && before->second.model == unit.model && !taken.count(before->second.name) &&
            used.insert(before->second.name).second)
            names[key] = before->second;
    }
    std::vector<std::string> fresh;
    for (const auto& [key, unit] : units)
        if (!names.count(key))
            fresh.push_back(key);
    std::stable_sort(fresh.begin(), fresh.end(), [&](const std::string& a, const std::string& b) {
        return std::tie(units[a].model, units[a].order) < std::tie(units[b].model, units[b].order);
    });
    auto free = [&](const std::string& name) { return !used.count(name) && !taken.count(name); };
    for (const std::string& key : fresh) {
        const std::string& model = units[key].model;
        if (free(model)) {
            names[key] = Named{model, model};
            used.insert(model);
        }
    }
    for (const std::string& key : fresh) {
        if (names.count(key))
            continue;
        const std::string& model = units[key].model;
        std::string name;
        for (int n = 2; name.empty(); ++n)
            if (const std::string numbered = model + " " + std::to_string(n); free(numbered) && !models.count(numbered))
                name = numbered;
        names[key] = Named{model, name};
        used.insert(name);
    }
    m_Names = names;
    for (auto& r : readings)
        if (r)
            r->port.deviceName = m_Names[r->port.unitKey].name;
}

} // namespace Platform::JackBridges
