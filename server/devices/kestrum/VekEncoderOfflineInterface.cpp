#include "server/devices/kestrum/VekEncoderOfflineInterface.h"

#include "server/app/QuorvelAppImpl.h"

std::string Vek25EncoderOfflineInterface::HelpText() const
{
    bool plugin = false;
    bool mixer = false;
    for (const ClientInfo& client : QuorvelAppImpl::Get()->GetAllActiveClients()) {
        if (ContainsNoCase(client.typeName, "fx") || ContainsNoCase(client.typeName, "inst"))
            plugin = true;
        else if (ContainsNoCase(client.typeName, "mixer"))
            mixer = true;
    }
    std::string message;
    if (plugin)
        message = std::string(13, ' ') + "To use them with Quorvel, press the Plugin button\n";
    else if (mixer)
        message = "To use them with Quorvel, press the Plugin and MIDI buttons together\n";
    else
        message = std::string(13, ' ') + "No Software connected! Make sure that your plug-ins are enabled\n";
    return std::string(14, '\n') + std::string(14, ' ') + "The Kestrum Encoders are in MIDI/Ableton Mode...\n\n" +
           message + "\n";
}
