#include "midi/SharedMemory.h"
#include "platform/core/UserObjects.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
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
    const std::string path = Platform::UserObjectPath(name);
    ASSERT_FALSE(path.empty());
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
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
    Process::UnlinkSharedBlock(name);

    std::unique_ptr<Process::SharedMemoryHost<Record>> host(Process::CreateSharedMemoryHost<Record>(Stem(), 8));
    struct stat st{};
    ASSERT_EQ(stat(Platform::UserObjectPath(Stem() + "8").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_uid, geteuid());
}
