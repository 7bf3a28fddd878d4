/*
 * Checks the order, the null value of an empty pop, the collapsing of duplicates, and what callers
 * get while another thread holds the queue's section. Item and Sticky bring their own Null for Pop
 * to return, and Sticky's comparison parks a Collapse inside the section until g_Leave is set.
 */
#include "midi/LocalQueue.h"
#include "testing/FakeClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

struct Item {
    int code = 0;
    static Item Null() { return Item{0x1001}; }
    bool operator==(const Item&) const = default;
};

// An item whose comparison waits, so that a Collapse on another thread keeps the
// queue's section for as long as a test wants.
std::atomic<bool> g_Comparing{false}, g_Leave{false};
struct Sticky {
    int code = 0;
    static Sticky Null() { return Sticky{0x1001}; }
    bool operator==(const Sticky& other) const
    {
        g_Comparing = true;
        while (!g_Leave)
            std::this_thread::yield();
        return code == other.code;
    }
};

} // namespace

TEST(LocalQueue, PushPopPollAndFlushKeepOrder)
{
    LocalQueue<int> q;
    EXPECT_FALSE(q.Poll());
    EXPECT_TRUE(q.Push(1));
    EXPECT_TRUE(q.Push(2));
    EXPECT_TRUE(q.Poll());
    EXPECT_EQ(q.Pop(), 1);
    EXPECT_EQ(q.Pop(), 2);
    EXPECT_FALSE(q.Poll());
    q.Push(3);
    q.Flush();
    EXPECT_FALSE(q.Poll());
}

TEST(LocalQueue, AnEmptyPopYieldsTheTypesNullValue)
{
    LocalQueue<Item> items;
    EXPECT_EQ(items.Pop().code, 0x1001);
    LocalQueue<std::string*> pointers;
    EXPECT_EQ(pointers.Pop(), nullptr);
}

TEST(LocalQueue, CollapseKeepsEachItemOnceInTheOrderOfItsLastArrival)
{
    LocalQueue<char> q;
    // Of A, B, A the first A gives way to the second, which leaves B, A.
    for (char c : std::string("ABA"))
        q.Push(c);
    EXPECT_EQ(q.Collapse(), (std::vector<char>{'B', 'A'}));
    EXPECT_FALSE(q.Poll());
}

TEST(LocalQueue, WhileAnotherThreadHoldsTheSectionPollIsFalsePopIsNullAndPushDrops)
{
    LocalQueue<Sticky> q;
    q.Push(Sticky{1});
    // A second, equal item gives Collapse a pair to compare, and so a place to stop.
    q.Push(Sticky{1});
    std::thread collapser([&] { q.Collapse(); });
    while (!g_Comparing)
        std::this_thread::yield();
    // Each read moves the clock 100 ms, so 2000 ms are over after about 20 reads.
    Testing::FakeClock clock(100 * 1000000ull);  // the 2000 ms waits pass in a few reads
    EXPECT_FALSE(q.Poll());
    EXPECT_EQ(q.Pop().code, 0x1001);
    EXPECT_FALSE(q.Push(Sticky{3}));

    g_Leave = true;
    collapser.join();
    // Collapse took both items and the third was dropped, so the queue is empty.
    EXPECT_FALSE(q.Poll()) << "nothing was added or removed while the section was busy";
}
