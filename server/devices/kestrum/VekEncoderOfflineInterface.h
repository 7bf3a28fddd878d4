#pragma once
// The offline pages of a Kestrum keyboard's encoder port, shown while its encoders are
// in MIDI/Ableton mode: the help text names the buttons that bring them back, after the
// clients that run.
//
// Thread contract: server thread only.
#include "server/devices/kestrum/VekOfflineInterface.h"

class Vek25EncoderOfflineInterface : public VekOfflineInterface {
public:
    static constexpr const char* NOTICE = "Encoders are in MIDI/Ableton mode...";

    explicit Vek25EncoderOfflineInterface(QuorvelDevice& device) : Vek25EncoderOfflineInterface(device, 25) {}

    std::string HelpText() const override;

protected:
    Vek25EncoderOfflineInterface(QuorvelDevice& device, int keys)
        : VekOfflineInterface(device, keys, NOTICE, VekEncoderSection)
    {
    }
};

class Vek49EncoderOfflineInterface : public Vek25EncoderOfflineInterface {
public:
    explicit Vek49EncoderOfflineInterface(QuorvelDevice& device) : Vek25EncoderOfflineInterface(device, 49) {}
};

class Vek61EncoderOfflineInterface : public Vek25EncoderOfflineInterface {
public:
    explicit Vek61EncoderOfflineInterface(QuorvelDevice& device) : Vek25EncoderOfflineInterface(device, 61) {}
};
