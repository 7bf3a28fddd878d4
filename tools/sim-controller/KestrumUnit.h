#pragma once
// What a Kestrum keyboard (25, 49 or 61 keys) does on its MIDI ports, without the ports.
// Running its firmware it shows three port pairs: the fader port (controllers of
// channel 1), the encoder port (channel 2) and the control port that answers the version
// query and takes the message that restarts the keyboard in its bootloader. In its
// bootloader it shows the one port "Kestrum Boot", answers the version query there and
// takes the OS image; half a second after the image's last message it restarts with the
// image's version. It keeps and prints the displays, rings, LEDs, modes and client flags
// the server sends, and turns a person's moves into the keyboard's messages.
//
// Thread contract: one thread.
#include "Unit.h"

#include <functional>
#include <iosfwd>
#include <string>

namespace Sim {

class KestrumUnit : public Unit {
public:
    static constexpr int FADER_PORT = 1;
    static constexpr int ENCODER_PORT = 2;
    static constexpr int CONTROL_PORT = 3;
    static constexpr int BOOT_PORT = 1;

    struct Settings {
        int keys = 49;
        int version = 1000;      // the five digits of the version reply
        bool bootloader = false;  // starts in its bootloader
    };

    KestrumUnit(Settings settings, std::function<void(const std::string&)> sink);

    Face GetFace() const override;
    int Generation() const override { return generation; }
    std::vector<Outgoing> Receive(int port, const Bytes& bytes) override;
    bool Command(const std::string& line, std::vector<Outgoing>& out) override;
    int DueInMs(std::uint64_t nowNanos) const override;
    std::vector<Outgoing> Act(std::uint64_t nowNanos) override;

    bool InBootloader() const { return bootloader; }
    int Version() const { return settings.version; }
    // The text of a display (0 and 1 on the fader port, 2 on the encoder port).
    std::string Display(int display) const { return displays[display]; }
    static const char* Help();

private:
    void ReceiveSysex(int port, const Bytes& bytes, std::vector<Outgoing>& out);
    void ReceiveControl(int port, const Bytes& bytes);
    void Restart(bool intoBootloader);
    Bytes VersionReply() const;
    bool Move(const std::string& command, std::istream& args, std::vector<Outgoing>& out);

    Settings settings;
    std::function<void(const std::string&)> sink;
    bool bootloader;
    int generation = 0;
    std::string displays[3];
    // The image being taken in the bootloader.
    int imageMessages = 0;
    int imageVersion = -1;
    std::uint64_t lastImageNanos = 0;
};

} // namespace Sim
