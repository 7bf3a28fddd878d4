// rtas-host BUNDLE: loads an RTAS plug-in bundle, makes one process instance of its first
// type, prints its controls, runs its timers for a second and frees it.
#include "RtasHost.h"
#include "platform/hosts/audiounit/AudioUnitInterface.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: rtas-host BUNDLE\n");
        return 2;
    }
    RtasHost host;
    const Rtas::Result loaded = host.Load(argv[1]);
    std::printf("NewMachOPlugIn: %d\n", loaded);
    if (loaded != 0)
        return 1;
    std::uint32_t entry[3] = {0, 0, 0};
    if (const auto typeEntry = host.Get<Rtas::TypeEntryProc>(Rtas::kGetTypeEntry))
        typeEntry(1, entry);
    Rtas::Key2 key2 = 0;
    const auto instantiate = host.Get<Rtas::InstantiateProc>(Rtas::kInstantiateProcess);
    if (instantiate == nullptr || instantiate(entry[2], &key2) != 0)
        return 1;
    const auto count = host.Get<Rtas::KeysProc>(Rtas::kGetNumControls);
    const auto name = host.Get<Rtas::GetControlNameProc>(Rtas::kGetControlName);
    for (int i = 1; count != nullptr && i <= count(entry[2], key2); ++i) {
        char text[33] = {};
        if (name != nullptr)
            name(entry[2], key2, i, text, 32, 0);
        std::printf("control %d: %s\n", i, text);
    }
    RunCurrentEventLoop(1.0);
    if (const auto free = host.Get<Rtas::KeysProc>(Rtas::kFreeProcess))
        free(entry[2], key2);
    return 0;
}
