#include "platform/hosts/vst3/MemoryStream.h"

#include <algorithm>

namespace Steinberg {

MemoryStream* MemoryStream::Create(std::vector<uint8> bytes)
{
    return new MemoryStream(std::move(bytes));
}

tresult MemoryStream::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    if (FUnknown::iid.Matches(iid) || IBStream::iid.Matches(iid)) {
        addRef();
        *obj = static_cast<IBStream*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 MemoryStream::release()
{
    const uint32 count = --m_RefCount;
    if (count == 0)
        delete this;
    return count;
}

tresult MemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead)
{
    if (numBytes < 0 || (buffer == nullptr && numBytes > 0))
        return kInvalidArgument;
    const std::size_t count = std::min(std::size_t(numBytes), m_Bytes.size() - std::min(m_Position, m_Bytes.size()));
    if (count > 0)
        std::copy_n(m_Bytes.begin() + std::ptrdiff_t(m_Position), count, static_cast<uint8*>(buffer));
    m_Position += count;
    if (numBytesRead != nullptr)
        *numBytesRead = int32(count);
    return kResultOk;
}

tresult MemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten)
{
    if (numBytes < 0 || (buffer == nullptr && numBytes > 0))
        return kInvalidArgument;
    const std::size_t end = m_Position + std::size_t(numBytes);
    if (m_Bytes.size() < end)
        m_Bytes.resize(end);
    std::copy_n(static_cast<const uint8*>(buffer), numBytes, m_Bytes.begin() + std::ptrdiff_t(m_Position));
    m_Position = end;
    if (numBytesWritten != nullptr)
        *numBytesWritten = numBytes;
    return kResultOk;
}

tresult MemoryStream::seek(int64 pos, int32 mode, int64* result)
{
    int64 base = 0;
    if (mode == kIBSeekCur)
        base = int64(m_Position);
    else if (mode == kIBSeekEnd)
        base = int64(m_Bytes.size());
    else if (mode != kIBSeekSet)
        return kInvalidArgument;
    if (base + pos < 0)
        return kInvalidArgument;
    m_Position = std::size_t(base + pos);
    if (result != nullptr)
        *result = int64(m_Position);
    return kResultOk;
}

tresult MemoryStream::tell(int64* pos)
{
    if (pos == nullptr)
        return kInvalidArgument;
    *pos = int64(m_Position);
    return kResultOk;
}

} // namespace Steinberg
