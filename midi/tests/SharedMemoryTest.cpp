#include "midi/SharedMemory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <memory>

namespace {

struct Record {
    int words[100];
};

std::string Stem()
{
    return "QuorvelTest" + std::to_string(getpid()) + "_";
}

} // namespace

TEST(SharedMemory, AHostStartsZeroedAndASecondHostZeroesTheSameMemory)
{
    std::unique_ptr<Process::SharedMemoryHost<Record>> first(Process::CreateSharedMemoryHost<Record>(Stem(), 5));
    EXPECT_EQ(first->Get()->words[99], 0);
    first->Get()->words[3] = 77;

    auto* seen = static_cast<Record*>(Process::MapSharedBlock(Stem() + "5", sizeof(Record), false));
    EXPECT_EQ(seen->words[3], 77) << "another mapping sees the host's record";

    std::unique_ptr<Process::SharedMemoryHost<Record>> second(Process::CreateSharedMemoryHost<Record>(Stem(), 5));
    EXPECT_EQ(first->Get()->words[3], 0);
}

TEST(SharedMemory, DestroyingTheHostUnlinksTheNameButKeepsTheMapping)
{
    Record* record;
    {
        std::unique_ptr<Process::SharedMemoryHost<Record>> host(Process::CreateSharedMemoryHost<Record>(Stem(), 6));
        record = host->Get();
    }
    record->words[0] = 1;  // still mapped
    EXPECT_THROW(Process::MapSharedBlock(Stem() + "6", sizeof(Record), false), MemoryError);
}

TEST(SharedMemory, ABlockOfAnotherUserIsRefusedAndNewBlocksArePrivate)
{
    const std::string name = Stem() + "7";
    const int fd = shm_open(name.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    struct stat st{};
    fstat(fd, &st);
    if (geteuid() == 0) {
        ASSERT_EQ(fchown(fd, 12345, 12345), 0);
        try {
            Process::MapSharedBlock(name, sizeof(Record), true);
            ADD_FAILURE() << "a foreign block was mapped";
        } catch (const MemoryError& e) {
            EXPECT_STREQ(e.what(), "Unable to create shared memory");
        }
    }
    close(fd);
    shm_unlink(name.c_str());

    std::unique_ptr<Process::SharedMemoryHost<Record>> host(Process::CreateSharedMemoryHost<Record>(Stem(), 8));
    const int again = shm_open((Stem() + "8").c_str(), O_RDONLY, 0);
    ASSERT_GE(again, 0);
    fstat(again, &st);
    close(again);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}
