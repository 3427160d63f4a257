/*
 * Exercises the channel that carries status lines, a progress value, a done flag and a result from
 * the threads that write them to the one that takes them. Lines are consumed by the take that
 * returns them, while progress, done and result stay readable afterwards. The last test lets two
 * writers post while a third thread drains.
 */
#include "operations/progress_channel.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

struct Taken
{
    CStatusLineArray lines;
    // Starting at -1, a 0 read back shows that TakeAll wrote the value.
    int done = -1;
    int progress = -1;
};

Taken TakeAll(CProgressChannel& channel)
{
    Taken t;
    channel.TakeAll(&t.lines, &t.done, &t.progress);
    return t;
}

TEST(ProgressChannelTest, EmptyChannelYieldsNothing)
{
    CProgressChannel channel;
    const Taken t = TakeAll(channel);
    EXPECT_TRUE(t.lines.empty());
    EXPECT_EQ(t.done, 0);
    EXPECT_EQ(t.progress, 0);
    EXPECT_EQ(channel.GetResult(), 0);
}

TEST(ProgressChannelTest, LinesComeOnceInPostingOrderAndProgressKeepsTheLatestValue)
{
    CProgressChannel channel;
    channel.PostLine(QStringLiteral("one"), 1);
    channel.PostLine(QStringLiteral("two"), 0);
    channel.PostLine(QStringLiteral("three"), 1);
    channel.SetProgress(50);
    channel.SetProgress(20);
    Taken t = TakeAll(channel);
    ASSERT_EQ(t.lines.size(), 3u);
    EXPECT_EQ(t.lines[0].text, QStringLiteral("one"));
    EXPECT_EQ(t.lines[1].kind, 0);
    EXPECT_EQ(t.lines[2].text, QStringLiteral("three"));
    EXPECT_EQ(t.progress, 20);
    t = TakeAll(channel);
    EXPECT_TRUE(t.lines.empty());
    // Progress is a state, not a queue: 50 was overwritten by 20, and a second take still reads
    // 20.
    EXPECT_EQ(t.progress, 20);
}

TEST(ProgressChannelTest, DoneComesWithTheLastLinesAndTheResult)
{
    CProgressChannel channel;
    channel.PostLine(QStringLiteral("Get files completed"), 1);
    channel.SetDone(1, 30015);
    const Taken t = TakeAll(channel);
    ASSERT_EQ(t.lines.size(), 1u);
    EXPECT_EQ(t.done, 1);
    EXPECT_EQ(channel.GetResult(), 30015);
    // Null destinations are allowed; done stays set.
    int done = 0;
    channel.TakeAll(nullptr, &done, nullptr);
    EXPECT_EQ(done, 1);
}

// Lines from two writers, taken while they write: each line arrives exactly once, each writer's in its order.
TEST(ProgressChannelTest, ConcurrentWritersLoseNothing)
{
    CProgressChannel channel;
    constexpr int PerWriter = 2000;
    auto writer = [&](int kind) {
        for (int i = 0; i < PerWriter; ++i)
            channel.PostLine(QString::number(i), kind);
    };
    std::thread a(writer, 1);
    std::thread b(writer, 2);
    // Indexed directly by kind, so kinds 1 and 2 need three slots; slot 0 stays unused.
    std::vector<int> next(3, 0);
    int total = 0;
    auto drain = [&] {
        CStatusLineArray lines;
        channel.TakeAll(&lines, nullptr, nullptr);
        for (const CStatusLine& line : lines) {
            EXPECT_EQ(line.text.toInt(), next[line.kind]);
            ++next[line.kind];
            ++total;
        }
    };
    // Stops at 3800 of the 4000 lines, leaving a possible remainder for the drain after both
    // joins.
    while (total < 2 * PerWriter - 200)
        drain();
    a.join();
    b.join();
    drain();
    EXPECT_EQ(total, 2 * PerWriter);
}

} // namespace
