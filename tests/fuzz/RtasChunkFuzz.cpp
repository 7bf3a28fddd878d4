// The RTAS wrapper's private chunk ('HdQv') as a host restores it from a document: the
// wrapper's code in this program stands where the plug-in manager puts the wrapper
// bundle, with the test plug-in where the manager moves the real one; the host hands the
// instance the chunk it read (header and data, its size the bytes read) through the
// wrapper's own set-chunk routine, then saves the instance's chunk again.
#include "RTASQuorvelClient/RTASQVClient.h"
#include "RTASQuorvelClient/RTASWrapper.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

using namespace Rtas;

namespace {

constexpr Key1 kType = 0x466F6F41;  // the test plug-in's first type

template <class Proc>
Proc Routine(std::int32_t selector)
{
    void* routine = nullptr;
    if (PI_GetRoutineDescriptor(selector, &routine) != 0 || routine == nullptr)
        __builtin_trap();
    return reinterpret_cast<Proc>(routine);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The real plug-in where the wrapper looks for it: beside this program's code.
    namespace fs = std::filesystem;
    const fs::path bundle = RTASWrapper::GetTargetPluginPath();
    const fs::path code = bundle / "Contents/MacOS" / bundle.filename();
    fs::create_directories(code.parent_path());
    fs::copy_file(RTAS_TEST_PLUGIN, code, fs::copy_options::overwrite_existing);
    if (NewMachOPlugIn(bundle.c_str()) != 0)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Key2 key2 = 0;
    if (Routine<InstantiateProc>(kInstantiateProcess)(kType, &key2) != 0)
        return 0;
    // The header is the host's own memory; the data as long as the document's chunk.
    std::vector<std::uint8_t> bytes(std::max(size, sizeof(ChunkHeader)));
    std::memcpy(bytes.data(), data, size);
    auto* chunk = reinterpret_cast<Chunk*>(bytes.data());
    chunk->size = std::int64_t(size);
    chunk->plugInID = std::uint32_t(key2);  // the document's chunk of this instance
    Routine<SetChunkProc>(kSetChunk)(kType, key2, chunk->chunkID, chunk);

    std::int32_t saveSize = 0;
    Routine<GetChunkSizeProc>(kGetChunkSize)(kType, key2, RTASQVClient::kChunkID, &saveSize);
    std::vector<std::uint8_t> saved(std::size_t(std::max(saveSize, std::int32_t(sizeof(ChunkHeader)))));
    Routine<GetChunkProc>(kGetChunk)(kType, key2, RTASQVClient::kChunkID, reinterpret_cast<Chunk*>(saved.data()));
    Routine<KeysProc>(kFreeProcess)(kType, key2);
    return 0;
}
