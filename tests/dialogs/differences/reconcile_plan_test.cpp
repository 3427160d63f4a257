/*
 * Checks the parts of reconciling that need no dialog. Difference rows are sorted by the user's
 * choices into a plan of row indexes, and the plan is then run as a fixed sequence of steps that
 * stops once a status flag is set. Further tests cover the local path of a missing item, the
 * grouping of files to add by target project, and the deletion of local items. The deletion test
 * works on real files and symbolic links in a temporary directory, so it needs a POSIX system.
 */
#include "dialogs/differences/local_item_delete.h"
#include "dialogs/differences/reconcile_plan.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using Indexes = std::vector<size_t>;

CDiffRow Row(int32_t status, int32_t kind, const QString& users = {})
{
    CDiffRow row;
    row.status = status;
    row.record.kind = kind;
    row.record.checkOutUsers = users;
    return row;
}

CReconcileRows Rows(const CDiffRowArray& server)
{
    CReconcileRows rows;
    rows.serverRows = server;
    for (const CDiffRow& row : server) {
        CDiffRow local = row;
        // The check-out users stay on the server row alone. Sorting has to read them there: going
        // by the local row, row 4 below would look as if nobody had it checked out.
        local.record.checkOutUsers.clear();
        rows.localRows.push_back(local);
    }
    return rows;
}

TEST(ReconcilePlanTest, SortsEveryKindOfDifferenceByItsChoice)
{
    const CReconcileRows rows = Rows({
        Row(1, 1), // 0: file only on the server
        Row(1, 0), // 1: folder only on the server
        Row(2, 1), // 2: file only in the folder
        Row(2, 0), // 3: folder only in the folder
        Row(3, 1, QStringLiteral("other,ME")), // 4: changed, checked out by me among others
        Row(0, 1), // 5: same, not checked out: fetched again
        Row(3, 1, QStringLiteral("other")), // 6: checked out by someone else only
        Row(3, 0), // 7: a folder in both places: left alone
    });
    // Row 4 goes to check-in because "me" matches "ME" inside the comma-separated list. Row 6
    // names only another user, so it is treated like the unchecked-out row 5 and both land in
    // getChanged.
    const CReconcilePlan plan = SortReconcileRows(rows, CReconcileChoices {}, QStringLiteral("me"));
    EXPECT_EQ(plan.getMissing, (Indexes {0, 1}));
    EXPECT_EQ(plan.addFiles, (Indexes {2}));
    EXPECT_EQ(plan.addFolders, (Indexes {3}));
    EXPECT_EQ(plan.checkIn, (Indexes {4}));
    EXPECT_EQ(plan.getChanged, (Indexes {5, 6}));
    EXPECT_TRUE(plan.deleteFromFolder.empty());
    EXPECT_TRUE(plan.undoCheckOut.empty());

    CReconcileChoices other;
    other.notInWorkingFolder = ReconcileCode::Ignore;
    other.notInProject = ReconcileCode::DeleteFromFolder;
    other.haveCheckedOut = ReconcileCode::UndoCheckOut;
    other.notCheckedOut = ReconcileCode::Ignore;
    const CReconcilePlan second = SortReconcileRows(rows, other, QStringLiteral("me"));
    EXPECT_TRUE(second.getMissing.empty());
    // Deleting keeps files and folders in one list, whereas adding splits the same two rows into
    // addFiles and addFolders.
    EXPECT_EQ(second.deleteFromFolder, (Indexes {2, 3}));
    EXPECT_EQ(second.undoCheckOut, (Indexes {4}));
    EXPECT_TRUE(second.getChanged.empty());
}

class RecordingSteps : public IReconcileSteps
{
public:
    std::vector<std::string> calls;
    std::string failAt; // this step sets the status flag

    void CheckIn(const Indexes&, int& status) override { Record("check in", status); }
    void Add(const Indexes&, const Indexes&, int& status) override { Record("add", status); }
    void Get(const Indexes&, const Indexes&, int& status) override { Record("get", status); }
    void UndoCheckOut(const Indexes&, int& status) override { Record("undo", status); }
    void DeleteFromFolder(const Indexes&, int& status) override { Record("delete", status); }

private:
    void Record(const std::string& step, int& status)
    {
        // The name is logged before the flag is raised, so the failing step is itself the last
        // entry of the expected list. An empty failAt matches no step name and lets all five run.
        calls.push_back(step);
        if (step == failAt)
            status = 1;
    }
};

// Gives each of the five steps some work through at least one non-empty list; Get has only
// getMissing and Add only addFolders. The lists are filled in an order unlike the run order, which
// must not depend on it.
CReconcilePlan FullPlan()
{
    CReconcilePlan plan;
    plan.deleteFromFolder = {9};
    plan.undoCheckOut = {8};
    plan.getMissing = {7};
    plan.addFolders = {6};
    plan.checkIn = {5};
    return plan;
}

TEST(ReconcilePlanTest, RunsTheFiveStepsInOrderAndStopsOnceTheStatusFlagIsSet)
{
    struct Case
    {
        std::string failAt;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"", {"check in", "add", "get", "undo", "delete"}},
        {"check in", {"check in"}},
        {"get", {"check in", "add", "get"}},
        {"undo", {"check in", "add", "get", "undo"}},
    };
    for (const Case& c : cases) {
        RecordingSteps steps;
        steps.failAt = c.failAt;
        // Reset for each case, because a flag left over from the previous one would be an input to
        // the next run.
        int status = 0;
        RunReconcileSteps(FullPlan(), steps, status);
        EXPECT_EQ(steps.calls, c.expected) << "failing at " << c.failAt;
    }

    // A step whose lists are all empty is not called at all, and getChanged alone is enough to
    // call Get.
    CReconcilePlan sparse;
    sparse.getChanged = {1};
    RecordingSteps steps;
    int status = 0;
    RunReconcileSteps(sparse, steps, status);
    EXPECT_EQ(steps.calls, (std::vector<std::string> {"get"}));
}

TEST(ReconcilePlanTest, MissingItemsLandInTheFolderTheyWouldLieIn)
{
    CDiffRow server;
    server.record.name = QStringLiteral("a.txt");
    CDiffRow local;
    local.record.text = QStringLiteral("/w/");
    // A separator is added only when the folder lacks one, so "/w/" and "/w" give the same path.
    EXPECT_EQ(MissingLocalPath(local, server), QStringLiteral("/w/a.txt"));
    local.record.text = QStringLiteral("/w");
    EXPECT_EQ(MissingLocalPath(local, server), QStringLiteral("/w/a.txt"));
}

void WriteFile(const QString& path)
{
    QFile file(path);
    // A fatal assertion leaves only this helper, not the test that called it, and it compiles only
    // in a function returning void.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

TEST(LocalItemDeleteTest, DeletesInsideTheWorkingFolderWithoutFollowingLinks)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("w"));
    const QString outside = dir.filePath(QStringLiteral("outside"));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/tree/sub")));
    ASSERT_TRUE(QDir().mkpath(outside));
    WriteFile(outside + QStringLiteral("/keep.txt"));
    WriteFile(root + QStringLiteral("/tree/sub/a.txt"));
    WriteFile(root + QStringLiteral("/ro.txt"));
    QFile::setPermissions(root + QStringLiteral("/ro.txt"), QFileDevice::ReadOwner);
    // This link lies inside the tree that is deleted as a whole. A recursive delete that followed
    // it would take keep.txt with it.
    ASSERT_EQ(
        ::symlink(outside.toUtf8().constData(), (root + QStringLiteral("/tree/link")).toUtf8().constData()),
        0);
    ASSERT_EQ(
        ::symlink(outside.toUtf8().constData(), (root + QStringLiteral("/linked")).toUtf8().constData()), 0);

    QString error;
    EXPECT_TRUE(DeleteLocalItemUnder(root, root + QStringLiteral("/tree"), error)) << error.toStdString();
    // The root is passed with a trailing slash here and without one above; both forms must be
    // accepted. The file is read-only for its owner and still has to go.
    EXPECT_TRUE(DeleteLocalItemUnder(root + u'/', root + QStringLiteral("/ro.txt"), error));
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/tree")));
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/ro.txt")));
    EXPECT_TRUE(QFile::exists(outside + QStringLiteral("/keep.txt")));

    // through a linked folder, outside the folder, or the folder itself: refused, nothing deleted
    for (const QString& path :
        {root + QStringLiteral("/linked/keep.txt"), outside + QStringLiteral("/keep.txt"),
            root + QStringLiteral("/../outside/keep.txt"), root, root + QStringLiteral("/.")}) {
        // The path with ".." begins with the root's own text, so comparing prefixes is not enough
        // to keep a delete inside the folder. "/." is another spelling of the root itself.
        EXPECT_FALSE(DeleteLocalItemUnder(root, path, error)) << path.toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_TRUE(QFile::exists(outside + QStringLiteral("/keep.txt")));

    // the link itself goes, as a link
    EXPECT_TRUE(DeleteLocalItemUnder(root, root + QStringLiteral("/linked"), error));
    // isSymLink() looks at the entry itself, while exists() would follow a link to its target.
    EXPECT_FALSE(QFileInfo(root + QStringLiteral("/linked")).isSymLink());
    EXPECT_TRUE(QFile::exists(outside + QStringLiteral("/keep.txt")));
}

} // namespace

TEST(ReconcilePlanTest, FilesAreAddedOneCallPerRunOfOneTargetProject)
{
    // server rows: a file present at "$/A/x", placeholders naming where the item belongs
    auto at = [](const QString& path, const QString& holder = {}) {
        CDiffRow row = Row(2, 1);
        // An item present on the server gives its project through its path: "$/A/x" belongs to
        // "$/A", and "$/top.txt" to "$/".
        row.record.path = path;
        row.record.text = holder;
        return row;
    };
    const CReconcileRows rows
        = Rows({at(QStringLiteral("$/A/x")), at({}, QStringLiteral("$/A")), at({}, QStringLiteral("$/a")),
            at({}, QStringLiteral("$/B")), at({}, QStringLiteral("$/A")), at(QStringLiteral("$/top.txt"))});
    // Only neighbours are joined. Rows 0, 1 and 2 form one group, as "$/a" equals "$/A" without
    // regard to case; row 3 starts "$/B", and row 4 opens a new group although "$/A" was seen
    // before.
    const std::vector<CReconcileAddGroup> groups = GroupFilesByTargetProject(rows, {0, 1, 2, 3, 4, 5});
    // Fatal, because the lines below index the vector without a further check.
    ASSERT_EQ(groups.size(), 4u);
    EXPECT_EQ(groups[0].project, QStringLiteral("$/A"));
    EXPECT_EQ(groups[0].rows, (Indexes {0, 1, 2}));
    EXPECT_EQ(groups[1].project, QStringLiteral("$/B"));
    EXPECT_EQ(groups[2].rows, (Indexes {4}));
    EXPECT_EQ(groups[3].project, QStringLiteral("$/"));
}
