#pragma once
// The host's remote-device interfaces: a remote device (IHWRemote) is created by a
// VST3-style factory under the category "Remote Devices" and driven by the host through
// the service interface it is given (IHWRemoteStandard), with banks, groups and channel
// maps that arrange its controls over the host's mixer functions. Only what the devices
// of this system use is given a meaning; the table positions are binding, so never
// reorder, insert or remove an operation.
//
// Thread contract: the host calls a device, and a device calls the host's services, on
// the host's one thread for remote devices.
#include "platform/hosts/vst3/IPluginBase.h"

#include <cstddef>

namespace HWRemote {

using Steinberg::FUnknown;
using Steinberg::InterfaceID;
using Steinberg::int32;
using Steinberg::uint16;
using Steinberg::uint32;
using Steinberg::uint8;

// One remote control as a device declares it; its address is the order of declaration.
struct HWRemoteControl {
    const char* name;
    uint8 status;    // MIDI status of the control's message
    uint8 channel;
    uint16 number;
    int32 maximum;
    int32 flags;
};
static_assert(sizeof(HWRemoteControl) == 24);

// The properties of a control's current value. The values follow a reserved word, as
// floats when kFloatValues is set and as integers otherwise.
struct HWValueProperties {
    enum : uint32 { kHasValue = 1u << 0, kFloatValues = 1u << 1 };
    union Number {
        float f;
        int32 i;
    };
    uint32 flags;
    uint32 reserved;
    Number value;
    Number minimum;
    Number maximum;
};
static_assert(sizeof(HWValueProperties) == 20);
static_assert(offsetof(HWValueProperties, value) == 8);

// A MIDI message the host passes on to a device or takes from it.
struct HWMidiEvent {
    uint8 status;
    uint8 data1;
    uint8 data2;
    const uint8* sysex;  // a whole System Exclusive message, or null
    int32 sysexLength;
};

// A set of the host's mixer channels (the master outputs, for example).
class IHWRemoteChannelMap : public FUnknown {
public:
    virtual int32 countChannels() = 0;
    static constexpr InterfaceID iid{0x284D3DE9, 0xC12111D8, 0x8836000A, 0x959B31C6};

protected:
    ~IHWRemoteChannelMap() = default;
};

// A group of channel strips of one kind, whose functions controls are mapped to.
class IHWRemoteGroup : public FUnknown {
public:
    virtual int32 countChannels() = 0;                                                            // 3
    virtual int32 getChannelOffset() = 0;                                                         // 4
    // Maps a control, in a bank layer, to a function text such as "3:fader".
    virtual bool addMapping(const char* layer, const char* control, const char* function) = 0;  // 5
    virtual bool setChannelOffset(int32 offset) = 0;                                              // 6
    // Makes the named layer of the group current.
    virtual bool setLayer(const char* layer) = 0;                                                 // 7

    static constexpr InterfaceID iid{0x411DED7C, 0xC12111D8, 0x99CD000A, 0x959B31C6};

protected:
    ~IHWRemoteGroup() = default;
};

// A bank of layers in which controls are mapped to host commands and groups.
class IHWRemoteBank : public FUnknown {
public:
    virtual int32 countLayers() = 0;                      // 3
    virtual bool setLayer(const char* layer) = 0;         // 4
    virtual bool addLayer(const char* layer) = 0;         // 5
    // Maps a control to a host command of a command group ("Transport": "start", ...).
    virtual bool addCommand(const char* layer, const char* control, const char* group, int32 channel,
                            const char* command, int32 flags) = 0;  // 6
    virtual int32 countGroups() = 0;                      // 7
    // A group of channels channels of a kind ("Fader", "Encoder"), over a channel map or
    // over the host's mixer when channels is null.
    virtual IHWRemoteGroup* createGroup(const char* kind, const char* name, int32 count, int32 offset,
                                        IHWRemoteChannelMap* channels) = 0;  // 8
    virtual IHWRemoteGroup* getGroup(const char* name) = 0;                 // 9
    // The host's channels of a kind and name ("Output", "Master"); null when there are none.
    virtual IHWRemoteChannelMap* getChannelMap(const char* kind, const char* name) = 0;  // 10

    static constexpr InterfaceID iid{0x0CC43156, 0xC12111D8, 0xBD2C000A, 0x959B31C6};

protected:
    ~IHWRemoteBank() = default;
};

class IHWRemoteBank2 : public IHWRemoteBank {
public:
    static constexpr InterfaceID iid{0x2D9172FF, 0x80C24C59, 0xBF23CB6F, 0x67415538};

protected:
    ~IHWRemoteBank2() = default;
};

// The host's services to one device.
class IHWRemoteStandard : public FUnknown {
public:
    virtual bool setRemoteProperty(int32 id, int32 value) = 0;                                    // 3
    virtual bool setRemoteName(const char* name) = 0;                                             // 4
    virtual bool setRemoteFamilyID(int32 id) = 0;                                                 // 5
    virtual bool open() = 0;                                                                      // 6
    virtual bool close() = 0;                                                                     // 7
    virtual void resetAll() = 0;                                                                  // 8
    virtual bool addUserFunctions(const char* const* names, int32 count) = 0;                     // 9
    virtual IHWRemoteBank* createBank(const char* name) = 0;                                      // 10
    virtual IHWRemoteBank* getBank(const char* name) = 0;                                         // 11
    virtual void doMidiEvent(const HWMidiEvent* event) = 0;                                       // 12
    virtual int32 getMIDISysexData(const HWMidiEvent* event) = 0;                                 // 13
    virtual bool getMIDIData(const HWMidiEvent* event, uint8* status, uint8* data1, uint8* data2) = 0;  // 14
    // Sets a control's value in the host (the host then reports it back).
    virtual void changeValue(int32 address, int32 value) = 0;                                     // 15
    virtual void sendController(const HWRemoteControl* control, int32 address, int32 value) = 0;  // 16
    virtual void sendEvent(int32 status, int32 data1, int32 data2) = 0;                           // 17
    virtual void send(const HWMidiEvent* event) = 0;                                              // 18
    virtual bool setBank(const char* name) = 0;                                                   // 19
    virtual bool setLayer(const char* name) = 0;                                                  // 20
    virtual void requestReset() = 0;                                                              // 21
    // The new control's address, or -1 when it cannot be added.
    virtual int32 addRemoteControl(const HWRemoteControl* control) = 0;                           // 22
    virtual bool getRemoteControl(int32 address, HWRemoteControl* control) = 0;                   // 23
    virtual int32 getRemoteControlAddr(const char* name) = 0;                                     // 24
    virtual void forceRemoteControlUpdate(int32 address) = 0;                                     // 25
    virtual bool getValueProperties(int32 address, HWValueProperties* properties) = 0;            // 26
    // The value's text, terminated within size bytes; false when the control has none.
    virtual bool getValueText(int32 address, char* buffer, int32 size) = 0;                       // 27
    virtual bool getValueName(int32 address, char* buffer, int32 size) = 0;                       // 28
    // A text display of size characters; its number, or -1.
    virtual int32 addTextDisplay(int32 size, int32 rows, int32 cellWidth, int32 type, bool scroll,
                                 int32 channel) = 0;                                             // 29
    virtual bool getTextDisplayData(int32 display, int32 row, int32 column, char* buffer, int32 size) = 0;  // 30
    virtual bool setTextDisplayData(int32 display, int32 row, int32 column, const char* text) = 0;        // 31
    virtual bool getTextDisplayRow(int32 display, int32 row, char* buffer, int32 size) = 0;               // 32
    virtual bool setTextDisplayRow(int32 display, int32 row, const char* text) = 0;                       // 33
    virtual void requestDisplaySwitch(int32 display, int32 mode) = 0;                                     // 34

    static constexpr InterfaceID iid{0xE2F29E17, 0xC12011D8, 0xAD3E000A, 0x959B31C6};

protected:
    ~IHWRemoteStandard() = default;
};

// A remote device as the host drives it.
class IHWRemote : public Steinberg::IPluginBase {
public:
    virtual bool init(IHWRemoteStandard* standard) = 0;                                  // 5
    virtual bool term() = 0;                                                             // 6
    virtual bool open() = 0;                                                             // 7
    virtual bool close() = 0;                                                            // 8
    virtual void resetAll() = 0;                                                         // 9
    virtual void changeValue(int32 address, int32 value) = 0;                            // 10
    virtual void doMidiEvent(const HWMidiEvent* event) = 0;                              // 11
    // The host reports a control's value.
    virtual void sendController(const HWRemoteControl* control, int32 address, int32 value) = 0;  // 12
    // The host writes text into the device's display from character offset on.
    virtual void sendText(const char* text, int32 offset, int32 flag) = 0;               // 13
    virtual void activateBank(const char* bank) = 0;                                     // 14
    virtual void deactivateBank(const char* bank) = 0;                                   // 15
    virtual void activateLayer(const char* bank, const char* layer) = 0;                 // 16
    virtual void onIdle() = 0;                                                           // 17

    static constexpr InterfaceID iid{0x83850D7B, 0xC12011D8, 0xA143000A, 0x959B31C6};

protected:
    ~IHWRemote() = default;
};

// The category under which a module's factory lists remote devices.
inline constexpr char kRemoteDeviceCategory[] = "Remote Devices";

} // namespace HWRemote
