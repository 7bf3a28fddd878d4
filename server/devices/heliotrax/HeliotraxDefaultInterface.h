#pragma once
// The home screen of the Heliotrax: the application's about texts centred on the
// display; a synth-only button shows its message.
//
// Thread contract: server thread only.
#include "server/interfaces/DefaultInterface.h"

class HeliotraxQuorvelDevice;

class HeliotraxDefaultInterface : public DefaultInterface {
public:
    explicit HeliotraxDefaultInterface(HeliotraxQuorvelDevice& device);

    void Activate() override;
    void Refresh() override;
    void ProcessEventOnline(const QuorvelEvent& event) override;

private:
    HeliotraxQuorvelDevice& synth;
};
