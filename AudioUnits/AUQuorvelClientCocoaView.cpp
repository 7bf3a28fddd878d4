#include "AUQuorvelClientCocoaView.h"
#include "AUQuorvelClient.h"
#include "SDK/include/Connection.h"
#include "Snaptile/interface/ViewWrapper.h"
#include "platform/core/Bundle.h"
#include "platform/ui/UiView.h"

#include <dlfcn.h>

#include <filesystem>

namespace {

Quorvel::Client* ClientOf(void* unit)
{
    Quorvel::Client* client = nullptr;
    AudioUnitGetProperty(static_cast<AudioUnit>(unit), AUQuorvelClient::kPropertyClient, AUQuorvelClient::kScope, 0,
                         &client, nullptr);
    return client;
}

} // namespace

AUQuorvelClientCocoaView::AUQuorvelClientCocoaView() = default;
AUQuorvelClientCocoaView::~AUQuorvelClientCocoaView() = default;

std::unique_ptr<Platform::UiView> AUQuorvelClientCocoaView::uiViewForAudioUnit(AudioUnit unit, float width,
                                                                               float height)
{
    AudioUnit target = nullptr;
    AudioUnitGetProperty(unit, AUQuorvelClient::kPropertyTarget, AUQuorvelClient::kScope, 0, &target, nullptr);
    if (!targetInstance) {
        AudioUnitCocoaViewInfo info;
        if (AudioUnitGetProperty(target, kAudioUnitProperty_CocoaUI, kAudioUnitScope_Global, 0, &info, nullptr) !=
            noErr)
            return nullptr;
        targetInstance = AUCocoaViewFactoryLoad(info, m_TargetBundle);
        if (!targetInstance)
            return nullptr;
    }
    auto view = targetInstance->uiViewForAudioUnit(target, width, height);
    if (view)
        ViewWrapper::Attach(ViewWrapper::kNSView, view.get(), &OnViewEvent, unit);
    return view;
}

void AUQuorvelClientCocoaView::OnViewEvent(void* userData, unsigned int event, void* data)
{
    if (event != ViewWrapper::kInstanceName && event != ViewWrapper::kAutoFocus)
        return;
    Quorvel::Client* client = ClientOf(userData);
    if (client == nullptr || client->GetConnection() == nullptr)
        return;
    if (event == ViewWrapper::kInstanceName) {
        client->SaveInstanceName(static_cast<const char*>(data));
        client->GetConnection()->InstanceNameChanged();
    } else {
        client->GetConnection()->SetAutoFocus();
    }
}

std::string OwnBundleURL()
{
    // The wrapper's code lies in "<bundle>/Contents/MacOS/<name>".
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&OwnBundleURL), &info) == 0 || info.dli_fname == nullptr)
        return {};
    const std::filesystem::path code = std::filesystem::absolute(info.dli_fname);
    return "file://" + code.parent_path().parent_path().parent_path().string();
}
