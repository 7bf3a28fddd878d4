#include "midi/SharedMemory.h"

#include "platform/core/UserObjects.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace Process {
namespace {

[[noreturn]] void Fail()
{
    throw MemoryError("Unable to create shared memory");
}

} // namespace

std::string SharedBlockName(const std::string& stem, int id)
{
    char name[256];
    std::snprintf(name, sizeof name, "%s%d", stem.c_str(), id);
    return name;
}

void* MapSharedBlock(const std::string& name, std::size_t size, bool create)
{
    // In this user's own folder, so no other user can open, make or hold it.
    const int fd = Platform::OpenUserObject(name, create);
    if (fd < 0)
        Fail();
    struct stat st{};
    if (fstat(fd, &st) != 0) {
        close(fd);
        Fail();
    }
    if (create) {
        if (ftruncate(fd, off_t(size)) != 0) {
            close(fd);
            Fail();
        }
    } else if (std::size_t(st.st_size) < size) {
        close(fd);
        Fail();
    }
    void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (mapped == MAP_FAILED)
        Fail();
    return mapped;
}

void UnlinkSharedBlock(const std::string& name)
{
    Platform::RemoveUserObject(name);
}

} // namespace Process
