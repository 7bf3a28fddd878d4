#pragma once
// One opened unit of the maker's USB controllers: the chosen interface seized from the
// system's MIDI driver, a read task that hands every transfer from the in pipe to the
// unit's listeners, and synchronous transfers to the out pipe. Port objects bind to a
// unit through a HaldmereDeviceEntity.
//
// Thread contract:
// - The server thread opens and closes units (arrival and removal on its run loop),
//   and creates and releases port objects; writes come from the server thread and, for
//   System Exclusive messages of setup pages, the main thread.
// - The read task only reads and calls OnData on the listeners, holding the listener
//   lock; listeners only parse and queue there.
// - Closing (the destructor): 1. set the closing flag, 2. abort the in and out pipes,
//   which ends a pending read, 3. close and release the interface, 4. wait up to
//   2000 ms for the read task, 5. tell every listener still registered DeviceLost.
// - What the read task and the port objects reach of the unit is its Link, which they
//   share: a port released late or a read task abandoned after its wait never touches
//   a freed unit.
#include "midi/usb/CUsbDevice.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

class HaldmereDevice : public CUsbDevice {
public:
    static constexpr int kListenerLockMs = 2000;
    static constexpr int kReadTaskEndMs = 2000;
    static constexpr std::uint32_t kReadSize = 256;

    // Receives what the unit reads.
    class Listener {
    public:
        virtual ~Listener() = default;
        // On the read task, under the unit's listener lock.
        virtual void OnData(const unsigned char* data, long length, const unsigned long long& timestamp) = 0;
        // On the server thread, after the read task ended (or was given up).
        virtual void DeviceLost() = 0;
    };

    class Link;

    // Opens the unit on the interface at that index of the device (-1: the last) and
    // starts its read task; GeneralError with the failing step's message.
    HaldmereDevice(Platform::UsbService service, std::uint8_t inPipe, std::uint8_t outPipe, int interfaceIndex);
    ~HaldmereDevice() override;

    // One transfer to the out pipe: NotAttached once the interface is gone, BadArgument
    // for no data. Any thread.
    Platform::UsbReturn SendPacket(void* data, unsigned int length);
    // Each waits up to 2000 ms for the listener lock and does nothing on time-out.
    void AddListener(Listener* listener);
    void RemoveListener(Listener* listener);

    // What the unit's port objects hold of it.
    const std::shared_ptr<Link>& GetLink() const { return m_Link; }
    // The unit's handle as its ports give it: never 0, never reused in the process.
    int Handle() const;

private:
    // The body of the read task: reads until it sees the closing flag.
    static void ThreadProc(std::shared_ptr<Link> link);
    // One read; false once the unit is closing.
    static bool DoSyncRead(Link& link);
    void OpenInterface(int interfaceIndex);

    std::shared_ptr<Platform::UsbInterface> m_Interface;
    std::shared_ptr<Link> m_Link;
    std::thread m_Task;
};

// The part of a unit shared with its read task and its port objects; it outlives the
// unit for whoever still holds it. Any thread.
class HaldmereDevice::Link {
public:
    Link(int handle, std::uint8_t inPipe, std::uint8_t outPipe);
    ~Link();

    int Handle() const { return m_Handle; }
    bool IsLost() const { return m_Lost.load(); }
    // False, and nothing added, on a lock time-out or once the unit is gone.
    bool AddListener(Listener* listener);
    // False on a lock time-out.
    bool RemoveListener(Listener* listener);
    // Hands one read to every listener in order; dropped on a lock time-out.
    void Deliver(const unsigned char* data, long length, unsigned long long timestamp);
    // Marks the unit gone and tells every listener still registered, forgetting them.
    void Lose();
    Platform::UsbReturn Send(const void* data, unsigned int length);

    // Read task side.
    std::uint8_t InPipe() const { return m_InPipe; }
    std::uint8_t OutPipe() const { return m_OutPipe; }
    std::shared_ptr<Platform::UsbInterface> Interface() const { return m_Interface.lock(); }
    std::shared_ptr<Platform::UsbDevice> Device() const { return m_Device.lock(); }
    bool Closing() const { return m_Closing.load(); }
    void TaskEnded();

    // Unit side.
    void Attach(std::weak_ptr<Platform::UsbDevice> device, std::weak_ptr<Platform::UsbInterface> interface);
    void SetClosing() { m_Closing = true; }
    // Waits up to ms on the host clock; true when the read task has ended.
    bool WaitForTaskEnd(int ms);

private:
    struct State;
    const int m_Handle;
    const std::uint8_t m_InPipe;
    const std::uint8_t m_OutPipe;
    std::weak_ptr<Platform::UsbDevice> m_Device;
    std::weak_ptr<Platform::UsbInterface> m_Interface;
    std::atomic<bool> m_Closing{false};
    std::atomic<bool> m_Lost{false};
    std::unique_ptr<State> m_State;  // the listener lock and list, the termination signal
};

// Binds a port object to its unit: registers as a listener of the unit and learns when
// the unit is gone. Every USB input and output holds one.
//
// Thread contract: built and destroyed by the port's owner; Register and Unregister
// wait for a read in progress; the rest may be called from any thread.
class HaldmereDeviceEntity : public HaldmereDevice::Listener {
public:
    // Binds to the unit; registers at once unless deferred (an input registers once it
    // is whole, so that no read reaches it half built).
    explicit HaldmereDeviceEntity(HaldmereDevice* unit, bool registerNow = true);
    ~HaldmereDeviceEntity() override;
    HaldmereDeviceEntity(const HaldmereDeviceEntity&) = delete;
    HaldmereDeviceEntity& operator=(const HaldmereDeviceEntity&) = delete;

    void Register();
    // Stops hearing the unit; a port calls it first thing in its destructor. Waits for
    // a read in progress, however long it takes.
    void Unregister();

    // Nothing: the inputs override it.
    void OnData(const unsigned char* data, long length, const unsigned long long& timestamp) override {}
    void DeviceLost() override { m_Lost = true; }

    // The unit's handle; 0 once it is gone.
    int UnitHandle() const;
    bool IsUnitOpen() const { return m_Link && !m_Lost.load(); }
    // One transfer to the unit; NotAttached once it is gone.
    Platform::UsbReturn SendPacket(void* data, unsigned int length);

private:
    std::shared_ptr<HaldmereDevice::Link> m_Link;
    std::atomic<bool> m_Lost{false};
    bool m_Registered = false;
};
