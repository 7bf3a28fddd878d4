#include "Stages.h"

#include "Percentile.h"

#include "platform/core/StageTrace.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace Bench {

namespace {

using namespace Platform::StageTrace;

// The stretches of one move, each in ms, in the order the move passes them.
enum Stretch {
    kToJack,        // handed to JACK -> the server's process callback has it
    kToThread,      // -> the tick's thread is awake for it (woken, or already ticking)
    kToTick,        // -> the tick that handles it begins (the rest between early ticks)
    kToWrite,       // -> that tick wrote the parameter to the client
    kToClient,      // -> the client's loop woke
    kToParam,       // -> the client applied it
    kStretches
};

const char* const kNames[kStretches] = {"to server's JACK callback", "to tick thread awake",  "to tick start",
                                        "tick start to client write", "to client woke",      "to client param"};

struct Traced {
    double total = 0;
    double extra = 0;         // over the one hop
    std::array<double, kStretches> ms{};
    bool woke = false;        // the thread came out of its wait for it
    bool midTick = false;     // a tick was running when it came
    bool readThread = false;  // the read thread queued it before the tick did
};

// The first record of the stage in [from, to); 0 when none.
std::uint64_t First(const std::vector<Record>& records, Stage stage, std::uint64_t from, std::uint64_t to)
{
    auto it = std::lower_bound(records.begin(), records.end(), from,
                               [](const Record& r, std::uint64_t t) { return r.nanos < t; });
    for (; it != records.end() && it->nanos < to; ++it)
        if (it->stage == stage)
            return it->nanos;
    return 0;
}

// The last record of the stage in [from, to); 0 when none.
std::uint64_t Last(const std::vector<Record>& records, Stage stage, std::uint64_t from, std::uint64_t to)
{
    std::uint64_t last = 0;
    auto it = std::lower_bound(records.begin(), records.end(), from,
                               [](const Record& r, std::uint64_t t) { return r.nanos < t; });
    for (; it != records.end() && it->nanos < to; ++it)
        if (it->stage == stage)
            last = it->nanos;
    return last;
}

double Ms(std::uint64_t from, std::uint64_t to)
{
    return to > from ? double(to - from) / 1e6 : 0.0;
}

bool Trace(const std::vector<Record>& records, const Move& move, Traced& traced)
{
    const std::uint64_t jack = First(records, kJackInput, move.sent, move.done);
    const std::uint64_t queued = jack ? First(records, kInputQueued, jack, move.done) : 0;
    const std::uint64_t write = queued ? First(records, kClientWrite, queued, move.done) : 0;
    const std::uint64_t param = write ? First(records, kClientParam, write, move.done + 1) : 0;
    if (!param || !move.hop)
        return false;
    // A client that was awake already (its timer's update) applies it without waking.
    const std::uint64_t clientWoke = Last(records, kClientWoke, write, param);
    const std::uint64_t woke = clientWoke ? clientWoke : write;
    // The tick that wrote it began before the write: before the input came when a tick
    // was running then.
    const std::uint64_t tick = Last(records, kTickStart, move.sent - 100000000ull, write);
    const std::uint64_t threadWoke = First(records, kThreadWoke, jack, write);
    traced.midTick = tick < jack;
    traced.woke = threadWoke != 0;
    const std::uint64_t ready = threadWoke ? threadWoke : std::max(tick, jack);
    const std::uint64_t start = std::max(tick, ready);
    traced.readThread = queued < start;
    traced.total = Ms(move.sent, move.done);
    traced.extra = traced.total - Ms(move.sent, move.hop);
    traced.ms = {Ms(move.sent, jack), Ms(jack, ready), Ms(ready, start), Ms(start, write), Ms(write, woke),
                 Ms(woke, param)};
    return true;
}

void PrintGroup(const char* what, const std::vector<Traced>& group)
{
    if (group.empty())
        return;
    std::array<double, kStretches> sum{};
    double total = 0, extra = 0;
    int woke = 0, midTick = 0, readThread = 0;
    for (const Traced& t : group) {
        for (int s = 0; s < kStretches; ++s)
            sum[std::size_t(s)] += t.ms[std::size_t(s)];
        total += t.total;
        extra += t.extra;
        woke += t.woke;
        midTick += t.midTick;
        readThread += t.readThread;
    }
    const double n = double(group.size());
    std::printf("  %s (%zu moves, %.2f ms on average, %.2f ms over the one hop; %d came while a tick ran, %d "
                "woke the thread, %d were queued by the read thread):\n",
                what, group.size(), total / n, extra / n, midTick, woke, readThread);
    for (int s = 0; s < kStretches; ++s)
        std::printf("    %-28s %.3f ms\n", kNames[s], sum[std::size_t(s)] / n);
}

// Each stretch's median, 90th and 99th percentile over all traced moves, each stretch
// ranked on its own: which wake-up has the long tail, whichever moves it fell on.
void PrintPercentiles(const std::vector<Traced>& traced)
{
    std::printf("  each stretch over all %zu moves (median / 90th / 99th percentile):\n", traced.size());
    std::vector<double> ms(traced.size());
    for (int s = 0; s < kStretches; ++s) {
        for (std::size_t i = 0; i < traced.size(); ++i)
            ms[i] = traced[i].ms[std::size_t(s)];
        std::sort(ms.begin(), ms.end());
        std::printf("    %-28s %.3f / %.3f / %.3f ms\n", kNames[s], Percentile(ms, 50), Percentile(ms, 90),
                    Percentile(ms, 99));
    }
}

} // namespace

void ReportStages(const std::vector<Move>& moves, const std::string& folder)
{
    const std::vector<Record> records = ReadAll(folder);
    std::vector<Traced> traced;
    for (const Move& move : moves) {
        Traced one;
        if (Trace(records, move, one))
            traced.push_back(one);
    }
    std::printf("stages of %zu of %zu moves:\n", traced.size(), moves.size());
    if (traced.size() < 20)
        return;
    // By the time over the one hop: what the path adds to the bytes' arrival.
    std::sort(traced.begin(), traced.end(), [](const Traced& a, const Traced& b) { return a.extra < b.extra; });
    const std::size_t n = traced.size();
    PrintGroup("the middle fifth", {traced.begin() + std::ptrdiff_t(n * 2 / 5), traced.begin() + std::ptrdiff_t(n * 3 / 5)});
    PrintGroup("the slowest twentieth", {traced.begin() + std::ptrdiff_t(n * 95 / 100), traced.end()});
    PrintGroup("the slowest hundredth", {traced.begin() + std::ptrdiff_t(n * 99 / 100), traced.end()});
    PrintPercentiles(traced);
    std::fflush(stdout);
}

} // namespace Bench
