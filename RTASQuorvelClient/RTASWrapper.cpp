/*
 * Stands between the host and a real plug-in. Loading opens the real bundle, fetches its entry
 * points and starts one timer; the host then asks for routines by selector and gets either a
 * function from here, which mostly calls the real routine and adds a step, or the real routine
 * itself. Instantiating may add a record with a client, which later calls find by their pair of
 * keys and freeing removes. The timer drives the clients, and the chunk functions let them keep
 * data in the host's document. All of it shares one global that loading has to fill first.
 */
#include "RTASWrapper.h"
#include "RTASQVClient.h"
#include "SDK/include/Connection.h"
#include "midi/FileSystem.h"
#include "midi/Process.h"
#include "platform/core/Bundle.h"
#include "platform/hosts/audiounit/AudioUnitInterface.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

// Keeps an entry point findable by name in the bundle even when the build hides symbols by
// default.
#define RTAS_EXPORT __attribute__((visibility("default")))

using namespace Rtas;

namespace {

// The state of the one real plug-in. The entry points are null until a load succeeds and again
// after closing, and the code tests for that instead of keeping a separate flag.
struct PlugIn {
    std::string ourBundle;
    std::unique_ptr<Platform::Bundle> thePluginBundle;
    NewPlugInProc newPlugin = nullptr;
    GetRoutineDescriptorProc theDispatcher = nullptr;
    ClosePlugInProc closePlugin = nullptr;
    RealRoutines routines;
    // Null means that no timer runs; a second load sees it set and adds none.
    EventLoopTimerRef timer = nullptr;
    // Held by pointer so that a record keeps its address while the list grows: its client holds a
    // reference to it.
    std::vector<std::unique_ptr<InstanceInfo>> instances;
};

PlugIn g_PlugIn;

// Asks the real plug-in anew at each call. The cast checks nothing, so Proc has to be the
// signature that belongs to the selector.
template <class Proc>
Proc Real(std::int32_t selector)
{
    void* routine = nullptr;
    // Null covers both a plug-in that isn't loaded and a selector it refuses, so a caller needs
    // just one test.
    if (g_PlugIn.theDispatcher == nullptr || g_PlugIn.theDispatcher(selector, &routine) != 0)
        return nullptr;
    return reinterpret_cast<Proc>(routine);
}

// Both keys are compared, since instances of one type share key1. Null is an ordinary answer: not
// every instance gets a record.
InstanceInfo* Find(Key1 key1, Key2 key2)
{
    for (const auto& record : g_PlugIn.instances)
        if (record->key1 == key1 && record->key2 == key2)
            return record.get();
    return nullptr;
}

void Ticker(EventLoopTimerRef, void*)
{
    for (const auto& record : g_PlugIn.instances)
        if (record->client)
            record->client->Update();
}

// Reads the real plug-in's description of an instance into a new record with a client.
void MakeClient(InstanceInfo& record)
{
    const Key1 key1 = record.key1;
    const Key2 key2 = record.key2;
    // The third word is matched against the type key; the first two go to the client as
    // manufacturer and product. They stay 0 when the plug-in has no type routines.
    std::uint32_t entry[3] = {0, 0, 0};
    if (const auto count = Real<CountProc>(kGetNumTypes); count != nullptr) {
        const auto typeEntry = Real<TypeEntryProc>(kGetTypeEntry);
        const int n = count();
        // Types are numbered from 1 to n. Stopping at the match keeps its words in entry, which
        // the next call would overwrite.
        for (int i = 1; i <= n && typeEntry != nullptr; ++i) {
            typeEntry(i, entry);
            if (entry[2] == key1)
                break;
        }
    }
    const auto numControls = Real<KeysProc>(kGetNumControls);
    const auto named = Real<ControlProc>(kIsControlNamed);
    const auto steps = Real<StepsProc>(kGetControlSteps);
    const auto controlName = Real<GetControlNameProc>(kGetControlName);
    const int controls = numControls != nullptr ? numControls(key1, key2) : 0;
    // The host counts controls from 1 and the list from 0, so control 3 lands in params[2].
    // Unnamed controls are added too, or the later ones would shift against the numbers the host
    // reports.
    for (int i = 1; i <= controls; ++i) {
        myParamInfo control;
        control.info.min = 0;
        control.info.step = 1;
        // A maximum below the minimum stays on a control that has no name.
        control.info.max = -1;
        control.info.name[0] = '\0';
        if (named != nullptr && named(key1, key2, i) != 0) {
            // Steps are counted and values start at 0: 128 steps give a maximum of 127.
            control.info.max = (steps != nullptr ? steps(key1, key2, i) : 0) - 1;
            // Larger than the limit of 32 passed along, and cut at index 32 below, so at most 32
            // characters are copied on.
            char name[64] = {};
            if (controlName != nullptr)
                controlName(key1, key2, i, name, 32, 0);
            name[32] = '\0';
            std::strcpy(control.info.name, name);
        }
        record.params.push_back(control);
    }
    // Length-prefixed texts. Zeroed, so that a missing routine leaves a length of 0, an empty
    // name.
    std::uint8_t pluginName[64] = {};
    std::uint8_t mfrName[64] = {};
    if (const auto name = Real<NameProc>(kGetPlugInName))
        name(key1, 32, pluginName);
    if (const auto mfr = Real<ManufacturerNameProc>(kGetManufacturerName))
        mfr(32, mfrName);
    // Bit 11 becomes the client's instrument argument; without the routine it is false.
    std::uint32_t flags = 0;
    if (const auto typeFlags = Real<GetTypeFlagsProc>(kGetTypeFlags))
        typeFlags(key1, 21, &flags);
    std::int32_t kind = 0;
    if (const auto getKind = Real<GetKindProc>(kGetKind))
        getKind(key1, &kind);
    // Comes last because the client keeps a reference to the record and reads its controls from
    // there, so the list has to be complete.
    record.client = std::make_unique<RTASQVClient>(record, g_PlugIn.routines, pluginName, entry[0], entry[1], key1,
                                                   mfrName, kind, (flags & (1u << 11)) != 0,
                                                   RTASWrapper::GetTargetPluginPath());
}

// Focus is asked for only after the real window routine succeeded, and only for an instance with a
// client.
Result PI_ActivateWindow(Key1 key1, Key2 key2)
{
    const auto real = Real<KeysProc>(kActivateWindow);
    const Result result = real != nullptr ? real(key1, key2) : kNoRoutine;
    if (result == 0)
        if (InstanceInfo* record = Find(key1, key2); record != nullptr && record->client)
            record->client->GetConnection()->SetAutoFocus();
    return result;
}

// The real plug-in makes the instance first, as its key is needed for the record. Its failure goes
// back unchanged and leaves no record.
Result PI_InstantiateProcess(Key1 key1, Key2* keyOut)
{
    const auto real = Real<InstantiateProc>(kInstantiateProcess);
    if (real == nullptr)
        return kNoRoutine;
    const Result result = real(key1, keyOut);
    if (result != 0 || keyOut == nullptr)
        return result;
    // One client per type key until that instance had a document's chunk set.
    for (const auto& record : g_PlugIn.instances)
        if (record->key1 == key1 && !record->chunkSet)
            return 0;
    // Reached only when each recorded instance of this type had a chunk set, or when there is
    // none. The keys are filled in before MakeClient, which passes them to the real routines.
    auto record = std::make_unique<InstanceInfo>();
    record->key1 = key1;
    record->key2 = *keyOut;
    g_PlugIn.instances.push_back(std::move(record));
    MakeClient(*g_PlugIn.instances.back());
    return 0;
}

// Erasing the record destroys its client too, after the real routine ran and whatever it answered.
// An instance without a record matches nothing.
Result PI_FreeProcess(Key1 key1, Key2 key2)
{
    const auto real = Real<KeysProc>(kFreeProcess);
    const Result result = real != nullptr ? real(key1, key2) : kNoRoutine;
    auto& instances = g_PlugIn.instances;
    instances.erase(std::remove_if(instances.begin(), instances.end(),
                                   [&](const auto& r) { return r->key1 == key1 && r->key2 == key2; }),
                    instances.end());
    return result;
}

// The report of a host change: the echo of a server write while its countdown runs.
// Control numbers outside the instance's list report nothing.
void Report(Key1 key1, Key2 key2, std::int32_t control)
{
    InstanceInfo* record = Find(key1, key2);
    if (record == nullptr || !record->client || control < 1 || std::size_t(control) > record->params.size())
        return;
    // Control 3 of the host is index 2 here. The countdown is read at this moment, so a report
    // counts as an echo only if it arrives before the ticks run out.
    record->client->GetConnection()->SendEvent(control - 1, record->client->IsEcho(control - 1));
}

// The real routine runs before the report, so that the plug-in already holds the new value when
// the client describes it.
Result PI_UpdateControlValue(Key1 key1, Key2 key2, std::int32_t control, std::int32_t value)
{
    const auto real = Real<SetControlValueProc>(kUpdateControlValue);
    const Result result = real != nullptr ? real(key1, key2, control, value) : kNoRoutine;
    Report(key1, key2, control);
    return result;
}

// The fourth argument is a change, not a value. That makes no difference to the report, which
// carries only the control.
Result PI_UpdateControlRelative(Key1 key1, Key2 key2, std::int32_t control, std::int32_t delta)
{
    const auto real = Real<SetControlValueProc>(kUpdateControlRelative);
    const Result result = real != nullptr ? real(key1, key2, control, delta) : kNoRoutine;
    Report(key1, key2, control);
    return result;
}

// Adds the private chunk to the real ones: a plug-in with 2 chunks shows the host 3.
Result PI_GetNumChunks(Key1 key1, Key2 key2, std::int32_t* count)
{
    const auto real = Real<GetNumChunksProc>(kGetNumChunks);
    const Result result = real != nullptr ? real(key1, key2, count) : kNoRoutine;
    if (count != nullptr)
        *count += 1;
    return result;
}

// Chunk indexes start at 1 and the private chunk follows the real ones. With 2 real chunks, index
// 3 is ours and 1 and 2 go to the plug-in, so this has to agree with PI_GetNumChunks.
Result PI_GetIndexedChunkID(Key1 key1, Key2 key2, std::int32_t index, std::uint32_t* id)
{
    std::int32_t realCount = 0;
    const auto count = Real<GetNumChunksProc>(kGetNumChunks);
    const Result counted = count != nullptr ? count(key1, key2, &realCount) : kNoRoutine;
    if (index == realCount + 1) {
        if (id != nullptr)
            *id = RTASQVClient::kChunkID;
        return counted;
    }
    const auto real = Real<GetIndexedChunkIDProc>(kGetIndexedChunkID);
    return real != nullptr ? real(key1, key2, index, id) : kNoRoutine;
}

Result PI_DescribeChunk(Key1 key1, Key2 key2, std::uint32_t id, std::uint8_t* name)
{
    if (id == RTASQVClient::kChunkID) {
        static const char kName[] = "Haldmere Quorvel Data";
        if (name != nullptr) {
            // A length byte of 21, then the 21 characters without their terminator.
            name[0] = std::uint8_t(sizeof kName - 1);
            std::memcpy(name + 1, kName, sizeof kName - 1);
        }
        return 0;
    }
    const auto real = Real<DescribeChunkProc>(kDescribeChunk);
    return real != nullptr ? real(key1, key2, id, name) : kNoRoutine;
}

// The private size is fixed, and PI_SetChunk takes the same number as its minimum; the two have to
// change together.
Result PI_GetChunkSize(Key1 key1, Key2 key2, std::uint32_t id, std::int32_t* size)
{
    if (id == RTASQVClient::kChunkID) {
        if (size != nullptr)
            *size = RTASQVClient::kChunkSize;
        return 0;
    }
    const auto real = Real<GetChunkSizeProc>(kGetChunkSize);
    return real != nullptr ? real(key1, key2, id, size) : kNoRoutine;
}

Result PI_GetChunk(Key1 key1, Key2 key2, std::uint32_t id, Chunk* chunk)
{
    if (id == RTASQVClient::kChunkID) {
        InstanceInfo* record = Find(key1, key2);
        // An instance can exist without a client, and then there is nothing to save: the host gets
        // an error, not an unfilled chunk.
        if (record == nullptr || !record->client || chunk == nullptr)
            return 1;
        record->client->FillChunk(*chunk);
        return 0;
    }
    const auto real = Real<GetChunkProc>(kGetChunk);
    return real != nullptr ? real(key1, key2, id, chunk) : kNoRoutine;
}

Result PI_SetChunk(Key1 key1, Key2 key2, std::uint32_t id, const Chunk* chunk)
{
    // Set for any chunk, private or real, and before its content is looked at. From then on
    // PI_InstantiateProcess may give another instance of this type a client.
    if (InstanceInfo* record = Find(key1, key2))
        record->chunkSet = true;
    if (id == RTASQVClient::kChunkID) {
        // A document's chunk shorter than ours does not hold the fields read from it.
        if (chunk == nullptr || chunk->size < RTASQVClient::kChunkSize)
            return 0;
        // The chunk names the instance it was saved from. If that is not this one's key2 it is
        // dropped, still with 0 as the answer.
        for (const auto& record : g_PlugIn.instances)
            if (record->key1 == key1 && record->key2 == key2 &&
                std::uint32_t(record->key2) == chunk->plugInID && record->client) {
                record->client->IAmLoadingInstance(chunk->data);
                break;
            }
        return 0;
    }
    const auto real = Real<SetChunkProc>(kSetChunk);
    return real != nullptr ? real(key1, key2, id, chunk) : kNoRoutine;
}

// The private chunk is reported as equal without a comparison, and the real plug-in never sees an
// identifier it doesn't know.
Result PI_CompareActiveChunk(Key1 key1, Key2 key2, const Chunk* chunk, std::uint8_t* differs)
{
    if (chunk != nullptr && chunk->chunkID == RTASQVClient::kChunkID) {
        if (differs != nullptr)
            *differs = 0;
        return 0;
    }
    const auto real = Real<CompareActiveChunkProc>(kCompareActiveChunk);
    return real != nullptr ? real(key1, key2, chunk, differs) : kNoRoutine;
}

// Null means that the real routine is handed out. The casts hide the signatures, so each function
// has to match what the host expects for its selector.
void* OwnRoutine(std::int32_t selector)
{
    switch (selector) {
    case kActivateWindow:
        return reinterpret_cast<void*>(&PI_ActivateWindow);
    case kInstantiateProcess:
        return reinterpret_cast<void*>(&PI_InstantiateProcess);
    case kFreeProcess:
        return reinterpret_cast<void*>(&PI_FreeProcess);
    case kGetNumChunks:
        return reinterpret_cast<void*>(&PI_GetNumChunks);
    case kGetIndexedChunkID:
        return reinterpret_cast<void*>(&PI_GetIndexedChunkID);
    case kDescribeChunk:
        return reinterpret_cast<void*>(&PI_DescribeChunk);
    case kGetChunkSize:
        return reinterpret_cast<void*>(&PI_GetChunkSize);
    case kGetChunk:
        return reinterpret_cast<void*>(&PI_GetChunk);
    case kSetChunk:
        return reinterpret_cast<void*>(&PI_SetChunk);
    case kUpdateControlValue:
        return reinterpret_cast<void*>(&PI_UpdateControlValue);
    case kUpdateControlRelative:
        return reinterpret_cast<void*>(&PI_UpdateControlRelative);
    case kCompareActiveChunk:
        return reinterpret_cast<void*>(&PI_CompareActiveChunk);
    default:
        return nullptr;
    }
}

} // namespace

namespace RTASWrapper {

// Maps "Pro Tools/Plug-Ins/Foo.dpm" to "Pro Tools/Plug-Ins (Unused)/Quorvel Plug-Ins/Foo.dpm".
std::string GetTargetPluginPath()
{
    const std::string own = Process::GetBundleName();
    // Without a slash, npos + 1 wraps to 0 and the whole text is the name.
    const std::string name = own.substr(own.find_last_of('/') + 1);
    std::string dir = GetDirectory(own);
    const auto at = dir.find("Plug-Ins");
    if (at != std::string::npos)
        dir.erase(at);
    return AppendPath(AppendPath(AppendPath(dir, "Plug-Ins (Unused)"), "Quorvel Plug-Ins"), name);
}

} // namespace RTASWrapper

extern "C" {

RTAS_EXPORT Result NewMachOPlugIn(const char* bundlePath)
{
    g_PlugIn.ourBundle = bundlePath != nullptr ? bundlePath : "";
    const std::string path = RTASWrapper::GetTargetPluginPath();
    g_PlugIn.thePluginBundle = Platform::Bundle::Load(path);
    if (!g_PlugIn.thePluginBundle) {
        std::printf("Quorvel Pro Tools wrapper: Target plugin not found - %.511s\n", path.c_str());
        return kFileNotFound;
    }
    const Platform::Bundle& real = *g_PlugIn.thePluginBundle;
    g_PlugIn.newPlugin = reinterpret_cast<NewPlugInProc>(real.GetFunction(kNewPlugIn));
    g_PlugIn.theDispatcher = reinterpret_cast<GetRoutineDescriptorProc>(real.GetFunction(kGetRoutineDescriptor));
    g_PlugIn.closePlugin = reinterpret_cast<ClosePlugInProc>(real.GetFunction(kClosePlugIn));
    // All three or none: clearing a partial set lets later code test the dispatcher alone.
    if (g_PlugIn.newPlugin == nullptr || g_PlugIn.theDispatcher == nullptr || g_PlugIn.closePlugin == nullptr) {
        std::printf("Quorvel Pro Tools wrapper: entry point(s) missing for plugin - %.511s\n", path.c_str());
        g_PlugIn.newPlugin = nullptr;
        g_PlugIn.theDispatcher = nullptr;
        g_PlugIn.closePlugin = nullptr;
        return kFileNotFound;
    }
    // Needs theDispatcher set above, as Real goes through it. Clients refer to this struct, so it
    // is filled before the first of them can exist.
    g_PlugIn.routines = {Real<GetControlValueProc>(kGetControlValue), Real<SetControlValueProc>(kSetControlValue),
                         Real<SetControlValueProc>(kUpdateControlValue),
                         Real<MapControlValToStringProc>(kMapControlValToString), Real<SetBypassProc>(kSetBypass)};
    // The real plug-in is given its own bundle's path, not the wrapper's.
    const Result result = g_PlugIn.newPlugin(path.c_str());
    // First fires after half a second, then every 5 ms, so an echo countdown of 10 ticks lasts
    // about 50 ms.
    if (g_PlugIn.timer == nullptr)
        InstallEventLoopTimer(0.5, 0.005, &Ticker, nullptr, &g_PlugIn.timer);
    return result;
}

RTAS_EXPORT Result PI_GetRoutineDescriptor(std::int32_t selector, void** routine)
{
    if (g_PlugIn.theDispatcher == nullptr)
        return kNoRoutine;
    // Our functions are handed out without asking whether the real plug-in has a counterpart; they
    // look it up when called and answer kNoRoutine if it is missing.
    if (void* own = OwnRoutine(selector)) {
        if (routine != nullptr)
            *routine = own;
        return 0;
    }
    return g_PlugIn.theDispatcher(selector, routine);
}

RTAS_EXPORT void CloseMachOPlugIn()
{
    // The timer goes first, so that no tick reaches a client while the real plug-in shuts down.
    // The bundle goes last, after every pointer into its code is cleared.
    if (g_PlugIn.timer != nullptr)
        RemoveEventLoopTimer(g_PlugIn.timer);
    g_PlugIn.timer = nullptr;
    g_PlugIn.ourBundle.clear();
    if (g_PlugIn.closePlugin != nullptr)
        g_PlugIn.closePlugin();
    g_PlugIn.newPlugin = nullptr;
    g_PlugIn.theDispatcher = nullptr;
    g_PlugIn.closePlugin = nullptr;
    g_PlugIn.routines = {};
    // Records left stay, as the host never freed them; their clients stop calling the
    // real plug-in once it is gone.
    g_PlugIn.thePluginBundle.reset();
}

} // extern "C"
