/*
 * Plays USB units inside a umockdev testbed, so that a program using usbdevfs finds them in sysfs
 * and gets answers to its ioctls. Each ioctl enters through OnIoctl, which takes the state's lock,
 * lets the unit decide, and runs the collected answers only after the lock is released. A
 * submitted URB is either ended at once or kept flying until Send, Stall, a discard or Unplug ends
 * it; ended URBs wait in their client's queue for a reap. A reap that finds nothing is held
 * briefly, and a clock thread ends it when its time is up.
 */
#include "testing/UmockdevUsb.h"

#include <umockdev.h>

#include <linux/usbdevice_fs.h>
#include <sys/fsuid.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace Testing {
namespace {

using Bytes = UmockdevUsb::Bytes;
using Clock = std::chrono::steady_clock;

constexpr std::uint16_t kBus = 1;
constexpr std::uint16_t kMaker = 0x3C1A;  // the maker's USB vendor id
// A reap that finds no ended URB waits this long for one before it fails with EAGAIN, or with
// ENODEV once the unit is gone.
constexpr auto kReapHold = std::chrono::milliseconds(5);

// A URB the host submitted, and how it ends.
struct Urb {
    UMockdevIoctlData* data = nullptr;    // the host's URB; one reference of ours
    UMockdevIoctlData* buffer = nullptr;  // its buffer, a child of data
    std::uint8_t endpoint = 0;
    int status = 0;
    int length = 0;
    Bytes bytes;  // what an in transfer brings
};

// One open of the unit's node.
struct Client {
    // Holds in transfers only, in the order submitted: Submit ends an out transfer at once.
    std::deque<Urb> flying;  // submitted, not ended
    std::deque<Urb> ended;   // ready to reap
    // Null when no reap waits; set and cleared together with heldSlot, the place where the reaped
    // URB's pointer goes.
    UMockdevIoctlClient* held = nullptr;  // a reap waiting for an end; one reference of ours
    UMockdevIoctlData* heldSlot = nullptr;
    Clock::time_point until;
};

// An answer to give once the lock is let go: completing may run umockdev's own code.
using Answers = std::vector<std::function<void()>>;

// Only queues the completion. The caller runs the queue after unlocking, in the order queued, so
// whatever must follow the completion, such as dropping a reference to the client, is pushed after
// it.
void Answer(Answers& answers, UMockdevIoctlClient* client, long result, int error = 0)
{
    answers.push_back([client, result, error] { umockdev_ioctl_client_complete(client, result, error); });
}

void Write(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
}

std::string Hex(const Bytes& bytes)
{
    std::string hex;
    char pair[3];
    for (std::uint8_t b : bytes) {
        std::snprintf(pair, sizeof pair, "%02x", b);
        hex += pair;
    }
    return hex;
}

// Low byte first, as USB descriptors have it: 0x3C1A becomes 1A 3C.
void Put16(Bytes& bytes, unsigned value)
{
    bytes.push_back(std::uint8_t(value & 0xFF));
    bytes.push_back(std::uint8_t(value >> 8));
}

// The device descriptor followed by every configuration, as sysfs gives them.
Bytes Descriptors(const UmockdevUsb::Unit& unit)
{
    // The 18 bytes of the device descriptor: these 8, then 6 for vendor, product and device
    // release, then 3 empty string indexes and the number of configurations.
    Bytes bytes{18, 1, 0x00, 0x02, 0, 0, 0, 64};
    Put16(bytes, unit.vendor);
    Put16(bytes, unit.product);
    Put16(bytes, 0x0100);
    bytes.insert(bytes.end(), {0, 0, 0, std::uint8_t(unit.configurationPower.size())});
    for (std::size_t c = 0; c < unit.configurationPower.size(); ++c) {
        // The interfaces are built first because the configuration's header carries the total
        // length. One interface with two endpoints gives 9 + 2 * 7 = 23 bytes here and a total of
        // 32. Every configuration lists the same interfaces; only its value and its power differ.
        Bytes body;
        for (std::size_t i = 0; i < unit.interfaces.size(); ++i) {
            const UmockdevUsb::Interface& interface = unit.interfaces[i];
            body.insert(body.end(), {9, 4, std::uint8_t(i), 0, std::uint8_t(interface.endpoints.size()),
                                     interface.interfaceClass, 0, 0, 0});
            for (const UmockdevUsb::Endpoint& endpoint : interface.endpoints) {
                // Transfer type 3 is interrupt, 2 is bulk.
                body.insert(body.end(), {7, 5, endpoint.address, std::uint8_t(endpoint.interrupt ? 3 : 2)});
                Put16(body, endpoint.maxPacket);
                body.push_back(endpoint.interrupt ? 1 : 0);
            }
        }
        bytes.insert(bytes.end(), {9, 2});
        Put16(bytes, unsigned(9 + body.size()));
        // Configuration values count from 1, since 0 stands for an unconfigured device;
        // SETCONFIGURATION below checks against the same numbering.
        bytes.insert(bytes.end(), {std::uint8_t(unit.interfaces.size()), std::uint8_t(c + 1), 0, 0x80,
                                   std::uint8_t(unit.configurationPower[c])});
        bytes.insert(bytes.end(), body.begin(), body.end());
    }
    return bytes;
}

} // namespace

// A unit on the bus and the requests it answers. Under the state's lock unless said.
struct PlayedUnit {
    UmockdevUsb::Unit described;
    // The index in State::units, by which the public methods name the unit.
    int number = 0;
    std::string syspath;  // "/sys/devices/usb1/1-2"
    std::string node;     // "/dev/bus/usb/001/002"
    UMockdevIoctlBase* handler = nullptr;
    UmockdevUsb::State* state = nullptr;
    // Set by Unplug and never cleared: plugging again makes a new unit with a new number and
    // address.
    bool gone = false;
    std::uint8_t configuration = 1;
    std::set<int> claimed;
    // Per in endpoint, what Send left for reads still to come. One entry ends one URB; entries are
    // never joined or split over several.
    std::map<std::uint8_t, std::deque<Bytes>> toSend;
    // A set, so two stalls of an endpoint before its next read end only one read.
    std::set<std::uint8_t> stalls;
    std::map<std::uint8_t, std::vector<Bytes>> received;
    // Counts by request code, including the codes carried inside USBDEVFS_IOCTL.
    std::map<unsigned long, int> requests;
    // Entries stay until the testbed object is destroyed.
    std::map<UMockdevIoctlClient*, Client> clients;  // one reference of ours to each

    // Endpoint addresses are looked up across all interfaces, claimed or not; null means that the
    // unit has no such endpoint.
    const UmockdevUsb::Endpoint* EndpointAt(std::uint8_t address) const
    {
        for (const auto& interface : described.interfaces)
            for (const auto& endpoint : interface.endpoints)
                if (endpoint.address == address)
                    return &endpoint;
        return nullptr;
    }

    // The reference taken on first sight keeps the client's address from being reused while it is
    // a key here. The returned reference stays valid when other clients are added, as std::map
    // does not move its elements.
    Client& ClientOf(UMockdevIoctlClient* client)
    {
        auto it = clients.find(client);
        if (it == clients.end())
            it = clients.emplace(static_cast<UMockdevIoctlClient*>(g_object_ref(client)), Client{}).first;
        return it->second;
    }

    // Hands the first ended URB to the reap, or holds the reap a little, or answers as
    // a unit that is gone does once nothing is left.
    void Reap(Client& client, UMockdevIoctlClient* asker, UMockdevIoctlData* slot, Answers& answers)
    {
        // Ended URBs go first even when the unit is gone, so the host gets back everything that
        // Unplug ended before it sees ENODEV.
        if (!client.ended.empty()) {
            Give(client, asker, slot, answers);
            return;
        }
        // The reap outlives this ioctl call, so the asker and its slot each need a reference;
        // Release drops both. Either End or the clock thread's Tick finishes it.
        client.held = static_cast<UMockdevIoctlClient*>(g_object_ref(asker));
        client.heldSlot = static_cast<UMockdevIoctlData*>(g_object_ref(slot));
        client.until = Clock::now() + kReapHold;
    }

    // Needs at least one ended URB. It fills in the host's own URB and buffer, then stores that
    // URB's pointer in the slot, which is how the host learns which transfer ended.
    void Give(Client& client, UMockdevIoctlClient* asker, UMockdevIoctlData* slot, Answers& answers)
    {
        Urb urb = std::move(client.ended.front());
        client.ended.pop_front();
        umockdev_ioctl_data_update(urb.data, offsetof(usbdevfs_urb, status), reinterpret_cast<guint8*>(&urb.status),
                                   sizeof urb.status);
        umockdev_ioctl_data_update(urb.data, offsetof(usbdevfs_urb, actual_length),
                                   reinterpret_cast<guint8*>(&urb.length), sizeof urb.length);
        // Out transfers and failed reads bring no bytes, so their buffers stay untouched.
        if (urb.buffer && !urb.bytes.empty())
            umockdev_ioctl_data_update(urb.buffer, 0, urb.bytes.data(), gint(urb.bytes.size()));
        umockdev_ioctl_data_set_ptr(slot, 0, urb.data);
        // Drops the reference Submit took; the buffer is a child of data and has none of its own
        // to drop.
        g_object_unref(urb.data);
        Answer(answers, asker, 0);
    }

    // Ends a held reap: with an ended URB, or after its hold (force) with nothing.
    void Release(Client& client, bool force, Answers& answers)
    {
        // Without force, a held reap goes on waiting until there is an ended URB.
        if (!client.held || (client.ended.empty() && !force))
            return;
        UMockdevIoctlClient* asker = client.held;
        UMockdevIoctlData* slot = client.heldSlot;
        // Cleared before answering, so that the same reap cannot be answered a second time.
        client.held = nullptr;
        client.heldSlot = nullptr;
        if (!client.ended.empty())
            Give(client, asker, slot, answers);
        else
            Answer(answers, asker, -1, gone ? ENODEV : EAGAIN);
        // Queued behind the completion, which still uses the asker when it runs.
        answers.push_back([asker, slot] {
            g_object_unref(slot);
            g_object_unref(asker);
        });
    }

    // Every URB that ends singly passes here, so a reap already waiting gets it without waiting
    // for the clock thread.
    void End(Client& client, Urb urb, Answers& answers)
    {
        client.ended.push_back(std::move(urb));
        Release(client, false, answers);
    }

    // An in URB takes what waits for its endpoint, if anything does.
    bool Fill(Urb& urb)
    {
        // A stall goes before waiting bytes and is used up by the one read that reports it; the
        // bytes stay for the read after.
        if (stalls.erase(urb.endpoint)) {
            urb.status = -EPIPE;
            return true;
        }
        auto& waiting = toSend[urb.endpoint];
        if (waiting.empty())
            return false;
        int room = 0;
        if (urb.data)
            room = reinterpret_cast<usbdevfs_urb*>(urb.data->data)->buffer_length;
        urb.bytes = std::move(waiting.front());
        waiting.pop_front();
        // What does not fit is dropped, not kept for the next read: 64 bytes sent to a read of 8
        // bring the first 8, and the length reported is 8.
        if (int(urb.bytes.size()) > room)
            urb.bytes.resize(std::size_t(room));
        urb.length = int(urb.bytes.size());
        urb.status = 0;
        return true;
    }

    // The first pending read of the in endpoint takes what waits for it.
    void EndRead(std::uint8_t endpoint, Answers& answers)
    {
        // Ends one read at most, the oldest of the first client that has one on this endpoint.
        // With none pending, what was sent waits in toSend or stalls until Submit calls Fill.
        for (auto& [asker, client] : clients) {
            auto it = std::find_if(client.flying.begin(), client.flying.end(),
                                   [&](const Urb& urb) { return urb.endpoint == endpoint; });
            if (it == client.flying.end())
                continue;
            Urb urb = std::move(*it);
            client.flying.erase(it);
            // The result needs no check: Send and Stall put something there for this endpoint just
            // before they call.
            Fill(urb);
            End(client, std::move(urb), answers);
            return;
        }
    }

    // Follows the ioctl's argument to the host's URB, then sorts it: an out transfer is recorded
    // and ended, an in transfer ends if something waits for it and otherwise stays pending. The
    // submit itself succeeds in each of these cases; how the transfer went is told by the reap.
    void Submit(UMockdevIoctlClient* asker, UMockdevIoctlData* arg, Answers& answers)
    {
        GError* error = nullptr;
        UMockdevIoctlData* data = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), &error);
        if (!data) {
            g_clear_error(&error);
            Answer(answers, asker, -1, EFAULT);
            return;
        }
        auto* raw = reinterpret_cast<usbdevfs_urb*>(data->data);
        if (!EndpointAt(raw->endpoint)) {
            Answer(answers, asker, -1, ENOENT);
            return;
        }
        Urb urb;
        urb.endpoint = raw->endpoint;
        if (raw->buffer_length > 0)
            urb.buffer = umockdev_ioctl_data_resolve(data, offsetof(usbdevfs_urb, buffer),
                                                     std::size_t(raw->buffer_length), &error);
        g_clear_error(&error);
        // Our own reference keeps the URB's data past this call, until Give or the destructor
        // drops it.
        urb.data = static_cast<UMockdevIoctlData*>(g_object_ref(data));
        Client& client = ClientOf(asker);
        // The top bit of an endpoint address is the direction: 0x81 is in, 0x02 is out.
        if (!(urb.endpoint & 0x80)) {
            Bytes bytes;
            if (urb.buffer)
                bytes.assign(urb.buffer->data, urb.buffer->data + raw->buffer_length);
            // One entry for each out URB, so a transfer of zero length is recorded too, as an
            // empty one.
            received[urb.endpoint].push_back(bytes);
            urb.length = raw->buffer_length;
            End(client, std::move(urb), answers);
        } else if (Fill(urb)) {
            End(client, std::move(urb), answers);
        } else {
            client.flying.push_back(std::move(urb));
        }
        Answer(answers, asker, 0);
    }

    void Discard(UMockdevIoctlClient* asker, UMockdevIoctlData* arg, Answers& answers)
    {
        // The host names the URB by its address in its own memory, hence the comparison with
        // client_addr and not with our copy.
        const auto address = *reinterpret_cast<const gulong*>(arg->data);
        Client& client = ClientOf(asker);
        auto it = std::find_if(client.flying.begin(), client.flying.end(),
                               [&](const Urb& urb) { return urb.data->client_addr == address; });
        // A URB that has already ended is no longer flying; its discard fails and it is still
        // there to reap.
        if (it == client.flying.end()) {
            Answer(answers, asker, -1, EINVAL);
            return;
        }
        Urb urb = std::move(*it);
        client.flying.erase(it);
        // A discarded URB is not forgotten: it ends with this status and the host has to reap it
        // like any other.
        urb.status = -ENOENT;
        Answer(answers, asker, 0);
        End(client, std::move(urb), answers);
    }

    // Follows the pointer in arg to a T in the host's memory. Gives null when that cannot be read,
    // so callers check before use; resolved is the umockdev object behind the T, which a reap
    // needs as its slot.
    template <class T>
    T* Argument(UMockdevIoctlData* arg, UMockdevIoctlData*& resolved)
    {
        GError* error = nullptr;
        resolved = umockdev_ioctl_data_resolve(arg, 0, sizeof(T), &error);
        g_clear_error(&error);
        return resolved ? reinterpret_cast<T*>(resolved->data) : nullptr;
    }

    // The interface number is the index, the same numbering that Descriptors writes; a number out
    // of range gives null.
    const UmockdevUsb::Interface* InterfaceAt(unsigned number) const
    {
        return number < described.interfaces.size() ? &described.interfaces[number] : nullptr;
    }

    void Handle(UMockdevIoctlClient* asker, Answers& answers);
};

// Shared by the test's thread, the threads that run ioctl handlers and the clock thread; the lock
// guards the units and stop.
struct UmockdevUsb::State {
    UMockdevTestbed* testbed = nullptr;
    std::string root;
    mutable std::mutex lock;
    // Signalled when pending reads or held reaps may have changed; both Tick and WaitForReads wait
    // on it.
    mutable std::condition_variable changed;
    // Pointers, because umockdev's signal handler keeps the address of a unit while this vector
    // grows. Units are never taken out, so numbers stay valid after an Unplug.
    std::vector<std::unique_ptr<PlayedUnit>> units;
    // Counts up and is not reused, so a unit plugged again appears under a new node.
    int nextAddress = 2;
    bool stop = false;
    std::thread clock;  // ends the reaps whose hold has passed

    // Throws std::out_of_range for a number that no Plug has returned. The caller holds the lock.
    PlayedUnit& At(int unit) const { return *units.at(std::size_t(unit)); }

    // Ends each held reap whose time has passed, then sleeps until the next one is due, or a
    // second when none is held. A new reap wakes it through changed, so a hold of 5 ms is not
    // missed during a sleep of a second.
    void Tick()
    {
        std::unique_lock<std::mutex> hold(lock);
        while (!stop) {
            Answers answers;
            const Clock::time_point now = Clock::now();
            Clock::time_point next = now + std::chrono::seconds(1);
            for (auto& unit : units)
                for (auto& [asker, client] : unit->clients) {
                    if (client.held && client.until <= now)
                        unit->Release(client, true, answers);
                    else if (client.held)
                        next = std::min(next, client.until);
                }
            if (!answers.empty()) {
                // The lock is let go for the answers, so the units may have changed afterwards;
                // the loop starts over with a new time and looks at stop again before it waits.
                hold.unlock();
                for (auto& answer : answers)
                    answer();
                hold.lock();
                continue;
            }
            changed.wait_until(hold, next);
        }
    }
};

void PlayedUnit::Handle(UMockdevIoctlClient* asker, Answers& answers)
{
    const unsigned long request = umockdev_ioctl_client_get_request(asker);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(asker);
    UMockdevIoctlData* resolved = nullptr;
    // Counted before any check, so refused requests and those to a unit that is gone count as
    // well.
    ++requests[request];
    const bool reap = request == USBDEVFS_REAPURB || request == USBDEVFS_REAPURBNDELAY;
    // Reaps still go through on a unit that is gone, to collect what Unplug ended.
    if (gone && !reap) {
        Answer(answers, asker, -1, ENODEV);
        return;
    }
    switch (request) {
    case USBDEVFS_GET_CAPABILITIES:
        if (auto* caps = Argument<std::uint32_t>(arg, resolved))
            *caps = USBDEVFS_CAP_ZERO_PACKET | USBDEVFS_CAP_BULK_CONTINUATION | USBDEVFS_CAP_NO_PACKET_SIZE_LIM;
        Answer(answers, asker, 0);
        return;
    case USBDEVFS_GETDRIVER: {
        auto* ask = Argument<usbdevfs_getdriver>(arg, resolved);
        const UmockdevUsb::Interface* interface = ask ? InterfaceAt(ask->interface) : nullptr;
        // A unit held by another program shows usbfs as the driver of each of its interfaces,
        // whatever driver was described. An interface without a driver answers ENODATA.
        const std::string driver = !interface ? "" : described.heldByAnotherProgram ? "usbfs" : interface->driver;
        if (driver.empty()) {
            Answer(answers, asker, -1, ENODATA);
            return;
        }
        std::snprintf(ask->driver, sizeof ask->driver, "%s", driver.c_str());
        Answer(answers, asker, 0);
        return;
    }
    case USBDEVFS_CLAIMINTERFACE:
    case USBDEVFS_RELEASEINTERFACE: {
        auto* number = Argument<unsigned>(arg, resolved);
        const UmockdevUsb::Interface* interface = number ? InterfaceAt(*number) : nullptr;
        if (!interface) {
            Answer(answers, asker, -1, EINVAL);
        } else if (request == USBDEVFS_RELEASEINTERFACE) {
            // Releasing an interface that is not claimed fails with EINVAL. Claims are kept for
            // the unit as a whole, not for each open of it.
            Answer(answers, asker, claimed.erase(int(*number)) ? 0 : -1, EINVAL);
        } else if (described.heldByAnotherProgram || !interface->driver.empty()) {
            // A bound driver or another program's hold blocks the claim.
            Answer(answers, asker, -1, EBUSY);
        } else {
            claimed.insert(int(*number));
            Answer(answers, asker, 0);
        }
        return;
    }
    case USBDEVFS_SETCONFIGURATION: {
        auto* value = Argument<int>(arg, resolved);
        // With two configurations 0, 1 and 2 are accepted, 0 being unconfigured.
        if (!value || *value < 0 || *value > int(described.configurationPower.size())) {
            Answer(answers, asker, -1, EINVAL);
        } else if (!claimed.empty()) {
            // The configuration cannot change under a claimed interface; the host has to release
            // it first.
            Answer(answers, asker, -1, EBUSY);
        } else {
            configuration = std::uint8_t(*value);
            // The sysfs attribute follows, for a host that reads the active configuration there
            // and not by ioctl.
            Write(state->root + syspath + "/bConfigurationValue", std::to_string(*value) + "\n");
            Answer(answers, asker, 0);
        }
        return;
    }
    case USBDEVFS_IOCTL:
        if (auto* inner = Argument<usbdevfs_ioctl>(arg, resolved))
            ++requests[unsigned(inner->ioctl_code)];
        Answer(answers, asker, 0);
        return;
    // Accepted without effect: a stall ends with the read that reported it, so there is no halt
    // left to clear.
    case USBDEVFS_CLEAR_HALT:
    case USBDEVFS_RESET:
        Answer(answers, asker, 0);
        return;
    case USBDEVFS_SUBMITURB:
        Submit(asker, arg, answers);
        return;
    case USBDEVFS_DISCARDURB:
        Discard(asker, arg, answers);
        return;
    case USBDEVFS_REAPURB:
    case USBDEVFS_REAPURBNDELAY: {
        UMockdevIoctlData* slot = Argument<void*>(arg, resolved) ? resolved : nullptr;
        if (!slot) {
            Answer(answers, asker, -1, EFAULT);
            return;
        }
        Reap(ClientOf(asker), asker, slot, answers);
        return;
    }
    default:
        Answer(answers, asker, -1, ENOTTY);
    }
}

namespace {

// Called by umockdev for each ioctl on the unit's node, with the PlayedUnit that Plug connected.
// TRUE says the request is taken care of, also when a held reap gets its completion later.
gboolean OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data)
{
    auto& unit = *static_cast<PlayedUnit*>(data);
    Answers answers;
    {
        std::lock_guard<std::mutex> hold(unit.state->lock);
        unit.Handle(client, answers);
        // Wakes Tick, which may have a new reap to time, and WaitForReads, which may have a new
        // read to count.
        unit.state->changed.notify_all();
    }
    for (auto& answer : answers)
        answer();
    return TRUE;
}

} // namespace

namespace {

// A unit of the maker with one vendor-specific interface of those endpoints.
UmockdevUsb::Unit MakerUnit(std::uint16_t product, std::vector<UmockdevUsb::Endpoint> endpoints, int port)
{
    UmockdevUsb::Unit unit;
    unit.vendor = kMaker;
    unit.product = product;
    // No driver is bound, so the host can claim the interface straight away.
    unit.interfaces = {UmockdevUsb::Interface{std::move(endpoints), 0xFF, ""}};
    unit.port = port;
    return unit;
}

} // namespace

UmockdevUsb::Unit UmockdevUsb::Solvane(int port)
{
    return MakerUnit(0x0A, {Endpoint{0x81, true, 8}, Endpoint{0x02, true, 8}}, port);
}

UmockdevUsb::Unit UmockdevUsb::Heliotrax(int port)
{
    return MakerUnit(0x11, {Endpoint{0x01, false, 64}, Endpoint{0x82, false, 64}}, port);
}

UmockdevUsb::UmockdevUsb() : m_State(std::make_shared<State>())
{
    m_State->testbed = umockdev_testbed_new();
    if (!umockdev_in_mock_environment()) {
        // Released by hand, because the destructor does not run for an object whose constructor
        // throws.
        g_object_unref(m_State->testbed);
        throw std::runtime_error("the program must run with umockdev's preload library (LD_PRELOAD)");
    }
    gchar* root = umockdev_testbed_get_root_dir(m_State->testbed);
    m_State->root = root;
    g_free(root);
    // A plain user's thread (NoRights) reaches the nodes only through a root it may enter.
    chmod(m_State->root.c_str(), 0755);
    // libusb learns once per process whether sysfs lists USB devices, when it starts.
    std::filesystem::create_directories(m_State->root + "/sys/bus/usb/devices");
    // Started last: if a step above threw with the thread running, destroying the joinable
    // std::thread would end the program. The bare pointer holds because the destructor joins the
    // thread before it lets go of the state.
    m_State->clock = std::thread([state = m_State.get()] { state->Tick(); });
}

// The order matters: unplugging ends what is pending, then the clock thread is stopped and joined,
// then reaps that came in after the unplugging are answered, and only then are handlers detached
// and references dropped.
UmockdevUsb::~UmockdevUsb()
{
    for (int unit = 0; unit < int(m_State->units.size()); ++unit)
        Unplug(unit);
    {
        // Set under the lock, so that Tick cannot check stop, miss the signal and then sleep on.
        std::lock_guard<std::mutex> hold(m_State->lock);
        m_State->stop = true;
        m_State->changed.notify_all();
    }
    m_State->clock.join();
    Answers answers;
    {
        std::lock_guard<std::mutex> hold(m_State->lock);
        for (auto& unit : m_State->units)
            for (auto& [asker, client] : unit->clients)
                unit->Release(client, true, answers);
    }
    for (auto& answer : answers)
        answer();
    for (auto& unit : m_State->units) {
        umockdev_testbed_detach_ioctl(m_State->testbed, unit->node.c_str(), nullptr);
        for (auto& [asker, client] : unit->clients) {
            // URBs the host never reaped still hold the reference Submit took.
            for (Urb& urb : client.flying)
                g_object_unref(urb.data);
            for (Urb& urb : client.ended)
                g_object_unref(urb.data);
            g_object_unref(asker);
        }
        g_object_unref(unit->handler);
    }
    g_object_unref(m_State->testbed);
}

// Builds the unit, attaches its ioctl handler, lists it in the state and only then adds the device
// to the testbed. Throws std::runtime_error when umockdev refuses either step.
int UmockdevUsb::Plug(const Unit& described)
{
    auto unit = std::make_unique<PlayedUnit>();
    unit->described = described;
    unit->state = m_State.get();
    unit->configuration = described.configuration;
    int address = 0;
    {
        std::lock_guard<std::mutex> hold(m_State->lock);
        address = m_State->nextAddress++;
        // The index the unit gets when it is appended further down, so no other Plug may run in
        // between.
        unit->number = int(m_State->units.size());
    }
    char node[32];
    std::snprintf(node, sizeof node, "/dev/bus/usb/%03u/%03d", unsigned(kBus), address);
    unit->node = node;
    unit->syspath = "/sys/devices/usb" + std::to_string(kBus) + "/" + std::to_string(kBus) + "-" +
                    std::to_string(described.port);
    char ids[64];
    // The doubled backslash puts a literal \n into the text, which umockdev's description format
    // turns into the line end of the attribute.
    std::snprintf(ids, sizeof ids, "A: idVendor=%04x\\n\nA: idProduct=%04x\\n\n", described.vendor, described.product);
    // The offsets follow from the fixed shape of the paths: with "/dev/bus/usb/001/002", substr(5)
    // drops "/dev/", substr(13, 3) is the bus "001" and substr(17, 3) the device "002"; substr(4)
    // drops "/sys" from the syspath.
    const std::string description =
        "P: " + unit->syspath.substr(4) + "\nN: " + unit->node.substr(5) + "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\n" +
        "E: DEVNAME=" + unit->node + "\nE: BUSNUM=" + unit->node.substr(13, 3) + "\nE: DEVNUM=" +
        unit->node.substr(17, 3) + "\nA: busnum=" + std::to_string(kBus) + "\\n\nA: devnum=" + std::to_string(address) +
        "\\n\nA: speed=12\\n\n" + ids + "A: bConfigurationValue=" + std::to_string(described.configuration) +
        "\\n\nA: bNumConfigurations=" + std::to_string(described.configurationPower.size()) +
        "\\n\nH: descriptors=" + Hex(Descriptors(described)) + "\n";

    unit->handler = umockdev_ioctl_base_new();
    // The handler gets the unit's bare address, which stays the same when the unique_ptr is moved
    // into the list.
    g_signal_connect(unit->handler, "handle-ioctl", G_CALLBACK(OnIoctl), unit.get());
    GError* error = nullptr;
    if (!umockdev_testbed_attach_ioctl(m_State->testbed, unit->node.c_str(), unit->handler, &error)) {
        const std::string why = error ? error->message : "?";
        g_clear_error(&error);
        throw std::runtime_error("umockdev does not play " + unit->node + ": " + why);
    }
    PlayedUnit& played = *unit;
    {
        std::lock_guard<std::mutex> hold(m_State->lock);
        // Listed before the device appears, since Tick ends held reaps only for units in the list.
        // From here on unit is empty, which is why played was taken.
        m_State->units.push_back(std::move(unit));
    }
    // Added last: its hot-plug event tells libusb of a unit that answers.
    if (!umockdev_testbed_add_from_string(m_State->testbed, description.c_str(), &error)) {
        const std::string why = error ? error->message : "?";
        g_clear_error(&error);
        throw std::runtime_error("umockdev does not take the unit: " + why);
    }
    return played.number;
}

// Ends all that is pending, then has the device vanish from the testbed. A second call for the
// same unit does nothing, so the destructor can unplug every unit.
void UmockdevUsb::Unplug(int number)
{
    Answers answers;
    std::string syspath;
    {
        std::lock_guard<std::mutex> hold(m_State->lock);
        PlayedUnit& unit = m_State->At(number);
        if (unit.gone)
            return;
        unit.gone = true;
        syspath = unit.syspath;
        // The kernel ends what is pending with the unit gone; a reap after that fails.
        for (auto& [asker, client] : unit.clients) {
            while (!client.flying.empty()) {
                Urb urb = std::move(client.flying.front());
                client.flying.pop_front();
                urb.status = -ESHUTDOWN;
                client.ended.push_back(std::move(urb));
            }
            // Forced, so a reap waiting now gets the first ended URB, or ENODEV if there is none.
            // Later reaps fetch the rest.
            unit.Release(client, true, answers);
        }
        m_State->changed.notify_all();
    }
    for (auto& answer : answers)
        answer();
    // Told while its sysfs entry still names its node, as udev tells it.
    umockdev_testbed_uevent(m_State->testbed, syspath.c_str(), "remove");
    umockdev_testbed_remove_device(m_State->testbed, syspath.c_str());
}

// Queues the bytes first and then lets a pending read take them; if no read is pending, the next
// one submitted on that endpoint does.
void UmockdevUsb::Send(int number, std::uint8_t endpoint, const Bytes& bytes)
{
    Answers answers;
    {
        std::lock_guard<std::mutex> hold(m_State->lock);
        PlayedUnit& unit = m_State->At(number);
        unit.toSend[endpoint].push_back(bytes);
        unit.EndRead(endpoint, answers);
        m_State->changed.notify_all();
    }
    for (auto& answer : answers)
        answer();
}

// Ends the pending read on the endpoint with -EPIPE, or else the next one submitted.
void UmockdevUsb::Stall(int number, std::uint8_t endpoint)
{
    Answers answers;
    {
        std::lock_guard<std::mutex> hold(m_State->lock);
        PlayedUnit& unit = m_State->At(number);
        unit.stalls.insert(endpoint);
        unit.EndRead(endpoint, answers);
    }
    for (auto& answer : answers)
        answer();
}

// A copy of everything written to the endpoint so far, one entry for each transfer, oldest first;
// reading it does not empty the record.
std::vector<Bytes> UmockdevUsb::Received(int unit, std::uint8_t endpoint) const
{
    std::lock_guard<std::mutex> hold(m_State->lock);
    const auto& received = m_State->At(unit).received;
    auto it = received.find(endpoint);
    return it == received.end() ? std::vector<Bytes>{} : it->second;
}

// Waits until at least count reads are pending on the endpoint, over all opens of the unit
// together, and gives false after five seconds without that. Only in endpoints can satisfy it, as
// out transfers are never pending.
bool UmockdevUsb::WaitForReads(int number, std::uint8_t endpoint, int count) const
{
    std::unique_lock<std::mutex> hold(m_State->lock);
    return m_State->changed.wait_for(hold, std::chrono::seconds(5), [&] {
        int pending = 0;
        for (const auto& [asker, client] : m_State->At(number).clients)
            pending += int(std::count_if(client.flying.begin(), client.flying.end(),
                                         [&](const Urb& urb) { return urb.endpoint == endpoint; }));
        return pending >= count;
    });
}

int UmockdevUsb::Requests(int unit, unsigned long request) const
{
    std::lock_guard<std::mutex> hold(m_State->lock);
    const auto& requests = m_State->At(unit).requests;
    auto it = requests.find(request);
    return it == requests.end() ? 0 : it->second;
}

bool UmockdevUsb::IsClaimed(int unit, int interfaceNumber) const
{
    std::lock_guard<std::mutex> hold(m_State->lock);
    return m_State->At(unit).claimed.count(interfaceNumber) > 0;
}

std::uint8_t UmockdevUsb::Configuration(int unit) const
{
    std::lock_guard<std::mutex> hold(m_State->lock);
    return m_State->At(unit).configuration;
}

// The path as the program under test sees it, without the testbed's root in front.
std::string UmockdevUsb::Node(int unit) const
{
    std::lock_guard<std::mutex> hold(m_State->lock);
    return m_State->At(unit).node;
}

// Takes away the right to open the unit's node for as long as the object lives. The changed file
// access belongs to the calling thread, so the object has to be destroyed on the thread that made
// it.
UmockdevUsb::NoRights::NoRights(UmockdevUsb& usb, int unit)
    : m_Path(usb.m_State->root + usb.Node(unit)), m_Socket(usb.m_State->root + "/ioctl" + usb.Node(unit)),
      m_Root(geteuid() == 0)
{
    // Enough for a plain user, whose own files are closed to him by mode 0 as well.
    chmod(m_Path.c_str(), 0);
    // umockdev's preload connects to the node's socket whatever the open gave.
    chmod(m_Socket.c_str(), 0666);
    // Root opens any file: this thread's file access becomes a plain user's (the others'
    // stays root's).
    if (m_Root)
        setfsuid(65534);
}

UmockdevUsb::NoRights::~NoRights()
{
    // Root's file access comes back first; as a plain user the thread could not change the modes
    // of files that root owns.
    if (m_Root)
        setfsuid(0);
    chmod(m_Path.c_str(), 0644);
    chmod(m_Socket.c_str(), 0755);
}

} // namespace Testing
