#include "platform/midi/JackBridges.h"

#include "platform/midi/BridgedUnits.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <regex>

namespace Platform::JackBridges {
namespace {

// What a group of a form's pattern holds.
enum class Field {
    Client,      // the unit's sequencer client name
    ClientHint,  // text that starts with it (a card's long name, or the client and port run together)
    ClientId,    // the sequencer client id
    Card,        // the ALSA card number
    Number,      // the port's number among the unit's ports, counted from 1
    SeqPort,     // the sequencer port (or raw subdevice) number, counted from 0
    Direction,   // the bridge's word for the port's direction
    Port,        // the unit's name for the port
    Skip,
};

struct Form {
    bool alias;           // matched against the port's aliases instead of its short name
    const char* pattern;  // the whole text must match
    std::vector<Field> groups;
};

// How a bridge writes names into JACK's: the characters it keeps besides letters and
// digits (nullptr: it keeps every character), and what it writes for the others.
struct Mangling {
    const char* kept;
    char standIn;
};

// One bridge: how its client and port names read. A port belongs to the bridge when its
// client and short name match and one of the forms reads it; a unit's ports pair up by
// the unit's client id (or card, or name), whatever their direction.
struct Bridge {
    const char* id;
    const char* clients;     // the bridge's JACK client names
    const char* ports;       // its ports' short names; a group, when there is one, orders them
    const char* outputWord;  // the direction word of a JACK output port (the unit sends)
    Mangling mangling;
    // Names the bridge leaves out follow the kernel's USB MIDI driver, which names a
    // unit's ports "<unit> MIDI <n>" when the unit has no jack strings (sound/usb/midi.c,
    // snd_usbmidi_init_substream).
    bool kernelPortNames;
    // What the bridge makes of the unit's own port names cannot be read back: its ports
    // go by their numbers.
    bool portsByNumber;
    std::vector<Form> forms;
};

// JACK gives a second client of a taken name the suffix "-01", "-02", ...
#define JACK_RENAMED "(-[0-9]+)?"

const std::vector<Bridge>& Bridges()
{
    static const std::vector<Bridge> bridges{
        // a2jmidid 9 (port.c, a2j_port_fill_name): one JACK client "a2j"; ports
        // "<client> [<client id>] (capture|playback): <port>", or without the id when
        // started with -u; every character other than letters, digits and "/_:()-[]"
        // became a space. capture: from the unit, a JACK output.
        {"a2j", "a2j" JACK_RENAMED, ".*", "capture", {"/_:()-[]", ' '}, false, false,
         {{false, R"(^(.*) \[([0-9]+)\] \((capture|playback)\): (.*)$)",
           {Field::Client, Field::ClientId, Field::Direction, Field::Port}},
          {false, R"(^(.*) \((capture|playback)\): (.*)$)", {Field::Client, Field::Direction, Field::Port}}}},
        // PipeWire's sequencer bridge, node "Midi-Bridge" (spa/plugins/alsa/alsa-seq-bridge.c,
        // emit_port_info). Up to 0.3.x: "<client>:(capture_<seq port>) <port>", where a
        // card's client shows the card's long name instead ("Trovex QJ at
        // usb-0000:00:14-0-2- full speed", with digits of the USB path; 0.3.65's default).
        // Later releases: "[<client id>:<seq port>] <client><port without the client's
        // name> (capture)", the prefix only with long names on, and "-<serial>" after a
        // name already taken. Characters other than letters, digits and " /_:()[]" became
        // "-". pipewire-jack (pipewire-jack.c) gives the port's object path
        // "alsa:seq:<device>:client_<id>:capture_<seq port>" and alias "<client>:<port>"
        // as its two JACK aliases (later releases only with jack.fill-aliases).
        {"pipewire", "Midi-Bridge" JACK_RENAMED, ".*", "capture", {" /_:()[]", '-'}, true, false,
         {{false, R"(^(.*):\((capture|playback)_([0-9]+)\) (.*)$)",
           {Field::ClientHint, Field::Direction, Field::SeqPort, Field::Port}},
          {false, R"(^(?:\[([0-9]+):([0-9]+)\] )?(.*) \((capture|playback)\)(?:-[0-9]+)?$)",
           {Field::ClientId, Field::SeqPort, Field::ClientHint, Field::Direction}},
          {true, R"(^alsa:seq:[^:]*:client_([0-9]+):(capture|playback)_([0-9]+)$)",
           {Field::ClientId, Field::Direction, Field::SeqPort}},
          {true, R"(^([^:]*):(.*)$)", {Field::Client, Field::Port}}}},
        // JACK2's sequencer bridge, jackd -d alsa -X seq, as Debian 12's 1.9.21 has it
        // (linux/alsa/alsa_seqmidi.c, port_create): ports "system:midi_capture_<n>" and
        // "system:midi_playback_<n>", counted over all units, with the aliases
        // "alsa_pcm:<client>/midi_<dir>_<seq port + 1>" and "<client>:midi/<dir>_<seq port
        // + 1>", where every character other than letters, digits and "/_:()" became "-",
        // and the client's name as every port's pretty name (jack_port_set_default_metadata).
        // Its direction words are the other way round: "playback" is read from the unit, a
        // JACK output. The unit's port names and client ids are not shown.
        {"jackd-seq", ".*", "^midi_(?:capture|playback)_([0-9]+)$", "playback", {"/_:()", '-'}, true, false,
         {{true, R"(^alsa_pcm:(.*)/midi_(capture|playback)_([0-9]+)$)",
           {Field::Client, Field::Direction, Field::Number}},
          {true, R"(^(.*):midi/(capture|playback)_([0-9]+)$)", {Field::Client, Field::Direction, Field::Number}}}},
        // The same bridge in later JACK2 releases: the same port names, with the first
        // alias "alsa_midi:<client> <port> (out|in)" (also the pretty name, without its
        // prefix) and the second "<client>:<port> (capture|playback)", names kept as they
        // are. capture: from the unit, a JACK output.
        {"jackd-seq", ".*", "^midi_(?:capture|playback)_([0-9]+)$", "capture", {nullptr, 0}, true, false,
         {{true, R"(^alsa_midi:.* \((?:out|in)\)$)", {}},
          {true, R"(^([^:]*):(.*) \((capture|playback)\)$)", {Field::Client, Field::Port, Field::Direction}}}},
        // JACK2's raw MIDI bridge, jackd -d alsa -X raw (linux/alsa/alsa_rawmidi.c,
        // midi_port_init): the same port names, with the alias "<in|out> hw:<card>,<device>,
        // <subdevice> <subdevice name>" where every character other than letters and
        // digits became "-". The subdevice name is the kernel's port name; the unit's own
        // names lose their punctuation there, so its ports go by their subdevice numbers.
        {"jackd-raw", ".*", "^midi_(?:capture|playback)_([0-9]+)$", "in", {"", '-'}, true, true,
         {{true, R"(^(in|out)-hw-([0-9]+)-[0-9]+-([0-9]+)-(.*)$)",
           {Field::Direction, Field::Card, Field::SeqPort, Field::Port}}}},
        // JACK2's raw MIDI back end, jackd -X alsarawmidi (linux/alsarawmidi/
        // JackALSARawMidiPort.cpp): the alias "system:<card + 1>-<device + 1> <device name>
        // <subdevice + 1> <in|out>"; the device name is the card's short name, which is the
        // unit's sequencer client name.
        {"jackd-alsarawmidi", ".*", ".*", "in", {nullptr, 0}, true, false,
         {{true, R"(^system:([0-9]+)-[0-9]+ (.*) ([0-9]+) (in|out)$)",
           {Field::Card, Field::Client, Field::Number, Field::Direction}}}},
    };
    return bridges;
}

#undef JACK_RENAMED

// The compiled patterns of the table, made once.
struct Compiled {
    std::regex clients, ports;
    std::vector<std::regex> forms;
};

const std::vector<Compiled>& Patterns()
{
    static const std::vector<Compiled> compiled = [] {
        std::vector<Compiled> all;
        for (const Bridge& bridge : Bridges()) {
            Compiled c{std::regex(std::string("^") + bridge.clients + "$"), std::regex(bridge.ports), {}};
            for (const Form& form : bridge.forms)
                c.forms.emplace_back(form.pattern);
            all.push_back(std::move(c));
        }
        return all;
    }();
    return compiled;
}

// What the forms read of one port; the first reading of each field counts.
struct Reading {
    std::map<Field, std::string> fields;
    bool any = false;
    void Take(const Form& form, const std::smatch& match)
    {
        any = true;
        for (std::size_t g = 0; g < form.groups.size() && g + 1 < match.size(); ++g)
            if (form.groups[g] != Field::Skip && match[g + 1].matched)
                fields.try_emplace(form.groups[g], match[g + 1].str());
    }
    const std::string* Get(Field f) const
    {
        auto it = fields.find(f);
        return it == fields.end() ? nullptr : &it->second;
    }
};

int ToInt(const std::string* text)
{
    if (!text || text->empty() || text->size() > 9)
        return -1;
    return std::stoi(*text);
}

std::string Trim(std::string text)
{
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    while (!text.empty() && text.front() == ' ')
        text.erase(text.begin());
    return text;
}

std::string Mangle(const Mangling& mangling, std::string text)
{
    if (!mangling.kept)
        return text;
    for (char& c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)) && !std::strchr(mangling.kept, c))
            c = mangling.standIn;
    return text;
}

// The name a mangled text most likely was: the stand-in was a space, when the bridge
// does not keep spaces.
std::string Restore(const Mangling& mangling, std::string text)
{
    if (mangling.kept && !std::strchr(mangling.kept, ' '))
        std::replace(text.begin(), text.end(), mangling.standIn, ' ');
    return Trim(text);
}

// A pretty name that the bridge's mangling makes into the text read is that text's
// own spelling (jackd's sequencer bridge gives the client's name so).
bool Spells(const Mangling& mangling, const std::string& pretty, const std::string& text)
{
    return !pretty.empty() && Mangle(mangling, pretty) == text;
}

// The first form that reads the short name, then the first that reads each alias.
Reading ReadForms(const Bridge& bridge, const Compiled& compiled, const PortFacts& facts)
{
    Reading reading;
    std::smatch match;
    for (std::size_t f = 0; f < bridge.forms.size(); ++f) {
        if (!bridge.forms[f].alias && std::regex_match(facts.port, match, compiled.forms[f])) {
            reading.Take(bridge.forms[f], match);
            break;
        }
    }
    for (const std::string& alias : facts.aliases) {
        for (std::size_t f = 0; f < bridge.forms.size(); ++f) {
            if (bridge.forms[f].alias && std::regex_match(alias, match, compiled.forms[f])) {
                reading.Take(bridge.forms[f], match);
                break;  // one form per alias
            }
        }
    }
    return reading;
}

std::optional<PortReading> ReadWith(const Bridge& bridge, const Compiled& compiled, const PortFacts& facts)
{
    std::smatch match;
    if (!std::regex_match(facts.client, compiled.clients) || !std::regex_match(facts.port, match, compiled.ports))
        return std::nullopt;
    PortReading parsed;
    if (match.size() > 1 && match[1].matched) {
        const std::string ordinal = match[1].str();
        parsed.ordinal = std::max(ToInt(&ordinal), 0);
    }
    const Reading reading = ReadForms(bridge, compiled, facts);
    if (!reading.any)
        return std::nullopt;
    // The direction word must agree with JACK's: a port read the other way round is not the bridge's.
    if (const std::string* direction = reading.Get(Field::Direction))
        if ((*direction == bridge.outputWord) != facts.jackOutput)
            return std::nullopt;

    // A name that the pretty name spells is taken as the pretty name has it.
    const Mangling& mangling = bridge.mangling;
    const std::string pretty = Trim(facts.prettyName);
    const std::string* rawClient = reading.Get(Field::Client);
    const std::string* rawPort = reading.Get(Field::Port);
    const bool clientSpelled = rawClient && Spells(mangling, facts.prettyName, *rawClient);
    const bool portSpelled = rawPort && Spells(mangling, facts.prettyName, *rawPort);
    std::string client = !rawClient ? "" : clientSpelled ? pretty : Restore(mangling, *rawClient);
    std::string port = !rawPort ? "" : portSpelled ? pretty : Restore(mangling, *rawPort);
    if (client.empty()) {
        const std::string* rawHint = reading.Get(Field::ClientHint);
        const std::string hint = rawHint ? Restore(mangling, *rawHint) : "";
        // A card's long name ends in " at <bus path>, <speed> speed"; beside a port's
        // name, any other hint is the client's own; a client run together with its port
        // is the port's name when the unit's name starts it.
        if (const std::size_t at = hint.rfind(" at "); at != std::string::npos && at > 0)
            client = hint.substr(0, at);
        else if (!port.empty())
            client = hint;
        else
            port = hint;
    }
    if (client.empty() && !port.empty()) {
        client = UnitOfKernelPortName(port);
        if (client.empty()) {
            client = port;
            parsed.unitGuessed = true;
        }
    }
    if (client.empty())
        return std::nullopt;

    if (const int seqPort = ToInt(reading.Get(Field::SeqPort)); seqPort >= 0)
        parsed.number = seqPort + 1;
    if (const int number = ToInt(reading.Get(Field::Number)); number > 0)
        parsed.number = number;
    if (port.empty()) {
        port = !pretty.empty() && !clientSpelled && pretty != client ? pretty
               : parsed.number > 0 && bridge.kernelPortNames       ? KernelPortName(client, parsed.number)
                                                                   : client;
    }
    parsed.namedByNumber = bridge.portsByNumber && parsed.number > 0 && !portSpelled;

    BridgedPort& out = parsed.port;
    out.bridge = bridge.id;
    out.model = client;
    out.deviceName = client;
    out.endpointName = port;
    out.clientId = ToInt(reading.Get(Field::ClientId));
    if (out.clientId >= 0) {
        out.unitKey = facts.client + ":client " + std::to_string(out.clientId);
    } else if (const int card = ToInt(reading.Get(Field::Card)); card >= 0) {
        out.unitKey = facts.client + ":card " + std::to_string(card);
    } else {
        out.unitKey = facts.client + ":unit ";  // BridgedUnits adds the run and the name
        parsed.byName = true;
    }
    return parsed;
}

} // namespace

std::string KernelPortName(const std::string& unit, int number)
{
    return unit + " MIDI " + std::to_string(number);
}

std::string UnitOfKernelPortName(const std::string& port)
{
    static const std::regex kernel(R"(^(.+) MIDI [0-9]+$)");
    std::smatch match;
    return std::regex_match(port, match, kernel) ? match[1].str() : std::string();
}

std::optional<PortReading> Read(const PortFacts& facts)
{
    const auto& bridges = Bridges();
    const auto& patterns = Patterns();
    for (std::size_t b = 0; b < bridges.size(); ++b)
        if (auto parsed = ReadWith(bridges[b], patterns[b], facts))
            return parsed;
    return std::nullopt;
}

std::vector<std::optional<BridgedPort>> Parse(const std::vector<PortFacts>& ports)
{
    return BridgedUnits().Parse(ports);
}

} // namespace Platform::JackBridges
