// The branch entry points of the history and label windows: what the Share to dialog is opened with in
// its branch form and what its action hands the runner, argument by argument.
#include "commands/branch_version_workers.h"
#include "tests/commands/structure_command_fakes.h"
#include "workspace/directory_cache.h"

#include <gtest/gtest.h>

namespace {

using namespace structurefakes;

// $/P (id 5) is the current project; $/Q (id 7) is where the dialog's choice branches to, $/R has
// no id in the cache.
class BranchVersionWorkersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Only P and Q are given ids below. R stays as AddProject leaves it, so a branch into $/R
        // covers a target that is cached without an id.
        for (const char* name : {"P", "Q", "R"})
            m_cache.AddProject(QStringLiteral("$/"), QString::fromUtf8(name));
        SetProjectId("$/P", 5);
        SetProjectId("$/Q", 7);
        m_cache.SetCurrentProject(QStringLiteral("$/P"));
        CStructureContext context;
        // The worker gets the cache through a function and the fakes as bare pointers, so all of
        // them must outlive it. m_workers is declared last in the fixture and is therefore
        // destroyed first.
        context.cache = [this] { return &m_cache; };
        context.runner = &m_runner;
        context.dialogs = &m_dialogs;
        context.views = &m_views;
        m_workers = std::make_unique<CBranchVersionWorkers>(std::move(context));
        m_dialogs.shareChoice.target = QStringLiteral("$/Q");
        m_dialogs.shareChoice.comment = QStringLiteral("why");
        // The blanks are deliberate: the expected calls read "6 1 Fork 9" with single blanks, so
        // the name has to reach the recorded call trimmed.
        m_dialogs.newName = QStringLiteral(" Fork ");
    }

    // Reads the cached record, changes the id alone and writes the record back, so whatever else
    // AddProject stored for the project is kept.
    void SetProjectId(const char* path, uint64_t id)
    {
        CCachedProjectInfo project = m_cache.GetProjectInfo(QString::fromUtf8(path));
        project.itemId = id;
        m_cache.SetProjectInfo(QString::fromUtf8(path), project);
    }

    CDirectoryCache m_cache;
    RecordingStructureRunner m_runner;
    ScriptedStructureDialogs m_dialogs;
    RecordingViews m_views;
    std::unique_ptr<CBranchVersionWorkers> m_workers;
};

TEST_F(BranchVersionWorkersTest, EachSourceReachesItsRunnerCallWithTheValuesPassedOnUnchanged)
{
    // One entry point with its fixed arguments, the target the dialog answers with, and what must
    // then have been asked, sent and shown.
    struct Case
    {
        const char* what;
        std::function<bool(CBranchVersionWorkers&)> open;
        const char* target;
        QString dialog;
        QString call;
        QStringList views;
    };
    // In the first case, the arguments 11, 3, 40, 100 and 200 come out as "11 1 3", then the
    // target "$/Q 7 1", the comment, and "40 100 200". The 1 after an id says the id is known: a
    // source id of 0 gives "0 0", and so does $/R as target. The label form sends 44 and 5 first
    // and has no source path in its call. Files end in a refresh, while both project forms select
    // the current project and then the target.
    const std::vector<Case> cases {
        {"file at a version",
            [](CBranchVersionWorkers& w) {
                return w.BranchFileVersion(QStringLiteral("$/P/a.txt"), 11, 3, 40, 100, 200, nullptr);
            },
            "$/Q", "ShareTo $/P files1 recursive0 branch",
            "BranchSharedFiles $/P/a.txt 11 1 3 $/Q 7 1 why 40 100 200", {"refresh"}},
        {"file of unknown id into a project the cache has no id for",
            [](CBranchVersionWorkers& w) {
                return w.BranchFileVersion(QStringLiteral("$/P/u.txt"), 0, 2, 1, 2, 3, nullptr);
            },
            "$/R", "ShareTo $/P files1 recursive0 branch",
            "BranchSharedFiles $/P/u.txt 0 0 2 $/R 0 0 why 1 2 3", {"refresh"}},
        {"project at a version",
            [](CBranchVersionWorkers& w) {
                return w.BranchProjectVersion(QStringLiteral("$/P/S"), 6, 9, nullptr);
            },
            "$/Q", "ShareTo $/P files0 recursive0 branch|NewName $/P/S",
            "BranchSharedProject $/P/S 6 1 Fork 9 $/Q 7 1 why", {"select $/P", "select $/Q"}},
        {"project as a label holds it",
            [](CBranchVersionWorkers& w) { return w.BranchFromLabel(QStringLiteral("$/P"), 44, 5, nullptr); },
            "$/Q", "ShareTo $/P files0 recursive0 branch|NewName $/P", "BranchTo 44 5 $/Q Fork 7 1 why",
            {"select $/P", "select $/Q"}},
    };
    for (const Case& c : cases) {
        // The cases share one fixture and the fakes append to their lists, so without clearing
        // them the exact comparisons below would also see the earlier cases.
        m_runner.calls.clear();
        m_dialogs.asked.clear();
        m_dialogs.closed.clear();
        m_views.shown.clear();
        m_dialogs.shareChoice.target = QString::fromUtf8(c.target);
        EXPECT_TRUE(c.open(*m_workers)) << c.what;
        EXPECT_EQ(m_dialogs.asked.join(u'|'), c.dialog) << c.what;
        // Comparing with a list of one also proves that the runner was not called a second time.
        EXPECT_EQ(m_runner.calls, QStringList {c.call}) << c.what;
        EXPECT_EQ(m_dialogs.closed, std::vector<bool> {true}) << c.what;
        EXPECT_EQ(m_views.shown, c.views) << c.what;
    }
}

TEST_F(BranchVersionWorkersTest, AFailedBranchOrACancelledNameKeepsTheDialogOpenAndRefreshesNothing)
{
    // A nonzero runner result stands for failure. Both calls below still reach the runner, which
    // is why two are counted, but each entry point must return false.
    m_runner.result = 1;
    EXPECT_FALSE(m_workers->BranchFileVersion(QStringLiteral("$/P/a.txt"), 11, 3, 40, 100, 200, nullptr));
    EXPECT_FALSE(m_workers->BranchFromLabel(QStringLiteral("$/P"), 44, 5, nullptr));
    EXPECT_EQ(m_runner.calls.size(), 2);

    m_runner.result = 0;
    m_runner.calls.clear();
    // The runner would succeed again here, so the refused name is the only thing that can stop the
    // project branch.
    m_dialogs.nameAccepted = false;
    EXPECT_FALSE(m_workers->BranchProjectVersion(QStringLiteral("$/P"), 5, 9, nullptr));
    EXPECT_TRUE(m_runner.calls.isEmpty()) << "no name, nothing sent";
    // The list is not cleared in this test, so it holds one entry for each of the three attempts,
    // and false means that the dialog stays open.
    EXPECT_EQ(m_dialogs.closed, std::vector<bool>({false, false, false}));
    EXPECT_TRUE(m_views.shown.isEmpty());
}

} // namespace
