#include "midi/SharedMemory.h"

#include <fcntl.h>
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
    const int fd = shm_open(name.c_str(), O_RDWR | (create ? O_CREAT : 0) | O_CLOEXEC, 0600);
    if (fd < 0)
        Fail();
    struct stat st{};
    // A block under our name that another user made is not ours to use or to trust.
    if (fstat(fd, &st) != 0 || st.st_uid != geteuid()) {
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
    shm_unlink(name.c_str());
}

} // namespace Process
