/*
 * Checks how a session carries status lines, progress and questions from a worker thread to the
 * user-interface thread. A question asked on the worker blocks there until the event loop on the
 * test's thread has passed it to the scripted prompter, and the answer returns through the
 * caller's references. Two things must be set for that: a progress channel, which marks a running
 * operation, and a prompt parent. OnOperationDone ends the operation, after which reports no
 * longer reach the channel.
 */
#include "operations/interactive_session.h"

#include "operations/progress_channel.h"
#include "scripted_prompter.h"
#include "tests/support/core_application.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

namespace {

using namespace std::chrono_literals;

class InteractiveSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_app = MakeCoreApplicationIfNone();
        m_session = std::make_unique<CInteractiveSession>();
        m_session->SetPrompter(&m_prompter);
    }

    // Runs question on a worker, as an operation does, while this (the user-interface) thread runs
    // its event loop; parentAfter is when the Command Status window becomes known.
    void AskFromWorker(const std::function<void(CInteractiveSession&)>& question,
        std::chrono::milliseconds parentAfter = 0ms)
    {
        // Set anew on each call, since OnOperationDone ends the session's use of the channel and a
        // question without one is cancelled at once.
        m_session->SetProgressChannel(&m_channel);
        std::atomic<bool> finished {false};
        std::thread worker([&] {
            question(*m_session);
            finished = true;
        });
        const auto start = std::chrono::steady_clock::now();
        // Bounds the whole wait, so parentAfter has to stay well below five seconds.
        const auto deadline = start + 5s;
        while (!finished && std::chrono::steady_clock::now() < deadline) {
            // With the default of 0 ms the parent is set on the first pass; with 400 ms the
            // earlier passes run while the question is still held back.
            if (std::chrono::steady_clock::now() - start >= parentAfter)
                m_session->SetPromptParent(&m_window);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            // processEvents returns as soon as nothing is pending, so the short sleep keeps the
            // loop from spinning.
            std::this_thread::sleep_for(2ms);
        }
        if (!finished) {
            // The worker still waits for an answer that will not come: joining it would hang the
            // run, and it holds this fixture's objects, so end the program with the test named.
            std::fprintf(stderr, "%s: the worker's question was never answered\n",
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
            std::abort();
        }
        worker.join();
        // A later call in the same test then starts without a window again.
        m_session->SetPromptParent(nullptr);
    }

    std::unique_ptr<QCoreApplication> m_app;
    ScriptedPrompter m_prompter;
    CProgressChannel m_channel;
    QObject m_window;
    // Declared last and so destroyed first, while the prompter, channel and window it was given
    // pointers to still exist.
    std::unique_ptr<CInteractiveSession> m_session;
};

TEST_F(InteractiveSessionTest, ReportsGoIntoTheChannelOfTheRunningOperationOnly)
{
    m_session->OutputStatusLine(QStringLiteral("before"), 1);
    m_session->SetProgressChannel(&m_channel);
    m_session->OutputStatusLine(QStringLiteral("Getting $/a ... : failed"), 0);
    m_session->ReportProgress(40);
    m_session->OnOperationDone(30016);
    m_session->OutputStatusLine(QStringLiteral("after"), 1);
    // Comes after the end of the operation, so the progress read below must still be 40 and not
    // 90.
    m_session->ReportProgress(90);

    CStatusLineArray lines;
    int done = 0;
    int progress = 0;
    m_channel.TakeAll(&lines, &done, &progress);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].kind, 0);
    EXPECT_EQ(progress, 40);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(m_channel.GetResult(), 30016);
}

TEST_F(InteractiveSessionTest, QuestionIsShownOnTheUserInterfaceThreadOverTheStatusWindow)
{
    // Each entry holds the answer and the apply-to-all flag. Both differ from the starting values
    // 1 and 0, so the test passes only if both are written back.
    m_prompter.answers = {{4, 1}};
    int answer = 1;
    int all = 0;
    const int mergePossible = 1;
    AskFromWorker([&](CInteractiveSession& s) {
        s.AskReplaceLocalFile(answer, all, mergePossible, QStringLiteral("Your working folder contains..."));
    });
    EXPECT_EQ(answer, 4);
    EXPECT_EQ(all, 1);
    ASSERT_EQ(m_prompter.asked.size(), 1u);
    EXPECT_EQ(m_prompter.asked[0].kind, CPromptKind::ReplaceLocalFile);
    EXPECT_EQ(m_prompter.asked[0].mergePossible, 1);
    EXPECT_EQ(m_prompter.parents[0], &m_window);
    // The question was asked on the worker, yet the prompter ran on the thread that pumps events.
    EXPECT_EQ(m_prompter.threads[0], QThread::currentThread());
}

// However many files of one operation want a merge, the missing program is reported once; the next
// operation reports it again.
TEST_F(InteractiveSessionTest, MissingProgramIsReportedOncePerOperation)
{
    for (int operation = 0; operation < 2; ++operation) {
        AskFromWorker([](CInteractiveSession& s) {
            for (int file = 0; file < 3; ++file)
                s.ReportMissingTool(QStringLiteral("No merge program was found."));
        });
        // Ends the operation, so the next round counts as a new one: six reports in two rounds
        // give two questions, not six and not one.
        m_session->OnOperationDone(0);
    }
    ASSERT_EQ(m_prompter.asked.size(), 2u);
    for (const CPromptQuestion& question : m_prompter.asked) {
        EXPECT_EQ(question.kind, CPromptKind::MissingProgram);
        EXPECT_EQ(question.text, QStringLiteral("No merge program was found."));
    }
}

TEST_F(InteractiveSessionTest, QuestionWaitsUntilTheStatusWindowIsShown)
{
    m_prompter.answers = {{3, 1}};
    int answer = 1;
    int all = 0;
    const auto start = std::chrono::steady_clock::now();
    AskFromWorker(
        [&](CInteractiveSession& s) { s.AskPurgeDeletedItem(answer, all, QStringLiteral("purge?")); }, 400ms);
    // The call returns only once the question is answered, so a shorter time would mean it was
    // shown before the window was known.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 400ms);
    EXPECT_EQ(answer, 3);
    EXPECT_EQ(all, 1);
    EXPECT_EQ(m_prompter.asked.at(0).kind, CPromptKind::PurgeDeletedItem);
    // The call passes no mode, so the 1 comes from the session; the check-out location question
    // below passes its own, 3.
    EXPECT_EQ(m_prompter.asked.at(0).mode, 1);
}

TEST_F(InteractiveSessionTest, CancelGivesZeroAndLeavesTheApplyToAllFlag)
{
    // Gives the five questions one signature, so that the same two cancel rounds run for each.
    struct Row
    {
        const char* name;
        std::function<void(CInteractiveSession&, int&, int&)> ask;
    };
    const Row rows[] = {
        {"undo", [](CInteractiveSession& s, int& a, int& f) { s.AskUndoCheckOutChangedFile(a, f, "t"); }},
        {"replace",
            [](CInteractiveSession& s, int& a, int& f) {
                const int merge = 0;
                s.AskReplaceLocalFile(a, f, merge, "t");
            }},
        {"check in", [](CInteractiveSession& s, int& a, int& f) { s.AskCheckInUnchangedFile(a, f, "t"); }},
        {"purge", [](CInteractiveSession& s, int& a, int& f) { s.AskPurgeDeletedItem(a, f, "t"); }},
        {"location", [](CInteractiveSession& s, int& a, int& f) { s.AskCheckOutLocation(a, f, "t", 3); }},
    };
    for (const Row& row : rows) {
        // A prompter that hands back "not decided" is cancelled as well.
        m_prompter.answers = {{0, 0}, {1, 0}};
        // Round 0 takes {0, 0}, a plain cancel, and round 1 takes {1, 0}; both must end with
        // answer 0.
        for (int round = 0; round < 2; ++round) {
            int answer = 1;
            // Neither 0 nor 1, so even writing back the scripted 0 would be noticed.
            int all = 7;
            AskFromWorker([&](CInteractiveSession& s) { row.ask(s, answer, all); });
            EXPECT_EQ(answer, 0) << row.name;
            EXPECT_EQ(all, 7) << row.name;
        }
    }
    // Relies on the location row being last in the table, as its call passes 3.
    EXPECT_EQ(m_prompter.asked.back().mode, 3);
}

TEST_F(InteractiveSessionTest, QuestionOutsideAnOperationIsCancelledWithoutWaiting)
{
    // Must stay unused: had the question been shown, the answer would be 2 instead of 0.
    m_prompter.answers = {{2, 0}};
    int answer = 1;
    int all = 0;
    const auto start = std::chrono::steady_clock::now();
    // Asked directly on the test's thread with no channel set. Waiting here would block the very
    // thread that would have to show the question.
    m_session->AskCheckInUnchangedFile(answer, all, QStringLiteral("new version?"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5000ms);
    EXPECT_EQ(answer, 0);
    EXPECT_TRUE(m_prompter.asked.empty());
}

} // namespace
