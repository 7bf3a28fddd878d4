// au-host: registers the components of the Components folders, then either lists them
// or opens the one with the given codes, initialises it and prints its parameters.
//   au-host                      lists the components
//   au-host TYPE SUBTYPE MFR     opens one (four-character codes)
#include "AudioUnitHost.h"

#include <cstdio>
#include <cstring>

namespace {

FourCharCode Code(const char* text)
{
    char c[5] = "    ";
    std::memcpy(c, text, std::min<std::size_t>(4, std::strlen(text)));
    return AUCode(c);
}

std::string Text(FourCharCode code)
{
    return {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
}

} // namespace

int main(int argc, char** argv)
{
    RegisterComponentsInFolders();
    if (argc != 4) {
        for (Component c = FindNextComponent(nullptr, nullptr); c != nullptr; c = FindNextComponent(c, nullptr)) {
            ComponentDescription d{};
            std::uint8_t name[256] = {};
            GetComponentInfo(c, &d, name, sizeof name);
            std::printf("%s %s %s %.*s\n", Text(d.componentType).c_str(), Text(d.componentSubType).c_str(),
                        Text(d.componentManufacturer).c_str(), int(strnlen((char*)name + 1, name[0])),
                        (char*)name + 1);
        }
        return 0;
    }
    AudioUnitHosting::AudioUnitHost host;
    if (!host.Open(Code(argv[1]), Code(argv[2]), Code(argv[3]))) {
        std::fprintf(stderr, "au-host: no component %s %s %s\n", argv[1], argv[2], argv[3]);
        return 1;
    }
    const OSStatus result = host.Initialize();
    std::printf("Initialize: %d\n", int(result));
    std::uint32_t size = 0;
    AudioUnitGetPropertyInfo(host.Unit(), kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, &size, nullptr);
    std::vector<std::uint32_t> ids(size / 4);
    AudioUnitGetProperty(host.Unit(), kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, ids.data(), &size);
    for (std::uint32_t id : ids) {
        AudioUnitParameterInfo info{};
        AudioUnitGetProperty(host.Unit(), kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, id, &info, nullptr);
        std::printf("%u %s %g..%g = %g\n", id, info.name, info.minValue, info.maxValue, host.GetParameter(id));
    }
    host.Idle();
    return result == noErr ? 0 : 1;
}
