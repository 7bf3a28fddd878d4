#include "server/devices/kestrum/VekFaderOfflineInterface.h"

#include "server/app/QuorvelAppImpl.h"

#include <algorithm>

std::string Vek25FaderOfflineInterface::HelpText() const
{
    const std::vector<ClientInfo> clients = QuorvelAppImpl::Get()->GetAllActiveClients();
    const bool mixer = std::any_of(clients.begin(), clients.end(),
                                   [](const ClientInfo& client) { return ContainsNoCase(client.typeName, "mixer"); });
    const std::string message = mixer
                                    ? std::string(14, ' ') + "To use them with Quorvel, press the Mixer button\n"
                                    : std::string(13, ' ') + "No Software connected! Please run Software Setup...\n";
    return std::string(14, '\n') + std::string(18, ' ') + "The Kestrum Faders are in MIDI/Ableton Mode...\n\n" +
           message + "\n";
}
