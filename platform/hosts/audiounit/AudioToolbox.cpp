// The Component Manager, the Audio Unit calls, parameter listeners and event-loop timers
// behind AudioUnitInterface.h. Components are registered from the 'thng' resources of
// the Components folders' bundles: the description (five big-endian words), then the
// code resource ('dlle', naming the entry function), the name resource ('STR ', a
// length-prefixed text) and, when the resource is long enough, the information string
// (another 'STR '), each as type and id.
#include "AudioUnitInterface.h"
#include "common/Folders.h"
#include "platform/core/Bundle.h"
#include "platform/core/ResourceFile.h"
#include "platform/core/RunLoop.h"
#include "platform/core/SystemRoot.h"
#include "platform/folders/FolderLookup.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <set>

// Keeps one process-wide registry of components and their open instances, and routes Audio Unit
// calls through it as selector records. A folder scan or a direct registration adds a component;
// opening one resolves its entry routine, loading the bundle if needed, and yields an instance
// whose storage pointer goes back to the routine with later calls. The Audio Unit functions pack
// their arguments and go through CallComponent. Component, instance and listener handles are raw
// pointers, looked up in the shared lists before they are followed. Listeners share the registry's
// lock, while timers belong to a run loop.
struct ComponentRecord {
    ComponentDescription description{};
    std::vector<std::uint8_t> name;  // length-prefixed
    std::vector<std::uint8_t> info;  // length-prefixed; empty when there is none
    std::string resourceFile;        // the file that registered it; empty for a routine
    bool retired = false;            // a folder refresh replaced it: no longer found
    ComponentRoutine routine = nullptr;
    std::string bundlePath;  // loaded at the first open; empty for a registered routine
    std::string entryName;
    const Platform::Bundle* bundle = nullptr;  // kept loaded for the life of the process
};

// One open instance. The component pointer is not owning, which is why a folder refresh keeps a
// record that an instance still points to. The storage is whatever the component set for itself;
// it is handed to the routine with each call and is not freed here.
struct ComponentInstanceRecord {
    ComponentRecord* component;
    void* storage = nullptr;
};

// A listener is its callback plus the events it asked for. The object stored beside an event comes
// back to the callback when that event is delivered.
struct AUListenerBase {
    AUEventListenerProc proc;
    void* userData;
    std::vector<std::pair<void*, AudioUnitEvent>> events;  // object and event added
};

// Holds the loop the timer was added to, so that removal reaches that same loop whichever one is
// current by then, and the loop object stays alive as long as the record.
struct EventLoopTimerRecord {
    std::shared_ptr<Platform::RunLoop> loop;
    Platform::RunLoop::SourceId source;
};

namespace {

// Not recursive: a function that holds it must not call IsLive, FindNextComponent or any other
// function here that takes it. It is released before a component's routine or a listener's
// callback runs, because those may call back into this interface.
std::mutex g_Lock;  // guards the three below
// Never destroyed, and a component's code is kept loaded (Bundle::KeepLoaded): the
// objects it made (and its own statics) may outlive every instance.
std::vector<std::unique_ptr<ComponentRecord>>& g_Components = *new std::vector<std::unique_ptr<ComponentRecord>>;
// The open instances. A handle is checked by looking its pointer up here, so a closed one is
// refused without being dereferenced.
std::set<ComponentInstance> g_Instances;
// Owning pointers: AUEventListenerCreate adds them and AUListenerDispose deletes them.
std::vector<AUListenerBase*> g_Listeners;

// Reads a big-endian 32-bit word, so the bytes 00 00 01 02 give 258. There is no range check; the
// caller makes sure that at + 4 bytes exist.
std::uint32_t Word(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16 | std::uint32_t(bytes[at + 2]) << 8 |
           bytes[at + 3];
}

// Resource ids are signed 16-bit numbers, so the bytes FF F0 give -16 and not 65520.
std::int16_t Id(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return std::int16_t(bytes[at] << 8 | bytes[at + 1]);
}

// A zero type, subtype or manufacturer in the search matches anything. Flags are compared only in
// the bits the search's mask selects, so a mask of 0 accepts any flags; the mask in the registered
// description plays no part.
bool Matches(const ComponentDescription& have, const ComponentDescription& looking)
{
    return (looking.componentType == 0 || looking.componentType == have.componentType) &&
           (looking.componentSubType == 0 || looking.componentSubType == have.componentSubType) &&
           (looking.componentManufacturer == 0 || looking.componentManufacturer == have.componentManufacturer) &&
           (have.componentFlags & looking.componentFlagsMask) == (looking.componentFlags & looking.componentFlagsMask);
}

// Called with the lock held.
void RegisterBundle(const std::filesystem::path& bundle)
{
    // The resource file is named after the bundle's executable and not after the bundle folder: an
    // executable called Synth leads to Contents/Resources/Synth.rsrc. A bundle without that file
    // registers nothing.
    const std::string executable = Platform::Bundle::ExecutableOf(bundle.string());
    const std::string name = std::filesystem::path(executable).filename().string();
    auto file = Platform::ResourceFile::Open((bundle / "Contents/Resources" / (name + ".rsrc")).string());
    if (!file)
        return;
    constexpr std::uint32_t kThing = AUCode("thng"), kCode = AUCode("dlle"), kName = AUCode("STR ");
    // Resource indexes start at 1. A malformed entry is skipped by itself, so the others in the
    // same file still register.
    for (int i = 1; i <= file->Count(kThing); ++i) {
        const auto thing = file->Get(kThing, i);
        // The fixed part takes 32 bytes: five words (0 to 19), the code type at 20 with its id at
        // 24, the name type at 26 with its id at 30. The size test comes first because Word and Id
        // read without checking.
        if (!thing || thing->size() < 32 || Word(*thing, 20) != kCode || Word(*thing, 26) != kName)
            continue;
        const auto code = file->Find(kCode, Id(*thing, 24));
        const auto text = file->Find(kName, Id(*thing, 30));
        // The first byte of the text gives its length, so a text that starts with 5 needs at least
        // 6 bytes. This keeps the copy of the name below within the resource.
        if (!code || code->empty() || !text || text->empty() || std::size_t(text->front()) + 1 > text->size())
            continue;
        auto record = std::make_unique<ComponentRecord>();
        record->description = {Word(*thing, 0), Word(*thing, 4), Word(*thing, 8), Word(*thing, 12), Word(*thing, 16)};
        record->name.assign(text->begin(), text->begin() + 1 + text->front());
        // The entry name ends at the first zero byte, or at the end of the resource when it has
        // none.
        record->entryName.assign(code->begin(), std::find(code->begin(), code->end(), 0));
        record->bundlePath = bundle.string();
        record->resourceFile = (bundle / "Contents/Resources" / (name + ".rsrc")).string();
        // The optional information string adds a type at 32 and an id at 36, which makes 38 bytes.
        // When it is absent or malformed the component still registers, with an empty info.
        if (thing->size() >= 38 && Word(*thing, 32) == kName) {
            const auto info = file->Find(kName, Id(*thing, 36));
            if (info && !info->empty() && std::size_t(info->front()) + 1 <= info->size())
                record->info.assign(info->begin(), info->begin() + 1 + info->front());
        }
        g_Components.push_back(std::move(record));
    }
}

// Called with the lock held: the entry function, loading the bundle on first use.
ComponentRoutine RoutineOf(ComponentRecord& component)
{
    // A routine registered directly has no bundle path and is returned as it is. If loading fails,
    // bundle stays null and the next open tries again; if the bundle loads but lacks the entry
    // function, later opens get null without another load.
    if (component.routine == nullptr && !component.bundlePath.empty() && !component.bundle) {
        if (auto loaded = Platform::Bundle::Load(component.bundlePath))
            component.bundle = Platform::Bundle::KeepLoaded(std::move(loaded));
        if (component.bundle)
            component.routine =
                reinterpret_cast<ComponentRoutine>(component.bundle->GetFunction(component.entryName.c_str()));
    }
    return component.routine;
}

// Called with the lock held: a component that is registered (a stale one is not).
bool IsKnown(Component component)
{
    // Compares addresses only, so a pointer to a record that is gone can be tested. A retired
    // record still held for an open instance counts as known.
    return std::any_of(g_Components.begin(), g_Components.end(), [&](const auto& c) { return c.get() == component; });
}

// Called with the lock held.
int RegisterFolders()
{
    // The user's folder comes first, and searches follow the order of registration, so its
    // components are found before those of the system folder.
    const std::string folders[] = {
        GetUserAUDirectory(),
        Platform::ResolveSystemPath(
            GetMacFolder(Platform::kOnSystemDisk, int(Platform::kAudioComponentsFolderType), 0))};
    const std::size_t before = g_Components.size();
    for (const std::string& folder : folders) {
        std::error_code error;
        if (folder.empty() || !std::filesystem::is_directory(folder, error))
            continue;
        std::vector<std::filesystem::path> bundles;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
            if (entry.path().extension() == ".component")
                bundles.push_back(entry.path());
        // Directory iteration has no defined order; sorting makes the order in which components
        // are found the same from run to run.
        std::sort(bundles.begin(), bundles.end());
        for (const auto& bundle : bundles)
            RegisterBundle(bundle);
    }
    // Counts components and not bundles, since one bundle may register several or none.
    return int(g_Components.size() - before);
}

// Takes the lock for the lookup alone. The answer holds afterwards only as long as the caller does
// not close the instance on another thread.
bool IsLive(ComponentInstance instance)
{
    std::lock_guard lock(g_Lock);
    return g_Instances.count(instance) != 0;
}

// Packs the arguments in the order the selector expects and leaves the unused slots zero. The
// record has room for eight and the copy does not check; the longest call here passes five.
ComponentResult Call(AudioUnit unit, std::int16_t what, std::initializer_list<std::intptr_t> args)
{
    ComponentParameters params{what, {}};
    std::copy(args.begin(), args.end(), params.params);
    return CallComponent(unit, &params);
}

// Carries the float's bit pattern in an integer slot: 1.0f travels as 0x3F800000. A plain
// conversion would cut 0.5 down to 0.
std::intptr_t FloatBits(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return std::intptr_t(bits);
}

} // namespace

extern "C" {

// Adds to the registry without removing anything, unlike RefreshComponentsInFolders, which
// replaces what came from the folders before.
int RegisterComponentsInFolders()
{
    std::lock_guard lock(g_Lock);
    return RegisterFolders();
}

int RefreshComponentsInFolders()
{
    std::lock_guard lock(g_Lock);
    // Components registered as plain routines have no bundle path and so survive a refresh
    // untouched.
    for (const auto& component : g_Components)
        if (!component->bundlePath.empty())
            component->retired = true;
    // A retired component stays while an instance of it is open.
    std::erase_if(g_Components, [](const auto& component) {
        return component->retired && std::none_of(g_Instances.begin(), g_Instances.end(), [&](ComponentInstance i) {
                   return i->component == component.get();
               });
    });
    // The rescan makes new records, so handles from before the refresh do not stand for the new
    // ones. A record kept for an open instance is dropped by a later refresh, once the instance is
    // closed.
    return RegisterFolders();
}

// The name is copied, reading one length byte and as many bytes as it says. A null name is stored
// as a single zero byte, the empty length-prefixed string, so that name is never an empty vector.
Component RegisterComponent(const ComponentDescription* description, const std::uint8_t* pascalName,
                            ComponentRoutine routine)
{
    if (description == nullptr || routine == nullptr)
        return nullptr;
    auto record = std::make_unique<ComponentRecord>();
    record->description = *description;
    if (pascalName != nullptr)
        record->name.assign(pascalName, pascalName + 1 + pascalName[0]);
    else
        record->name.assign(1, 0);
    record->routine = routine;
    std::lock_guard lock(g_Lock);
    g_Components.push_back(std::move(record));
    return g_Components.back().get();
}

// Drops the records whether or not instances are open, so instances must be closed before this
// call: they reach their routine through the record.
void UnregisterAllComponents()
{
    std::lock_guard lock(g_Lock);
    g_Components.clear();
}

// Starts at the front for a null previous, otherwise just after it. If previous is no longer
// registered, for instance after a refresh, the result is null and the enumeration ends. A null
// looking accepts any component that is not retired.
Component FindNextComponent(Component previous, const ComponentDescription* looking)
{
    std::lock_guard lock(g_Lock);
    auto it = g_Components.begin();
    if (previous != nullptr) {
        it = std::find_if(g_Components.begin(), g_Components.end(), [&](const auto& c) { return c.get() == previous; });
        if (it != g_Components.end())
            ++it;
    }
    for (; it != g_Components.end(); ++it)
        if (!(*it)->retired && (looking == nullptr || Matches((*it)->description, *looking)))
            return it->get();
    return nullptr;
}

// Does not take the lock itself, since each FindNextComponent does; holding it here would
// deadlock.
long CountComponents(const ComponentDescription* looking)
{
    long count = 0;
    for (Component c = FindNextComponent(nullptr, looking); c != nullptr; c = FindNextComponent(c, looking))
        ++count;
    return count;
}

OSStatus GetComponentInfo(Component component, ComponentDescription* description, std::uint8_t* name,
                          std::size_t nameCapacity)
{
    std::lock_guard lock(g_Lock);
    if (component == nullptr || !IsKnown(component))
        return badComponentInstance;
    if (description != nullptr)
        *description = component->description;
    if (name != nullptr && nameCapacity > 0) {
        // Cutting leaves the length byte as it was: a five-letter name read into 4 bytes gives the
        // byte 5 and three letters. Callers with a small buffer must bound the length themselves.
        const std::size_t n = std::min(nameCapacity, component->name.size());
        std::memcpy(name, component->name.data(), n);
    }
    return noErr;
}

OSStatus GetComponentInfoString(Component component, std::uint8_t* info, std::size_t capacity)
{
    std::lock_guard lock(g_Lock);
    if (component == nullptr || !IsKnown(component))
        return badComponentInstance;
    if (info != nullptr && capacity > 0) {
        // A component without an information string answers with one zero byte, a valid empty
        // string.
        const std::vector<std::uint8_t> none{0};
        const auto& text = component->info.empty() ? none : component->info;
        std::memcpy(info, text.data(), std::min(capacity, text.size()));
    }
    return noErr;
}

OSStatus GetComponentResourceFile(Component component, char* path, std::size_t capacity)
{
    std::lock_guard lock(g_Lock);
    if (component == nullptr || !IsKnown(component))
        return badComponentInstance;
    if (path == nullptr || capacity == 0)
        return paramErr;
    const std::string& file = component->resourceFile;
    // Equal sizes fail too, because the terminating NUL needs a byte: a path of 10 characters
    // needs a capacity of 11. Nothing is written when it does not fit.
    if (file.size() >= capacity)
        return paramErr;
    std::memcpy(path, file.c_str(), file.size() + 1);
    return noErr;
}

Component GetComponentOf(ComponentInstance instance)
{
    return IsLive(instance) ? instance->component : nullptr;
}

// Opens in three steps: find the routine under the lock, list the new instance, then send the open
// selector without the lock. The result pointer is cleared first, so after any later failure the
// caller holds null.
OSStatus OpenAComponent(Component component, ComponentInstance* instance)
{
    if (instance == nullptr)
        return paramErr;
    *instance = nullptr;
    ComponentRoutine routine;
    {
        std::lock_guard lock(g_Lock);
        const bool known = std::any_of(g_Components.begin(), g_Components.end(),
                                       [&](const auto& c) { return c.get() == component; });
        // The lookup comes before RoutineOf because that dereferences the component; a null or
        // stale handle ends as badComponentInstance.
        routine = known ? RoutineOf(*component) : nullptr;
    }
    if (routine == nullptr)
        return badComponentInstance;
    auto* opened = new ComponentInstanceRecord{component};
    {
        std::lock_guard lock(g_Lock);
        // The instance must be listed before the open call, or a component that sets its storage
        // while opening would find its own instance refused.
        g_Instances.insert(opened);
    }
    ComponentParameters open{kComponentOpenSelect, {std::intptr_t(opened)}};
    const ComponentResult result = routine(&open, nullptr);
    // A component that refuses to open gets no close call, so it has to release whatever it
    // allocated before returning the error.
    if (result != noErr) {
        std::lock_guard lock(g_Lock);
        g_Instances.erase(opened);
        delete opened;
        return result;
    }
    *instance = opened;
    return noErr;
}

// The instance stays listed during the close call, so the component can still read its storage.
// Afterwards it is removed and deleted whatever the component returned, and the handle must not be
// used again.
OSStatus CloseComponent(ComponentInstance instance)
{
    if (!IsLive(instance))
        return badComponentInstance;
    ComponentParameters close{kComponentCloseSelect, {std::intptr_t(instance)}};
    const ComponentResult result = instance->component->routine(&close, instance->storage);
    std::lock_guard lock(g_Lock);
    g_Instances.erase(instance);
    delete instance;
    return result;
}

// Does nothing for an instance that is not open. A component typically calls this while handling
// the open selector, since its storage is null until then.
void SetComponentInstanceStorage(ComponentInstance instance, void* storage)
{
    if (IsLive(instance))
        instance->storage = storage;
}

void* GetComponentInstanceStorage(ComponentInstance instance)
{
    return IsLive(instance) ? instance->storage : nullptr;
}

// The common path of the Audio Unit calls. The routine needs no null check, because OpenAComponent
// makes no instance without one.
ComponentResult CallComponent(ComponentInstance instance, ComponentParameters* params)
{
    if (params == nullptr)
        return badComponentSelector;
    if (!IsLive(instance))
        return badComponentInstance;
    // Open and close are refused here because they go with listing and deleting the instance,
    // which OpenAComponent and CloseComponent do.
    if (params->what == kComponentOpenSelect || params->what == kComponentCloseSelect)
        return badComponentSelector;
    return instance->component->routine(params, instance->storage);
}

// Passes on the same parameter record, so the target sees the original selector and arguments but
// runs with its own storage. Open and close cannot be delegated this way.
ComponentResult DelegateComponentCall(ComponentParameters* originalParams, ComponentInstance instance)
{
    return CallComponent(instance, originalParams);
}

OSStatus AudioUnitInitialize(AudioUnit unit)
{
    return Call(unit, kAudioUnitInitializeSelect, {});
}

OSStatus AudioUnitUninitialize(AudioUnit unit)
{
    return Call(unit, kAudioUnitUninitializeSelect, {});
}

OSStatus AudioUnitGetPropertyInfo(AudioUnit unit, std::uint32_t id, std::uint32_t scope, std::uint32_t element,
                                  std::uint32_t* size, bool* writable)
{
    return Call(unit, kAudioUnitGetPropertyInfoSelect,
                {std::intptr_t(id), std::intptr_t(scope), std::intptr_t(element), std::intptr_t(size),
                 std::intptr_t(writable)});
}

OSStatus AudioUnitGetProperty(AudioUnit unit, std::uint32_t id, std::uint32_t scope, std::uint32_t element,
                              void* data, std::uint32_t* size)
{
    return Call(unit, kAudioUnitGetPropertySelect,
                {std::intptr_t(id), std::intptr_t(scope), std::intptr_t(element), std::intptr_t(data),
                 std::intptr_t(size)});
}

OSStatus AudioUnitSetProperty(AudioUnit unit, std::uint32_t id, std::uint32_t scope, std::uint32_t element,
                              const void* data, std::uint32_t size)
{
    return Call(unit, kAudioUnitSetPropertySelect,
                {std::intptr_t(id), std::intptr_t(scope), std::intptr_t(element), std::intptr_t(data),
                 std::intptr_t(size)});
}

OSStatus AudioUnitGetParameter(AudioUnit unit, std::uint32_t id, std::uint32_t scope, std::uint32_t element,
                               float* value)
{
    return Call(unit, kAudioUnitGetParameterSelect,
                {std::intptr_t(id), std::intptr_t(scope), std::intptr_t(element), std::intptr_t(value)});
}

OSStatus AudioUnitSetParameter(AudioUnit unit, std::uint32_t id, std::uint32_t scope, std::uint32_t element,
                               float value, std::uint32_t offset)
{
    // The value goes as bits in the fourth slot; the receiving routine has to copy them back into
    // a float and not convert the number.
    return Call(unit, kAudioUnitSetParameterSelect,
                {std::intptr_t(id), std::intptr_t(scope), std::intptr_t(element), FloatBits(value),
                 std::intptr_t(offset)});
}

OSStatus AudioUnitRender(AudioUnit unit, std::uint32_t* flags, const void* timeStamp, std::uint32_t bus,
                         std::uint32_t frames, void* buffers)
{
    return Call(unit, kAudioUnitRenderSelect,
                {std::intptr_t(flags), std::intptr_t(timeStamp), std::intptr_t(bus), std::intptr_t(frames),
                 std::intptr_t(buffers)});
}

OSStatus MusicDeviceMIDIEvent(AudioUnit unit, std::uint32_t status, std::uint32_t data1, std::uint32_t data2,
                              std::uint32_t offset)
{
    return Call(unit, kMusicDeviceMIDIEventSelect,
                {std::intptr_t(status), std::intptr_t(data1), std::intptr_t(data2), std::intptr_t(offset)});
}

// The granularity and the notification interval are ignored, because events are delivered at once
// and not gathered.
OSStatus AUEventListenerCreate(AUEventListenerProc proc, void* userData, double, double,
                               AUEventListenerRef* listener)
{
    if (proc == nullptr || listener == nullptr)
        return paramErr;
    *listener = new AUListenerBase{proc, userData, {}};
    std::lock_guard lock(g_Lock);
    g_Listeners.push_back(*listener);
    return noErr;
}

// The event is copied, so the caller's structure may go afterwards. Adding the same event again is
// accepted, but a notification then uses the first matching entry alone.
OSStatus AUEventListenerAddEventType(AUEventListenerRef listener, void* object, const AudioUnitEvent* event)
{
    if (event == nullptr)
        return paramErr;
    std::lock_guard lock(g_Lock);
    if (std::find(g_Listeners.begin(), g_Listeners.end(), listener) == g_Listeners.end())
        return paramErr;
    listener->events.emplace_back(object, *event);
    return noErr;
}

// The lookup makes a second disposal of the same handle return paramErr instead of deleting twice.
OSStatus AUListenerDispose(AUListenerBase* listener)
{
    std::lock_guard lock(g_Lock);
    const auto it = std::find(g_Listeners.begin(), g_Listeners.end(), listener);
    if (it == g_Listeners.end())
        return paramErr;
    g_Listeners.erase(it);
    delete listener;
    return noErr;
}

// Works in two passes: collect the matching listeners under the lock, then call them without it,
// so that a callback may itself add, dispose of or notify listeners.
OSStatus AUEventListenerNotify(AUEventListenerRef sendingListener, void*, const AudioUnitEvent* event)
{
    if (event == nullptr)
        return paramErr;
    const AudioUnitParameter& p = event->mArgument;
    float value = 0.0f;
    // Read before the lock is taken, since the call checks the instance under that same lock.
    // Gesture events carry 0, and so does a change whose unit is no longer open.
    if (event->mEventType == kAudioUnitEvent_ParameterValueChange)
        AudioUnitGetParameter(p.mAudioUnit, p.mParameterID, p.mScope, p.mElement, &value);
    struct Delivery {
        AUListenerBase* listener;
        void* object;
    };
    std::vector<Delivery> deliveries;
    {
        std::lock_guard lock(g_Lock);
        for (AUListenerBase* listener : g_Listeners) {
            // The sender does not hear its own change. With a null sender nobody is left out.
            if (listener == sendingListener)
                continue;
            for (const auto& [object, added] : listener->events)
                if (added.mEventType == event->mEventType && added.mArgument.mAudioUnit == p.mAudioUnit &&
                    added.mArgument.mParameterID == p.mParameterID && added.mArgument.mScope == p.mScope &&
                    added.mArgument.mElement == p.mElement) {
                    deliveries.push_back({listener, object});
                    // One delivery per listener, however many of its entries match.
                    break;
                }
        }
    }
    for (const Delivery& d : deliveries) {
        AUEventListenerProc proc = nullptr;
        void* userData = nullptr;
        {
            // A listener disposed of by an earlier delivery hears nothing more.
            std::lock_guard lock(g_Lock);
            if (std::find(g_Listeners.begin(), g_Listeners.end(), d.listener) == g_Listeners.end())
                continue;
            // Copied under the lock, so that the call below reads nothing from the listener
            // record.
            proc = d.listener->proc;
            userData = d.listener->userData;
        }
        proc(userData, d.object, event, 0, value);
    }
    return noErr;
}

OSStatus AUParameterListenerNotify(AUParameterListenerRef sendingListener, void* sendingObject,
                                   const AudioUnitParameter* parameter)
{
    if (parameter == nullptr)
        return paramErr;
    const AudioUnitEvent event{kAudioUnitEvent_ParameterValueChange, *parameter};
    return AUEventListenerNotify(sendingListener, sendingObject, &event);
}

// The buffer must hold 32 bytes, the size given to snprintf. The digits are significant digits,
// limited to 1 to 17: with 3, 0.123456 becomes "0.123" and 12345.6 becomes "1.23e+04".
char* AUParameterFormatValue(double value, const AudioUnitParameter*, char* buffer, std::uint32_t digits)
{
    if (buffer == nullptr)
        return nullptr;
    const int precision = int(std::clamp<std::uint32_t>(digits, 1, 17));
    std::snprintf(buffer, 32, "%.*g", precision, value);
    return buffer;
}

OSStatus InstallEventLoopTimer(double delaySeconds, double intervalSeconds, EventLoopTimerProc proc,
                               void* userData, EventLoopTimerRef* timer)
{
    if (proc == nullptr || timer == nullptr)
        return paramErr;
    // Made before the timer because the callback captures it and passes it as the timer reference;
    // the source id is filled in once the loop has given one.
    auto* record = new EventLoopTimerRecord{Platform::RunLoop::CurrentHandle(), 0};
    // Seconds become whole milliseconds: 0.25 gives 250, and a negative delay counts as 0. The
    // interval is held to at least 1 ms, so 0.0002 gives 1 and not 0.
    const int delayMs = int(std::lround(std::max(0.0, delaySeconds) * 1000));
    const int intervalMs = std::max(1, int(std::lround(intervalSeconds * 1000)));
    record->source = record->loop->AddTimer(delayMs, intervalMs, [record, proc, userData] { proc(record, userData); });
    *timer = record;
    return noErr;
}

// The source goes first because its callback holds the record that is deleted next. Timers are
// kept in no list to check against, so a reference must be passed here once only.
OSStatus RemoveEventLoopTimer(EventLoopTimerRef timer)
{
    if (timer == nullptr)
        return paramErr;
    timer->loop->RemoveSource(timer->source);
    delete timer;
    return noErr;
}

int RunCurrentEventLoop(double seconds)
{
    Platform::RunLoop& loop = Platform::RunLoop::Current();
    // Zero or less means no waiting for new work: run what is ready and return.
    if (seconds <= 0)
        return loop.RunUntilIdle();
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int ran = 0;
    // Keeps going until the time is up, even after something ran. The remaining time is worked out
    // anew in each round and cut to whole milliseconds, so the last fraction of one is spent on
    // rounds with a timeout of 0.
    for (auto now = std::chrono::steady_clock::now(); now < end; now = std::chrono::steady_clock::now()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count();
        ran += loop.RunOnce(int(std::max<long long>(left, 0))) ? 1 : 0;
    }
    return ran;
}

} // extern "C"
