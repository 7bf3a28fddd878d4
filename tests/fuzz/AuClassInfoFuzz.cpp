// The Audio Unit wrapper's class info as a host restores it from a project: the host
// reads its saved dictionary (the test host's project text) and sets it on the wrapper,
// which takes the instance's name and GUID out of it and hands the rest to the target;
// then the host saves it again. The wrapper's code in this program is registered as a
// component wrapping the test unit, laid out in the Components folder of a private home.
#include "AudioUnitHost.h"
#include "AudioUnits/AUQuorvelClient.h"
#include "FuzzSupport.h"
#include "common/Folders.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

using namespace AudioUnitHosting;

namespace {

constexpr FourCharCode kFx = AUCode("aufx");
constexpr FourCharCode kWrapper = AUCode("QC01");
constexpr FourCharCode kQuorvel = AUCode("Qrvl");

AudioUnitHost* g_Host = nullptr;

ComponentResult WrapperEntry(ComponentParameters* params, void* storage)
{
    return ComponentEntryPoint<AUQuorvelClient>(params, storage);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::UsePrivateHomeAndRoot();
    WriteComponentBundle(MakeUserAUDirectory(), "AuTestUnit", AU_TEST_UNIT,
                         {{{kFx, AUCode("dely"), AUCode("Acme"), 0, 0}, "Acme: Delay", "AuTestUnitEntry"}});
    if (RegisterComponentsInFolders() != 1)
        std::abort();
    // The wrapper's name carries the target's codes after a NUL, as the manager writes it.
    const std::string name = std::string("Acme: Delay (Quorvel)\0Acmedely", 30);
    std::uint8_t pascal[64] = {std::uint8_t(name.size())};
    name.copy(reinterpret_cast<char*>(pascal + 1), name.size());
    const ComponentDescription own{kFx, kWrapper, kQuorvel, 0, 0};
    RegisterComponent(&own, pascal, &WrapperEntry);
    g_Host = new AudioUnitHost;  // for the whole run
    if (!g_Host->Open(kFx, kWrapper, kQuorvel) || g_Host->Initialize() != noErr)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::istringstream project(std::string(reinterpret_cast<const char*>(data), size));
    g_Host->RestoreClassInfo(ReadClassInfo(project));
    AUClassInfo saved;
    if (g_Host->SaveClassInfo(saved) != noErr)
        __builtin_trap();
    return 0;
}
