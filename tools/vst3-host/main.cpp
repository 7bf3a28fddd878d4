// vst3-host <bundle.vst3> [class-name] [id=value ...]: lists the module's classes; with a
// class name opens an instance of it, sets the given parameters, prints every parameter
// and the two states' sizes, opens its editor on a headless window, runs the host's run
// loop for a second and prints what the plug-in sent the host.
#include "Vst3Host.h"
#include "platform/core/RunLoop.h"
#include "platform/hosts/vst3/Utf16.h"
#include "platform/ui/NativeWindow.h"
#include "platform/ui/UiView.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace Vst3Hosting;

namespace {

void PrintParameters(Vst::IEditController& controller)
{
    for (int32 i = 0; i < controller.getParameterCount(); ++i) {
        Vst::ParameterInfo info{};
        if (controller.getParameterInfo(i, info) != kResultOk)
            continue;
        Vst::String128 text{};
        controller.getParamStringByValue(info.id, controller.getParamNormalized(info.id), text);
        std::printf("  %u \"%s\" flags %d = %s\n", unsigned(info.id), Utf16ToAscii(info.title, 128).c_str(),
                    int(info.flags), Utf16ToAscii(text, 128).c_str());
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: vst3-host <bundle.vst3> [class-name] [id=value ...]\n");
        return 2;
    }
    Vst3Host host;
    host.Context().SetAutomatic(true);
    if (!host.Load(argv[1])) {
        std::fprintf(stderr, "%s\n", host.Error().c_str());
        return 1;
    }
    host.SetHostContext();
    std::string wanted = argc > 2 ? argv[2] : "";
    std::string cid;
    for (const ClassEntry& entry : host.Classes()) {
        std::printf("%s [%s] %s\n", entry.name.c_str(), entry.category.c_str(), entry.subCategories.c_str());
        if (entry.name == wanted)
            cid = entry.cid;
    }
    if (wanted.empty())
        return 0;
    if (cid.empty()) {
        std::fprintf(stderr, "no class %s\n", wanted.c_str());
        return 1;
    }
    Vst3Instance instance(host);
    if (!instance.Open(cid) || instance.Controller() == nullptr) {
        std::fprintf(stderr, "cannot open %s with a controller\n", wanted.c_str());
        return 1;
    }
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto equals = arg.find('=');
        if (equals == std::string::npos)
            continue;
        const auto id = Vst::ParamID(std::strtoul(arg.substr(0, equals).c_str(), nullptr, 10));
        const double value = std::strtod(arg.substr(equals + 1).c_str(), nullptr);
        instance.Controller()->setParamNormalized(id, value);
    }
    PrintParameters(*instance.Controller());
    std::printf("processor state %zu bytes, controller state %zu bytes\n", instance.SaveProcessor().size(),
                instance.SaveController().size());

    Platform::NativeWindow window({0, 0, 400, 300});
    auto content = std::make_unique<Platform::UiView>();
    content->SetWindow(&window);
    window.Show();
    if (instance.OpenView(content.get(), kPlatformTypeNSView) == nullptr)
        std::printf("no editor\n");
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < end)
        Platform::RunLoop::Current().RunOnce(10);
    instance.CloseView();
    content->SetWindow(nullptr);
    for (const std::string& call : host.Handler().Calls())
        std::printf("host: %s\n", call.c_str());
    return 0;
}
