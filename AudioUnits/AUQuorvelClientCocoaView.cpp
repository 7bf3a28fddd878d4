/*
 * Gives the host the target's own editor in place of one for the wrapper. The factory asks the
 * wrapper unit for its target through the private scope, loads the target's view factory once and
 * keeps it for later calls. Focus and name events from the view come back with the wrapper unit
 * and are passed to its client's connection.
 */
#include "AUQuorvelClientCocoaView.h"
#include "AUQuorvelClient.h"
#include "SDK/include/Connection.h"
#include "Snaptile/interface/ViewWrapper.h"
#include "platform/core/Bundle.h"
#include "midi/Process.h"
#include "platform/ui/UiView.h"

namespace {

// Stays null when the unit does not answer the private property.
Quorvel::Client* ClientOf(void* unit)
{
    Quorvel::Client* client = nullptr;
    AudioUnitGetProperty(static_cast<AudioUnit>(unit), AUQuorvelClient::kPropertyClient, AUQuorvelClient::kScope, 0,
                         &client, nullptr);
    return client;
}

} // namespace

AUQuorvelClientCocoaView::AUQuorvelClientCocoaView() = default;
// Members are destroyed in reverse order, so the target's factory goes before its bundle.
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
    // The client is looked up afresh for each event, so no pointer to it is kept here.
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
    const std::string bundle = Process::GetBundleName();
    return bundle.empty() ? bundle : "file://" + bundle;
}
