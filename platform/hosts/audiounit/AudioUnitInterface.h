#pragma once
// The Component Manager and Audio Unit calls as the Audio Unit wrapper, its test unit
// and its test host use them: our own declarations of the format's numbers (selectors,
// property IDs, scopes, flags, error codes) with plain structures in place of the
// platform's handles and property lists. The calls live in the shared library
// QuorvelAudioToolbox, so that a host and every component it opens share one registry
// of components, listeners and timers.
//
// Thread contract: component calls on any thread (each instance is the caller's to
// serialise); listeners and timers run on the thread that runs the event loop
// (RunCurrentEventLoop), which a host calls from its main thread; listeners are called
// on the thread that notifies.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

using OSStatus = std::int32_t;
using ComponentResult = std::int32_t;
using FourCharCode = std::uint32_t;

constexpr FourCharCode AUCode(const char (&c)[5])
{
    return (std::uint32_t(std::uint8_t(c[0])) << 24) | (std::uint32_t(std::uint8_t(c[1])) << 16) |
           (std::uint32_t(std::uint8_t(c[2])) << 8) | std::uint32_t(std::uint8_t(c[3]));
}

struct ComponentRecord;
struct ComponentInstanceRecord;
using Component = ComponentRecord*;
using ComponentInstance = ComponentInstanceRecord*;
using AudioUnit = ComponentInstance;

struct ComponentDescription {
    FourCharCode componentType;
    FourCharCode componentSubType;
    FourCharCode componentManufacturer;
    std::uint32_t componentFlags;
    std::uint32_t componentFlagsMask;
};

// One call: the selector and its arguments, in the order the call names them. A
// component hands the whole record on to delegate a call.
struct ComponentParameters {
    std::int16_t what;
    std::intptr_t params[8];
};
using ComponentRoutine = ComponentResult (*)(ComponentParameters* params, void* storage);

// Selectors.
enum : std::int16_t {
    kComponentOpenSelect = -1,       // params[0]: the new instance
    kComponentCloseSelect = -2,      // params[0]: the instance
    kComponentCanDoSelect = -3,      // params[0]: a selector
    kComponentVersionSelect = -4,
    kAudioUnitInitializeSelect = 1,
    kAudioUnitUninitializeSelect = 2,
    kAudioUnitGetPropertyInfoSelect = 3,  // id, scope, element, UInt32* size, bool* writable
    kAudioUnitGetPropertySelect = 4,      // id, scope, element, void* data, UInt32* size
    kAudioUnitSetPropertySelect = 5,      // id, scope, element, const void* data, UInt32 size
    kAudioUnitGetParameterSelect = 6,     // id, scope, element, float* value
    kAudioUnitSetParameterSelect = 7,     // id, scope, element, float value (bits), UInt32 offset
    kAudioUnitResetSelect = 9,            // scope, element
    kAudioUnitRenderSelect = 14,          // flags*, time stamp*, bus, frames, buffers*
    kMusicDeviceMIDIEventSelect = 0x101,  // status, data1, data2, offset
};

// Errors.
enum : OSStatus {
    noErr = 0,
    paramErr = -50,
    memFullErr = -108,
    fnfErr = -43,
    badComponentInstance = -2147450879,  // 0x80008001
    badComponentSelector = -2147450878,  // 0x80008002
    kAudioUnitErr_InvalidProperty = -10879,
    kAudioUnitErr_InvalidParameter = -10878,
    kAudioUnitErr_FailedInitialization = -10875,
    kAudioUnitErr_InvalidPropertyValue = -10851,
};

// Scopes and properties.
enum : std::uint32_t {
    kAudioUnitScope_Global = 0,
    kAudioUnitProperty_ClassInfo = 0,         // AUClassInfo
    kAudioUnitProperty_FastDispatch = 5,      // element: a selector; data: the function
    kAudioUnitProperty_ParameterList = 3,     // std::uint32_t IDs; the info gives their bytes
    kAudioUnitProperty_ParameterInfo = 4,     // element: the ID; AudioUnitParameterInfo
    kAudioUnitProperty_FactoryPresets = 24,   // AUPresetList
    kAudioUnitProperty_ParameterValueStrings = 16,  // AUValueStrings
    kAudioUnitProperty_CocoaUI = 31,          // AudioUnitCocoaViewInfo
    kAudioUnitProperty_PresentPreset = 36,    // AUPreset
    kAudioUnitProperty_ParameterStringFromValue = 33,  // AudioUnitParameterStringFromValue
};

enum : std::uint32_t {
    kAudioUnitParameterFlag_ValuesHaveStrings = 0x00200000,
    kAudioUnitParameterFlag_HasCFNameString = 0x08000000,
    kAudioUnitParameterFlag_CFNameRelease = 0x00000010,
    kAudioUnitParameterFlag_IsReadable = 0x40000000,
    kAudioUnitParameterFlag_IsWritable = 0x80000000,
    kAudioUnitParameterUnit_Indexed = 1,
};

struct AudioUnitParameterInfo {
    char name[52];
    std::string cfNameString;  // with kAudioUnitParameterFlag_HasCFNameString
    std::uint32_t unit;
    float minValue, maxValue, defaultValue;
    std::uint32_t flags;
};

// A property-list value of the class info: a number, a text or bytes.
using AUPropertyValue = std::variant<std::int64_t, std::string, std::vector<std::uint8_t>>;
using AUClassInfo = std::map<std::string, AUPropertyValue>;

struct AUPreset {
    std::int32_t presetNumber;
    std::string presetName;
};
using AUPresetList = std::vector<AUPreset>;
using AUValueStrings = std::vector<std::string>;

struct AudioUnitParameterStringFromValue {
    std::uint32_t inParamID;
    const float* inValue;
    std::string outString;  // empty: no string
};

// Property data: the structures named beside each property, or the std::uint32_t array
// of the parameter list with its size in bytes; FastDispatch fills a function pointer.

// The view factory's bundle and class name.
struct AudioUnitCocoaViewInfo {
    std::string bundleLocation;  // a file URL
    std::string viewClass;
};

// Fast-dispatch functions (called with the instance's storage).
using AudioUnitGetParameterProc = OSStatus (*)(void* storage, std::uint32_t id, std::uint32_t scope,
                                               std::uint32_t element, float* value);
using AudioUnitSetParameterProc = OSStatus (*)(void* storage, std::uint32_t id, std::uint32_t scope,
                                               std::uint32_t element, float value, std::uint32_t offset);
using AudioUnitRenderProc = OSStatus (*)(void* storage, std::uint32_t* flags, const void* timeStamp,
                                         std::uint32_t bus, std::uint32_t frames, void* buffers);
using MusicDeviceMIDIEventProc = OSStatus (*)(void* storage, std::uint32_t status, std::uint32_t data1,
                                              std::uint32_t data2, std::uint32_t offset);

// Parameter events.
struct AudioUnitParameter {
    AudioUnit mAudioUnit;
    std::uint32_t mParameterID, mScope, mElement;
};
enum : std::uint32_t {
    kAudioUnitEvent_ParameterValueChange = 0,
    kAudioUnitEvent_BeginParameterChangeGesture = 1,
    kAudioUnitEvent_EndParameterChangeGesture = 2,
};
struct AudioUnitEvent {
    std::uint32_t mEventType;
    AudioUnitParameter mArgument;
};
struct AUListenerBase;
using AUEventListenerRef = AUListenerBase*;
using AUParameterListenerRef = AUListenerBase*;
using AUEventListenerProc = void (*)(void* userData, void* object, const AudioUnitEvent* event,
                                     std::uint64_t hostTime, float value);

struct EventLoopTimerRecord;
using EventLoopTimerRef = EventLoopTimerRecord*;
using EventLoopTimerProc = void (*)(EventLoopTimerRef timer, void* userData);

extern "C" {

// Component Manager. Components come from the bundles ("*.component") of the two
// Components folders, each registering its 'thng' resources, or from RegisterComponent.
int RegisterComponentsInFolders();
// Registers the Components folders anew, as the system's Component Manager does by
// itself when a folder changes: components registered from the folders before are no
// longer found (those with an open instance stay usable). Answers how many it registered.
int RefreshComponentsInFolders();
Component RegisterComponent(const ComponentDescription* description, const std::uint8_t* pascalName,
                            ComponentRoutine routine);
void UnregisterAllComponents();
long CountComponents(const ComponentDescription* looking);
Component FindNextComponent(Component previous, const ComponentDescription* looking);
// name: the length-prefixed component name, cut to nameCapacity bytes.
OSStatus GetComponentInfo(Component component, ComponentDescription* description, std::uint8_t* name,
                          std::size_t nameCapacity);
// The component's information string, length-prefixed, cut to capacity bytes (an empty
// string when it has none).
OSStatus GetComponentInfoString(Component component, std::uint8_t* info, std::size_t capacity);
// Stands in for opening a component's resource file: the path of the file that registered
// it, NUL-terminated; "" for a component registered with RegisterComponent, which has
// none; paramErr when it does not fit.
OSStatus GetComponentResourceFile(Component component, char* path, std::size_t capacity);
Component GetComponentOf(ComponentInstance instance);
OSStatus OpenAComponent(Component component, ComponentInstance* instance);
OSStatus CloseComponent(ComponentInstance instance);
void SetComponentInstanceStorage(ComponentInstance instance, void* storage);
void* GetComponentInstanceStorage(ComponentInstance instance);
ComponentResult CallComponent(ComponentInstance instance, ComponentParameters* params);
ComponentResult DelegateComponentCall(ComponentParameters* originalParams, ComponentInstance instance);

// The Audio Unit calls, through CallComponent.
OSStatus AudioUnitInitialize(AudioUnit unit);
OSStatus AudioUnitUninitialize(AudioUnit unit);
OSStatus AudioUnitGetPropertyInfo(AudioUnit unit, std::uint32_t id, std::uint32_t scope, std::uint32_t element,
                                  std::uint32_t* size, bool* writable);
OSStatus AudioUnitGetProperty(AudioUnit unit, std::uint32_t id, std::uint32_t scope, std::uint32_t element,
                              void* data, std::uint32_t* size);
OSStatus AudioUnitSetProperty(AudioUnit unit, std::uint32_t id, std::uint32_t scope, std::uint32_t element,
                              const void* data, std::uint32_t size);
OSStatus AudioUnitGetParameter(AudioUnit unit, std::uint32_t id, std::uint32_t scope, std::uint32_t element,
                               float* value);
OSStatus AudioUnitSetParameter(AudioUnit unit, std::uint32_t id, std::uint32_t scope, std::uint32_t element,
                               float value, std::uint32_t offset);
OSStatus AudioUnitRender(AudioUnit unit, std::uint32_t* flags, const void* timeStamp, std::uint32_t bus,
                         std::uint32_t frames, void* buffers);
OSStatus MusicDeviceMIDIEvent(AudioUnit unit, std::uint32_t status, std::uint32_t data1, std::uint32_t data2,
                              std::uint32_t offset);

// Parameter listeners. An event goes at once, on the notifying thread, to every listener
// that added its type for that parameter, except the sending listener.
OSStatus AUEventListenerCreate(AUEventListenerProc proc, void* userData, double granularity,
                               double notificationInterval, AUEventListenerRef* listener);
OSStatus AUEventListenerAddEventType(AUEventListenerRef listener, void* object, const AudioUnitEvent* event);
OSStatus AUListenerDispose(AUListenerBase* listener);
OSStatus AUEventListenerNotify(AUEventListenerRef sendingListener, void* sendingObject, const AudioUnitEvent* event);
OSStatus AUParameterListenerNotify(AUParameterListenerRef sendingListener, void* sendingObject,
                                   const AudioUnitParameter* parameter);
// The value as text with at most digits significant digits.
char* AUParameterFormatValue(double value, const AudioUnitParameter* parameter, char* buffer, std::uint32_t digits);

// Event-loop timers of the calling thread's loop.
OSStatus InstallEventLoopTimer(double delaySeconds, double intervalSeconds, EventLoopTimerProc proc,
                               void* userData, EventLoopTimerRef* timer);
OSStatus RemoveEventLoopTimer(EventLoopTimerRef timer);
// Runs the calling thread's event loop: every due timer and queued event, waiting up to
// seconds for more. Answers how many items ran.
int RunCurrentEventLoop(double seconds);

} // extern "C"
