#pragma once
// A growing byte stream in memory: what a host hands a plug-in to save its state into
// and to restore it from.
//
// Thread contract: one thread at a time.
#include "platform/hosts/vst3/IBStream.h"

#include <atomic>
#include <string>
#include <vector>

namespace Steinberg {

class MemoryStream final : public IBStream {
public:
    // One reference for the creator.
    static MemoryStream* Create(std::vector<uint8> bytes = {});

    tresult queryInterface(const TUID iid, void** obj) override;
    uint32 addRef() override { return ++m_RefCount; }
    uint32 release() override;
    tresult read(void* buffer, int32 numBytes, int32* numBytesRead) override;
    tresult write(void* buffer, int32 numBytes, int32* numBytesWritten) override;
    tresult seek(int64 pos, int32 mode, int64* result) override;
    tresult tell(int64* pos) override;

    const std::vector<uint8>& Bytes() const { return m_Bytes; }
    std::string Text() const { return std::string(m_Bytes.begin(), m_Bytes.end()); }
    void Rewind() { m_Position = 0; }

private:
    explicit MemoryStream(std::vector<uint8> bytes) : m_Bytes(std::move(bytes)) {}
    ~MemoryStream() = default;

    std::atomic<uint32> m_RefCount{1};
    std::vector<uint8> m_Bytes;
    std::size_t m_Position = 0;
};

} // namespace Steinberg
