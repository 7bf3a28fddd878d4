// The wrapper executable's entry points. Hosts on Linux look for "VSTPluginMain", older
// ones for "main"; both give the same.
#include "vst/VSTQuorvelClient.h"

#define VST_EXPORT extern "C" __attribute__((visibility("default")))

VST_EXPORT Vst2::AEffect* VSTPluginMain(Vst2::HostCallback host)
{
    return VSTQuorvelClient::Main(host);
}

VST_EXPORT Vst2::AEffect* OlderEntry(Vst2::HostCallback host) __asm__("main");
VST_EXPORT Vst2::AEffect* OlderEntry(Vst2::HostCallback host)
{
    return VSTQuorvelClient::Main(host);
}
