#pragma once
// USB units played to this process's own, unchanged libusb by umockdev. The test program
// runs with umockdev's preload library (quorvel_add_test ... UMOCKDEV); a UmockdevUsb is
// then a bus of the test's own on which units appear (a hot-plug event), answer what
// libusb asks of a real unit's usbfs node (drivers, claims, configurations, bulk and
// interrupt transfers, discards, stalls, resets) and are unplugged: what they have
// pending ends as the kernel ends it, then they leave (a hot-plug event).
//
// Thread contract: any operation from any thread. The unit's answers are given on
// umockdev's thread; a read that finds nothing to reap is held there a few milliseconds
// (the node is a plain file, which poll(2) always finds ready: libusb's event loop would
// otherwise spin on it).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Testing {

class UmockdevUsb {
public:
    using Bytes = std::vector<std::uint8_t>;

    struct Endpoint {
        std::uint8_t address = 0;  // bit 7 set: in
        bool interrupt = false;    // else bulk
        std::uint16_t maxPacket = 64;
    };
    struct Interface {
        std::vector<Endpoint> endpoints;
        std::uint8_t interfaceClass = 0xFF;  // vendor-specific
        std::string driver;                  // the kernel driver serving it ("snd-usb-audio"); "" none
    };
    struct Unit {
        std::uint16_t vendor = 0;
        std::uint16_t product = 0;
        std::vector<Interface> interfaces;
        std::vector<int> configurationPower{50};  // MaxPower (2 mA) of configurations 1, 2, ...
        std::uint8_t configuration = 1;           // the one the kernel set
        int port = 1;                             // its socket on bus 1: the unit is "1-<port>"
        bool heldByAnotherProgram = false;        // its interfaces are claimed through usbfs
    };

    // The maker's units as they present themselves on one vendor-specific interface: the
    // Solvane sends its controller stream on an interrupt in endpoint (its first: pipe 1)
    // and takes its LED values on an interrupt out endpoint (pipe 2); the Heliotrax's
    // MIDI byte streams go over bulk endpoints the other way round (out first: pipe 1).
    static Unit Solvane(int port = 1);
    static Unit Heliotrax(int port = 1);

    // A test bed of its own; throws when the program runs without umockdev's preload.
    UmockdevUsb();
    // Unplugs every unit still in.
    ~UmockdevUsb();
    UmockdevUsb(const UmockdevUsb&) = delete;
    UmockdevUsb& operator=(const UmockdevUsb&) = delete;

    // Plugs a unit in; units are numbered from 0 in the order plugged.
    int Plug(const Unit& unit);
    // Unplugs it: its pending transfers end as the kernel ends them, then it leaves.
    void Unplug(int unit);
    // One transfer from the unit on an in endpoint: it ends the pending read, or the next.
    void Send(int unit, std::uint8_t endpoint, const Bytes& bytes);
    // The next read of the in endpoint ends with a stall.
    void Stall(int unit, std::uint8_t endpoint);
    // What the host wrote to an out endpoint, one entry per transfer.
    std::vector<Bytes> Received(int unit, std::uint8_t endpoint) const;
    // Waits (real time, at most 5 s) until that many reads are pending on the endpoint.
    bool WaitForReads(int unit, std::uint8_t endpoint, int count = 1) const;
    // How often the host made that usbfs request (USBDEVFS_...) of the unit; for
    // USBDEVFS_IOCTL, of the driver request inside (USBDEVFS_DISCONNECT, ...).
    int Requests(int unit, unsigned long request) const;
    bool IsClaimed(int unit, int interfaceNumber) const;
    std::uint8_t Configuration(int unit) const;
    // The node as libusb opens it: "/dev/bus/usb/001/002".
    std::string Node(int unit) const;

    // While it lives, the calling thread opens the unit's node as a user without the
    // right to (the node's mode cleared; a root thread's file access made a plain user's).
    class NoRights {
    public:
        NoRights(UmockdevUsb& usb, int unit);
        ~NoRights();
        NoRights(const NoRights&) = delete;
        NoRights& operator=(const NoRights&) = delete;

    private:
        std::string m_Path;
        std::string m_Socket;
        bool m_Root;
    };

    struct State;

private:
    std::shared_ptr<State> m_State;
};

} // namespace Testing
