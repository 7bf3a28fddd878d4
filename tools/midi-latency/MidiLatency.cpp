// How long MIDI takes through the MIDI layer on JACK, both ways:
//   in:  a byte written by another JACK client -> the event popped from the input's queue
//   out: MIDI::Output::Write -> the byte arriving at another JACK client
// Starts a private JACK server with the dummy driver (or uses the one named with
// --server) and reports the median and the 99th percentile over the messages.
//
//   midi-latency [--messages N] [--period FRAMES] [--server NAME]
#include "midi/MIDI.h"
#include "midi/MIDIInput.h"
#include "midi/MIDIOutput.h"
#include "testing/JackPeer.h"
#include "testing/JackServer.h"
#include "testing/RunLoopUntil.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    int messages = 2000;
    int period = 128;
    std::string server;
};

bool Parse(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            return false;
        if (arg == "--messages")
            options.messages = std::max(10, std::atoi(argv[++i]));
        else if (arg == "--period")
            options.period = std::max(16, std::atoi(argv[++i]));
        else if (arg == "--server")
            options.server = argv[++i];
        else
            return false;
    }
    return true;
}

int IndexOf(bool input, const std::string& alias)
{
    const int n = input ? MIDI::GetNumInputs() : MIDI::GetNumOutputs();
    for (int i = 0; i < n; ++i)
        if ((input ? MIDI::GetInputAlias(i, true) : MIDI::GetOutputAlias(i, true)) == alias)
            return i;
    return -1;
}

void Report(const char* what, std::vector<double> ms)
{
    if (ms.empty()) {
        std::printf("%s: no messages arrived\n", what);
        return;
    }
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    const double p99 = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    std::printf("%s: median %.3f ms, 99th percentile %.3f ms, max %.3f ms over %zu messages\n", what, median, p99,
                ms.back(), ms.size());
}

// Messages leave at random moments of the cycle, so that the figures cover all of it.
void Jitter(std::mt19937& random)
{
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(200, 3000)(random)));
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!Parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: midi-latency [--messages N] [--period FRAMES] [--server NAME]\n");
        return 2;
    }
    std::unique_ptr<Testing::JackServer> server;
    if (options.server.empty()) {
        server = std::make_unique<Testing::JackServer>(options.period);
        if (!server->Running())
            return 1;
        std::printf("private JACK server %s: dummy driver, 48000 Hz, %d frames a cycle (%.2f ms)\n",
                    server->Name().c_str(), options.period, options.period * 1000.0 / 48000);
    } else {
        setenv("JACK_DEFAULT_SERVER", options.server.c_str(), 1);
    }

    Testing::JackPeer peer("Latency Peer");
    if (!peer.Valid() || !peer.AddOutput("out") || !peer.AddInput("in")) {
        std::fprintf(stderr, "midi-latency: cannot make the peer client\n");
        return 1;
    }
    if (!MIDI::Open("QuorvelServer", nullptr)) {
        std::fprintf(stderr, "midi-latency: no JACK server\n");
        return 1;
    }
    Testing::RunLoopUntil([] { return IndexOf(true, "Latency Peer: out") >= 0 && IndexOf(false, "Latency Peer: in") >= 0; });
    const int inIndex = IndexOf(true, "Latency Peer: out"), outIndex = IndexOf(false, "Latency Peer: in");
    if (inIndex < 0 || outIndex < 0) {
        std::fprintf(stderr, "midi-latency: the peer's ports were not listed\n");
        return 1;
    }
    auto in = RefPtr<MIDI::Input>::Adopt(MIDI::OpenInput(inIndex));
    auto out = RefPtr<MIDI::Output>::Adopt(MIDI::OpenOutput(outIndex));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // connections take effect

    std::mt19937 random(42);
    std::vector<double> inbound, outbound;
    for (int i = 0; i < options.messages; ++i) {
        Jitter(random);
        const std::uint64_t sent = MIDI::GetTimestamp();
        peer.Write("out", {0x90, std::uint8_t(i & 0x7F), 0x40});
        const auto giveUp = Clock::now() + std::chrono::seconds(1);
        while (!in->Poll() && Clock::now() < giveUp) {
        }
        if (in->Poll()) {
            in->Pop();
            inbound.push_back((MIDI::GetTimestamp() - sent) / 1e6);
        }
    }
    for (int i = 0; i < options.messages; ++i) {
        Jitter(random);
        const std::uint64_t sent = MIDI::GetTimestamp();
        out->Write(MIDI::Event{0x80, i & 0x7F, 0, 0});
        const auto received = peer.Received(std::size_t(i) + 1, 1000);
        if (received.size() > std::size_t(i))
            outbound.push_back((double(received[i].arrivalNanos) - double(sent)) / 1e6);
    }
    Report("in  (JACK client writes -> Pop)", inbound);
    Report("out (Write -> JACK client reads)", outbound);
    in = {};
    out = {};
    MIDI::Close(nullptr);
    return inbound.size() == std::size_t(options.messages) && outbound.size() == std::size_t(options.messages) ? 0 : 1;
}
