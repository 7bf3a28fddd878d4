#pragma once
// The opening side of a named shared-memory block holding one record of type T: it
// maps the block the server made (with OrCreate, creating it empty when the server has
// not yet) and never clears, stamps or unlinks it.
//
// Thread contract: the mapping is fixed for the object's life; what the record holds is
// shared with other processes and read and written with atomic operations where polled.
#include "midi/SharedMemory.h"

#include <sys/mman.h>

#include <string>

namespace Process {

template <class T>
class SharedMemoryClient {
public:
    enum class Mode { OrCreate, ExistingOnly };

    // Throws MemoryError "Unable to create shared memory", also when the block does not
    // exist and mode is ExistingOnly.
    SharedMemoryClient(const std::string& stem, int id, Mode mode = Mode::OrCreate)
        : m_Record(static_cast<T*>(MapSharedBlock(SharedBlockName(stem, id), sizeof(T), mode == Mode::OrCreate)))
    {
    }
    ~SharedMemoryClient() { munmap(m_Record, sizeof(T)); }
    SharedMemoryClient(const SharedMemoryClient&) = delete;
    SharedMemoryClient& operator=(const SharedMemoryClient&) = delete;

    T* Get() { return m_Record; }
    const T* Get() const { return m_Record; }

private:
    T* m_Record;
};

} // namespace Process
