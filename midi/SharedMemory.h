#pragma once
// Named POSIX shared-memory blocks holding one record of a fixed type. The server
// creates hosts (zeroed on creation, name unlinked on destruction); other processes
// open the same block with MapSharedBlock(create = false).
#include "midi/Errors.h"

#include <cstddef>
#include <memory>
#include <string>

namespace Process {

// "%s%d" of stem and id: the block's name.
std::string SharedBlockName(const std::string& stem, int id);
// Opens (and with create, creates) the named block with room for size bytes and maps
// it read-write. The block lies in this user's own folder (platform/core/UserObjects.h),
// where no other user can reach it. Throws MemoryError "Unable to create shared memory".
void* MapSharedBlock(const std::string& name, std::size_t size, bool create);
// Removes the name; the mapping stays valid until the process ends.
void UnlinkSharedBlock(const std::string& name);

template <class T>
class SharedMemoryHost {
public:
    virtual ~SharedMemoryHost() = default;
    virtual T* Get() = 0;
    virtual const T* Get() const = 0;
};

template <class T>
class SharedMemoryOSX {
public:
    SharedMemoryOSX(const std::string& stem, int id)
        : m_Name(SharedBlockName(stem, id)), m_Record(static_cast<T*>(MapSharedBlock(m_Name, sizeof(T), true)))
    {
    }
    T* Record() const { return m_Record; }
    const std::string& Name() const { return m_Name; }

private:
    std::string m_Name;
    T* m_Record;
};

template <class T>
class SharedMemoryHostOSX final : public SharedMemoryHost<T> {
public:
    SharedMemoryHostOSX(const std::string& stem, int id) : m_Memory(stem, id) { Zero(); }
    ~SharedMemoryHostOSX() override { UnlinkSharedBlock(m_Memory.Name()); }
    T* Get() override { return m_Memory.Record(); }
    const T* Get() const override { return m_Memory.Record(); }
    const std::string& Name() const { return m_Memory.Name(); }

private:
    void Zero()
    {
        auto* bytes = reinterpret_cast<volatile unsigned char*>(m_Memory.Record());
        for (std::size_t i = 0; i < sizeof(T); ++i)
            bytes[i] = 0;
    }
    SharedMemoryOSX<T> m_Memory;
};

// Creates (or takes over) the block stem+id and zeroes it. Caller deletes.
template <class T>
SharedMemoryHost<T>* CreateSharedMemoryHost(const std::string& stem, int id)
{
    return new SharedMemoryHostOSX<T>(stem, id);
}

} // namespace Process
