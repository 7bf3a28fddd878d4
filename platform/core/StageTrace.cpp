#include "platform/core/StageTrace.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

namespace Platform::StageTrace {

namespace {

// Room for a minute of a busy run; the file stays sparse where nothing was written.
constexpr std::size_t kRecords = 1 << 20;

struct Mapped {
    std::atomic<std::uint64_t> count;
    std::uint64_t unused;
    Record records[kRecords];
};

std::atomic<Mapped*> g_Trace{nullptr};

} // namespace

void Open(const char* program)
{
    const char* folder = std::getenv("QUORVEL_STAGE_TRACE");
    if (!folder || !*folder || g_Trace.load())
        return;
    const std::string path = std::string(folder) + "/" + program + "." + std::to_string(getpid());
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    void* memory = MAP_FAILED;
    if (ftruncate(fd, sizeof(Mapped)) == 0)
        memory = mmap(nullptr, sizeof(Mapped), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (memory != MAP_FAILED)
        g_Trace.store(static_cast<Mapped*>(memory), std::memory_order_release);
}

void Mark(Stage stage)
{
    Mapped* trace = g_Trace.load(std::memory_order_acquire);
    if (!trace)
        return;
    const std::uint64_t at = trace->count.fetch_add(1, std::memory_order_relaxed);
    if (at >= kRecords)
        return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    trace->records[at] = Record{std::uint64_t(now.tv_sec) * 1000000000ull + std::uint64_t(now.tv_nsec), stage, 0};
}

std::vector<Record> ReadAll(const std::string& folder)
{
    std::vector<Record> all;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::uint64_t header[2] = {0, 0};
        if (!in.read(reinterpret_cast<char*>(header), sizeof header))
            continue;
        const std::size_t count = std::min<std::uint64_t>(header[0], kRecords);
        std::vector<Record> records(count);
        in.read(reinterpret_cast<char*>(records.data()), std::streamsize(count * sizeof(Record)));
        records.resize(std::size_t(in.gcount()) / sizeof(Record));
        // A record claimed but not yet written reads as zero.
        for (const Record& record : records)
            if (record.nanos != 0)
                all.push_back(record);
    }
    std::sort(all.begin(), all.end(), [](const Record& a, const Record& b) { return a.nanos < b.nanos; });
    return all;
}

} // namespace Platform::StageTrace
