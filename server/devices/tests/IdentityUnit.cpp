// A controller on JACK for the device tests: a JACK client with one MIDI port each way,
// both shown as "Port", that answers the MIDI Identity Request with its version and
// variant. It runs until it is stopped or its parent goes away.
//
//   identity_unit <client name> <model> <version text> <variant>
#include "platform/midi/JackBackend.h"
#include "testing/JackPeer.h"

#include <sys/prctl.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

volatile std::sig_atomic_t g_Stop = 0;

void Stop(int)
{
    g_Stop = 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: identity_unit <client name> <model> <version text> <variant>\n");
        return 2;
    }
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    std::signal(SIGTERM, Stop);
    std::signal(SIGINT, Stop);

    Testing::JackPeer unit(argv[1]);
    if (!unit.Valid() || !unit.AddOutput("capture") || !unit.AddInput("playback") ||
        !unit.SetPortProperty("capture", Platform::JackBackend::kPrettyNameKey, "Port") ||
        !unit.SetPortProperty("playback", Platform::JackBackend::kPrettyNameKey, "Port") ||
        !unit.SetClientProperty(Platform::JackBackend::kModelKey, argv[2]))
        return 1;

    const std::vector<std::uint8_t> request{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
    std::vector<std::uint8_t> reply{0xF0, 0x7E, 0x00, 0x06, 0x02, 0x00, 0x61, 0x51, 0x01,
                                    0x00, 0x02, 0x00, 0,    0,    0,    0,    0,    0xF7};
    const std::string version = argv[3];
    for (std::size_t i = 0; i < 4 && i < version.size(); ++i)
        reply[12 + i] = std::uint8_t(version[i]);
    reply[16] = std::uint8_t(std::atoi(argv[4]));

    std::printf("ready\n");
    std::fflush(stdout);
    std::size_t handled = 0;
    while (!g_Stop) {
        const std::vector<Testing::JackPeer::Message> received = unit.Received(handled + 1, 20);
        for (; handled < received.size(); ++handled)
            if (received[handled].bytes == request)
                unit.Write("capture", reply);
    }
    return 0;
}
