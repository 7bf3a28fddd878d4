// Files others may have put in place are read only when they are regular files: a FIFO
// is refused at once, never waited on.
#include "platform/core/RegularFile.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>

namespace {

// The read, on a thread of its own: a read that waits on a FIFO is let go by a writer that
// opens it, and counts as a failure.
std::optional<std::string> ReadWithin(const std::string& path, std::size_t max, bool& waited)
{
    auto read = std::async(std::launch::async, [&] { return Platform::ReadRegularFile(path, max); });
    waited = read.wait_for(std::chrono::seconds(10)) != std::future_status::ready;
    if (waited)
        close(open(path.c_str(), O_WRONLY | O_NONBLOCK));
    return read.get();
}

} // namespace

TEST(RegularFile, OnlyARegularFileWithinItsBoundIsRead)
{
    Testing::TempFolder folder;
    const std::string plain = folder.WriteFile("plain", "twelve bytes");
    ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
    ASSERT_EQ(symlink(plain.c_str(), (folder / "link").c_str()), 0);
    ASSERT_EQ(symlink((folder / "fifo").c_str(), (folder / "link-to-fifo").c_str()), 0);
    const struct {
        std::string path;
        std::size_t max;
        std::optional<std::string> read;
    } cases[] = {
        {plain, 100, "twelve bytes"},
        {plain, 12, "twelve bytes"},
        {plain, 11, std::nullopt},         // larger than the bound
        {folder / "link", 100, "twelve bytes"},
        {folder / "fifo", 100, std::nullopt},
        {folder / "link-to-fifo", 100, std::nullopt},
        {folder.Path(), 100, std::nullopt},  // a folder
        {folder / "missing", 100, std::nullopt},
        {"/dev/null", 100, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        bool waited = false;
        EXPECT_EQ(ReadWithin(c.path, c.max, waited), c.read);
        EXPECT_FALSE(waited);
    }
}
