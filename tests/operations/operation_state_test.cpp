// Who may read the session's state while an operation runs, and one operation at a time.
#include "operations/idle_timed_client.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace {

// An operation held running on a thread of its own until the test lets it end.
class HeldOperation
{
public:
    explicit HeldOperation(CIdleTimedClient& session)
        : m_worker([this, &session] {
            session.RunUntimed([this, &session] {
                // The operation's own thread reads the state freely.
                session.GetDirectoryCache();
                m_started.set_value();
                m_release.get_future().wait();
                return 0;
            });
        })
    {
        m_startedFuture.wait();
    }
    ~HeldOperation()
    {
        m_release.set_value();
        m_worker.join();
    }

private:
    std::promise<void> m_started;
    std::future<void> m_startedFuture = m_started.get_future();
    std::promise<void> m_release;
    std::thread m_worker;
};

TEST(OperationStateTest, SecondOperationWhileOneRunsGetsBusyAndRunsNothing)
{
    CIdleTimedClient session;
    EXPECT_FALSE(session.IsOperationRunning());
    {
        HeldOperation running(session);
        EXPECT_TRUE(session.IsOperationRunning());
        bool ran = false;
        EXPECT_EQ(session.RunTimed([&] {
            ran = true;
            return 0;
        }),
            12006);
        EXPECT_EQ(session.RunUntimed([&] {
            ran = true;
            return 0;
        }),
            12006);
        EXPECT_FALSE(ran);
    }
    EXPECT_FALSE(session.IsOperationRunning());
    EXPECT_EQ(session.RunTimed([] { return 7; }), 7);
}

TEST(OperationStateTest, UserInterfaceThreadReadingTheStateDuringAnOperationStopsADebugBuild)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CIdleTimedClient session;
    session.GetDirectoryCache(); // no operation runs: allowed
    EXPECT_DEBUG_DEATH(
        {
            HeldOperation running(session);
            session.GetDirectoryCache();
        },
        "user-interface thread while an operation runs");
    EXPECT_DEBUG_DEATH(
        {
            HeldOperation running(session);
            session.GetPendingCheckinList();
        },
        "user-interface thread while an operation runs");
    EXPECT_DEBUG_DEATH(
        {
            HeldOperation running(session);
            session.GetLoginUserName();
        },
        "user-interface thread while an operation runs");
}

} // namespace
