// Merge Branches: the branch tree's current row, node texts and buttons, the merge base table, and the
// worker's runner calls argument by argument with its early stops.
#include "commands/merge_branches_worker.h"
#include "platform/registry_store.h"
#include "tests/workspace/fake_secret_store.h"
#include "workspace/client_options.h"
#include "workspace/directory_cache.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

// Checks how a file's branch rows are turned into a merge model, how the base of a merge is
// chosen, and how the worker carries the result to its runner. Rows refer to each other by index,
// through a first child and a next sibling. The worker tests connect a real cache, registry store
// and client options to a recording runner, a scripted dialog and recording views. A run asks the
// runner for the branch rows, hands a model to the dialog, and merges when the dialog calls back
// with a row. The expected results are mostly whole call strings, so argument order matters as
// much as the values.
CBranchLink Row(const char* path, uint64_t id, uint64_t from, uint64_t to, int firstChild, int nextSibling,
    int deleted = 0)
{
    CBranchLink row;
    row.projectPath = QString::fromUtf8(path);
    row.value1 = id;
    row.value2 = from;
    row.value3 = to;
    row.flag = deleted;
    row.number1 = firstChild;
    row.number2 = nextSibling;
    return row;
}

// $/P/a.txt (0) with the branches B1 (1, from 3), B2 (2, from 5), B4 (4, from 3) and the deleted B5
// (5); B1 has the branch B1/S (3, from 2). Row 6 hangs in no chain.
CBranchLinkArray Branches()
{
    // A link of 0 ends a chain, which works because row 0 is the root and so is never a child or a
    // sibling. From row 0 the first child is 1, and the siblings run 1, 2, 4, 5; row 3 is reached
    // through row 1. The other tests use these indexes as literals, so a row added in the middle
    // would shift their expectations.
    return {Row("$/P/a.txt", 10, 1, 9, 1, 0), Row("$/B1/a.txt", 11, 3, 7, 3, 2),
        Row("$/B2/a.txt", 12, 5, 8, 0, 4), Row("$/B1/S/a.txt", 13, 2, 4, 0, 0),
        Row("$/B4/a.txt", 14, 3, 6, 0, 5), Row("$/B5/a.txt", 15, 6, 6, 0, 0, 1),
        Row("$/Lost/a.txt", 16, 1, 1, 0, 0)};
}

TEST(MergeBranchTreeTest, CurrentRowByIdElseByPathSkippingDeleted)
{
    CBranchLinkArray rows = Branches();
    // The id decides when it is not zero: 12 belongs to row 2, while 99 matches nothing and gives
    // -1 even though the path $/B2/a.txt would have matched row 2.
    EXPECT_EQ(MergeBranchTree::MakeModel("a.txt", 12, "$/B2", rows).currentRow, 2);
    EXPECT_EQ(MergeBranchTree::MakeModel("a.txt", 99, "$/B2", rows).currentRow, -1);

    rows[5].projectPath = QStringLiteral("$/B1/a.txt");
    rows[5].number2 = 0;
    rows.insert(rows.begin() + 1, rows[5]); // a deleted row of the same path comes first
    // With id 0 the lookup goes by path and ignores case. The inserted row moves B1 from index 1
    // to 2, so an answer of 1 would mean the deleted twin was taken. The model keeps the caller's
    // spelling of the path but takes the id, 11, from the row found.
    const CMergeBranchesModel byPath = MergeBranchTree::MakeModel("A.TXT", 0, "$/b1", rows);
    EXPECT_EQ(byPath.itemPath, QStringLiteral("$/b1/A.TXT"));
    EXPECT_EQ(byPath.currentRow, 2);
    EXPECT_EQ(byPath.itemId, 11u);
}

TEST(MergeBranchTreeTest, MergeAndLinksButtons)
{
    const CMergeBranchesModel model = MergeBranchTree::MakeModel("a.txt", 12, "$/B2", Branches());
    EXPECT_FALSE(MergeBranchTree::CanMerge(model, 2)); // the file's own branch
    EXPECT_TRUE(MergeBranchTree::CanShowLinks(model, 2));
    EXPECT_FALSE(MergeBranchTree::CanMerge(model, 5)); // deleted
    EXPECT_FALSE(MergeBranchTree::CanShowLinks(model, 5));
    EXPECT_TRUE(MergeBranchTree::CanMerge(model, 1));
    EXPECT_FALSE(MergeBranchTree::CanMerge(model, -1));
    // The seven rows end at index 6, so 7 tests the upper bound, just as -1 tests the lower one.
    EXPECT_FALSE(MergeBranchTree::CanShowLinks(model, 7));
}

TEST(MergeBranchTreeTest, BaseTable)
{
    struct Case
    {
        int current;
        int selected;
        int base; // -1: no base
    };
    // Both rows are first brought up to siblings under a common parent, then the one with the
    // smaller version-from is the base. For 3 against 2, row 3 climbs to row 1; that was branched
    // from version 3 and row 2 from version 5, so row 1 wins. If one row lies above the other, the
    // base is the branch directly below the upper row.
    const Case cases[] = {
        {1, 2, 1}, // sibling branched later: the current row's version
        {2, 1, 1}, // sibling branched earlier: its own version
        {1, 4, 4}, // siblings of one version-from: the selected one
        {0, 3, 1}, // a branch below: the branch right below the current row on the way
        {3, 0, 1}, // and the other way round
        {0, 1, 1}, // a direct child
        {3, 2, 1}, // different depths, then siblings under the root
        {2, 3, 1}, {0, 6, -1}, // a row in no chain
        {-1, 1, -1}, // no current row
    };
    const CBranchLinkArray rows = Branches();
    for (const Case& c : cases) {
        const std::optional<CMergeBase> base = MergeBranchTree::FindBase(rows, c.current, c.selected);
        // Names the pair in a failure message, since the assertions below are shared by the whole
        // table.
        SCOPED_TRACE(testing::Message() << c.current << " -> " << c.selected);
        ASSERT_EQ(base.has_value(), c.base >= 0);
        if (!base)
            continue;
        // The base takes path and id from the chosen row, but its version is value2, the version
        // branched from, and not value3.
        const CBranchLink& expected = rows[static_cast<size_t>(c.base)];
        EXPECT_EQ(base->path, expected.projectPath);
        EXPECT_EQ(base->itemId, expected.value1);
        EXPECT_EQ(base->version, expected.value2);
    }
}

TEST(MergeBranchTreeTest, LoopingChainsEndAndLeaveTheRowsUnplaced)
{
    CBranchLinkArray rows = Branches();
    rows[2].number2 = 1; // B2's next sibling points back at B1
    rows[3].number1 = 3; // B1/S is its own child
    // The sibling chain now runs 1, 2, 1 and so on, so a walk that did not notice rows it had
    // already seen would never return. The answer is still B1 with version 3: row 3 climbs to B1,
    // and 3 is less than B2's 5.
    EXPECT_EQ(MergeBranchTree::FindBase(rows, 3, 2)->version, 3u);
}

// Stands in for the runner: it writes down each request as one line of text and answers with
// results the test sets beforehand. A result of 0 means success.
class RecordingMergeRunner : public IMergeBranchesRunner
{
public:
    QStringList calls;
    int branchLinksResult = 0;
    int mergeResult = 0;
    CBranchLinkArray branches = Branches();

    int GetBranchLinks(
        const QString& path, uint64_t itemId, int idKnown, CBranchLinkArray& links, int&, QString&) override
    {
        calls << QStringLiteral("branches %1 %2 %3").arg(path).arg(itemId).arg(idKnown);
        // The rows are filled in even when the result reports a failure, so a caller has to go by
        // the result and not by whether rows arrived.
        links = branches;
        return branchLinksResult;
    }
    int GetShareLinks(
        const QString& path, uint64_t itemId, int idKnown, CShareLinkArray& links, int&, QString&) override
    {
        calls << QStringLiteral("shares %1 %2 %3").arg(path).arg(itemId).arg(idKnown);
        links.resize(2);
        return 0;
    }
    int MergeBranches(const QString& currentPath, uint64_t currentId, const QString& localPath,
        const QString& otherPath, uint64_t otherId, const QString& basePath, uint64_t baseId,
        uint64_t baseVersion, int idsKnown, int makeWritable, int eolStyle, int fileTimeMode, int&,
        QString&) override
    {
        // The two-argument arg call fills %3 and %4 together, after %1 and %2 are gone. The second
        // template starts again at %1 for the three settings, so the text ends with idsKnown,
        // makeWritable, eolStyle and fileTimeMode.
        calls << QStringLiteral("merge %1 %2 %3 %4 %5 %6 %7 %8 %9")
                     .arg(currentPath)
                     .arg(currentId)
                     .arg(localPath, otherPath)
                     .arg(otherId)
                     .arg(basePath)
                     .arg(baseId)
                     .arg(baseVersion)
                     .arg(idsKnown)
                + QStringLiteral(" %1 %2 %3").arg(makeWritable).arg(eolStyle).arg(fileTimeMode);
        return mergeResult;
    }
};

// Records the model it was opened with and presses Merge on mergeRow (-1: closes at once).
class ScriptedMergeDialog : public IMergeBranchesDialog
{
public:
    int mergeRow = -1;
    // Stays empty until the dialog is run, which lets a test tell that it never opened.
    std::optional<CMergeBranchesModel> shown;
    // Holds what the merge callback returned; empty means that Merge was not pressed.
    std::optional<bool> merged;

    void Run(const CMergeBranchesModel& model, const std::function<bool(int)>& merge,
        const std::function<bool(int, CShareLinkArray&)>&, QWidget*) override
    {
        shown = model;
        if (mergeRow >= 0)
            merged = merge(mergeRow);
    }
};

class RecordingViews : public IItemViews
{
public:
    QStringList shown;
    void SelectProjectInTree(const QString& project) override { shown << "select " + project; }
    void RefreshFileList() override { shown << "refresh"; }
};

// $/P holds a.txt (id 10) and n.txt (not known to the server yet); $/P works in <dir>/work.
class MergeBranchesWorkerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_cache.AddProject(QStringLiteral("$/"), QStringLiteral("P"));
        // An id of 0 marks n.txt as not known to the server, which leads the worker to the lookup
        // by path.
        for (const auto& [name, id] : {std::pair {"a.txt", 10}, std::pair {"n.txt", 0}}) {
            CCachedFileInfo record;
            record.name = QString::fromUtf8(name);
            record.itemId = static_cast<uint64_t>(id);
            m_cache.SetFileRecord(QStringLiteral("$/P"), record.name, record);
        }
        m_cache.SetWorkingFolder(QStringLiteral("$/P"), m_dir.filePath("work"));
        // This object is gone when SetUp ends, so the settings reach the worker through the hive
        // and must be saved there. Load comes before the setters so that it cannot overwrite them.
        CClientOptions options(m_hive, m_secrets);
        QString status;
        options.Load(status);
        options.SetReadOnlyFlagForNotCheckout(1);
        options.SetEolStyle(ClientOption::EolUnix);
        options.SetSetFileTime(ClientOption::FileTimeCheckIn);
        options.Save(status);
        CMergeBranchesContext context;
        context.cache = [this] { return &m_cache; };
        context.runner = &m_runner;
        context.dialog = &m_dialog;
        // Plays the prompt for a working folder. When m_setWorkingFolder is false the && stops
        // before the cache is touched, as if the user had declined.
        context.ensureWorkingFolder = [this](const QString& project) {
            m_runner.calls << "ensure " + project;
            return m_setWorkingFolder && m_cache.SetWorkingFolder(project, m_dir.filePath("set"));
        };
        context.views = &m_views;
        context.userHive = &m_hive;
        context.secrets = &m_secrets;
        m_worker = std::make_unique<CMergeBranchesWorker>(std::move(context));
    }

    bool RunOn(const char* name)
    {
        // Two names are passed, yet the expected calls mention just the first one; other.txt is
        // not even in the cache.
        return m_worker->Run(
            {1, QStringLiteral("$/P"), {QString::fromUtf8(name), QStringLiteral("other.txt")}});
    }

    // Declared before m_hive, whose initializer asks it for a file path.
    QTemporaryDir m_dir;
    CRegistryStore m_hive {m_dir.filePath("hive"), RegistryHive::CurrentUser};
    FakeSecretStore m_secrets;
    CDirectoryCache m_cache;
    RecordingMergeRunner m_runner;
    ScriptedMergeDialog m_dialog;
    RecordingViews m_views;
    bool m_setWorkingFolder = true;
    // Its context points at the members above, so it is declared last and destroyed first.
    std::unique_ptr<CMergeBranchesWorker> m_worker;
};

TEST_F(MergeBranchesWorkerTest, MergesTheChosenBranchFromTheCommonBase)
{
    m_dialog.mergeRow = 2;
    ASSERT_TRUE(RunOn("a.txt"));
    ASSERT_TRUE(m_dialog.shown.has_value());
    EXPECT_EQ(m_dialog.shown->currentRow, 0);
    EXPECT_EQ(m_dialog.merged, true);
    const QString local = m_dir.filePath("work") + QStringLiteral("/a.txt");
    // Row 2 is a direct child of row 0 and therefore its own base: $/B2/a.txt, id 12, version 5.
    // The closing 1 1 2 2 are idsKnown followed by the writable, line end and file time settings
    // that SetUp saved.
    EXPECT_EQ(m_runner.calls,
        QStringList({"branches $/P/a.txt 10 1",
            "merge $/P/a.txt 10 " + local + " $/B2/a.txt 12 $/B2/a.txt 12 5 1 1 2 2"}));
    EXPECT_EQ(m_views.shown, QStringList {"refresh"});
}

TEST_F(MergeBranchesWorkerTest, UnknownIdGoesOutUnknownAndTheRowByPathGivesIt)
{
    m_runner.branches[0].projectPath = QStringLiteral("$/P/n.txt");
    m_dialog.mergeRow = 3;
    ASSERT_TRUE(RunOn("n.txt"));
    EXPECT_EQ(m_dialog.shown->itemId, 10u);
    ASSERT_EQ(m_runner.calls.size(), 2);
    EXPECT_EQ(m_runner.calls[0], QStringLiteral("branches $/P/n.txt 0 0"));
    // The first request went out with id 0 and idKnown 0, but the merge says idsKnown 1, because
    // the row found by path supplied id 10. Row 3 lies below B1, so the base is B1 with id 11 and
    // version 3.
    EXPECT_TRUE(m_runner.calls[1].contains(QStringLiteral(" $/B1/S/a.txt 13 $/B1/a.txt 11 3 1 ")))
        << m_runner.calls[1].toStdString();
}

TEST_F(MergeBranchesWorkerTest, EarlyStops)
{
    m_runner.branchLinksResult = 1; // the branch-links request failed: no dialog
    EXPECT_FALSE(RunOn("a.txt"));
    EXPECT_FALSE(m_dialog.shown.has_value());
    EXPECT_FALSE(m_worker->Run({1, QStringLiteral("$/P"), {}}));

    m_runner.branchLinksResult = 0;
    m_runner.mergeResult = 5; // a failed merge keeps the dialog open and refreshes nothing
    m_dialog.mergeRow = 1;
    // Run returns true although the merge fails: its result tells that the dialog was shown, not
    // that something was merged.
    ASSERT_TRUE(RunOn("a.txt"));
    EXPECT_EQ(m_dialog.merged, false);
    EXPECT_TRUE(m_views.shown.isEmpty());

    m_dialog.mergeRow = 0; // the file's own branch
    m_runner.calls.clear();
    ASSERT_TRUE(RunOn("a.txt"));
    EXPECT_EQ(m_dialog.merged, false);
    // The merge is refused before the runner is asked, so the request for the rows is the one call
    // left.
    EXPECT_EQ(m_runner.calls, QStringList {"branches $/P/a.txt 10 1"});
}

TEST_F(MergeBranchesWorkerTest, WithoutAWorkingFolderTheUserIsAskedFirst)
{
    m_cache.SetWorkingFolder(QStringLiteral("$/P"), QString());
    m_dialog.mergeRow = 1;
    m_setWorkingFolder = false;
    ASSERT_TRUE(RunOn("a.txt"));
    EXPECT_EQ(m_dialog.merged, false);
    // The folder is asked for when Merge is pressed, after the rows were fetched; a refusal stops
    // the merge before it reaches the runner.
    EXPECT_EQ(m_runner.calls, QStringList({"branches $/P/a.txt 10 1", "ensure $/P"}));

    m_setWorkingFolder = true;
    m_runner.calls.clear();
    ASSERT_TRUE(RunOn("a.txt"));
    EXPECT_EQ(m_dialog.merged, true);
    ASSERT_EQ(m_runner.calls.size(), 3);
    // The local path must be worked out after the prompt, since it has to lie in the folder just
    // set.
    EXPECT_TRUE(m_runner.calls[2].contains(m_dir.filePath("set") + QStringLiteral("/a.txt")));
}

TEST_F(MergeBranchesWorkerTest, LinksOfABranchNotDeleted)
{
    const CMergeBranchesModel model = MergeBranchTree::MakeModel("a.txt", 10, "$/P", Branches());
    CShareLinkArray links;
    EXPECT_TRUE(m_worker->Links(model, 3, links));
    EXPECT_EQ(links.size(), 2u);
    EXPECT_FALSE(m_worker->Links(model, 5, links));
    // One entry for two calls: the deleted row 5 is turned down without a request.
    EXPECT_EQ(m_runner.calls, QStringList {"shares $/B1/S/a.txt 13 1"});
}

} // namespace
