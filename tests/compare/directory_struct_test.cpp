/*
 * Checks a tree of file records that is built from a root downwards and looked up by exact path.
 * Calls return 0 on success and 1 on failure, with the reason in the error text. The root has to
 * be added first, then children under a parent already in the tree, and listings come back sorted
 * by name whatever the order of adding. The fixture builds a new small tree for each test, so a
 * test may move items or empty the tree without affecting the others.
 */
#include "compare/directory_struct.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

// The name is what follows the last slash, "b" for "$/P/b". Without a slash lastIndexOf gives -1,
// so mid starts at 0 and "keep" is its own name.
CFileRecord Record(const QString& path, bool isFile)
{
    CFileRecord record;
    record.path = path;
    record.name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    record.kind = isFile ? 1 : 0;
    return record;
}

QStringList Names(const CFileRecordArray& records)
{
    QStringList names;
    for (const CFileRecord& record : records) {
        names << record.name;
    }
    return names;
}

// Starts from an empty array because GetChildren appends. A failed lookup is reported with its
// text, but the test goes on.
QStringList ChildNames(const DirectoryStruct& tree, const QString& path)
{
    CFileRecordArray children;
    QString error;
    EXPECT_EQ(tree.GetChildren(path, children, error), 0) << error.toStdString();
    return Names(children);
}

// $/P with the files b, A and c and the project Sub holding x.
class DirectoryStructTest : public testing::Test
{
protected:
    // Sub must be in the tree before x can go under it. The children are given out of order so
    // that the sorting shows.
    void SetUp() override
    {
        QString error;
        ASSERT_EQ(tree.AddRoot(Record("$/P", false), error), 0);
        ASSERT_EQ(tree.AddChildren("$/P",
                      {Record("$/P/b", true), Record("$/P/Sub", false), Record("$/P/A", true),
                          Record("$/P/c", true)},
                      error),
            0);
        ASSERT_EQ(tree.AddChildren("$/P/Sub", {Record("$/P/Sub/x", true)}, error), 0);
    }

    DirectoryStruct tree;
};

TEST_F(DirectoryStructTest, ChildrenComeBackSortedByNameIgnoringCase)
{
    // Comparing by character code would put "Sub" before "b".
    EXPECT_EQ(ChildNames(tree, "$/P"), QStringList({"A", "b", "c", "Sub"}));
    EXPECT_EQ(ChildNames(tree, "$/P/Sub"), QStringList({"x"}));
    // A file and a folder without children have none, and that is no error.
    EXPECT_TRUE(ChildNames(tree, "$/P/b").isEmpty());
    EXPECT_TRUE(ChildNames(tree, "$/P/Sub/x").isEmpty());

    CFileRecord root;
    QString error;
    ASSERT_EQ(tree.GetRoot(root, error), 0);
    EXPECT_EQ(root.path, "$/P");
    EXPECT_EQ(root.kind, 0);
}

TEST_F(DirectoryStructTest, ChildrenAreAppendedAfterWhatTheArrayHolds)
{
    // "keep" would sort after "c", so its place at the front shows that records already in the
    // array are not sorted again.
    CFileRecordArray records {Record("keep", true)};
    QString error;
    ASSERT_EQ(tree.GetChildren("$/P", records, error), 0);
    EXPECT_EQ(Names(records), QStringList({"keep", "A", "b", "c", "Sub"}));
}

TEST_F(DirectoryStructTest, FailuresReportTheirTextAndLeaveTheTreeAsItWas)
{
    QString error;
    // A tree that has a root refuses a second one and keeps the first.
    EXPECT_EQ(tree.AddRoot(Record("$/Other", false), error), 1);
    EXPECT_EQ(error, "DirectoryStruct Error when adding $/Other");
    CFileRecord root;
    ASSERT_EQ(tree.GetRoot(root, error), 0);
    EXPECT_EQ(root.path, "$/P");

    // The parent "$/Q" is not in the tree, so there is nowhere to hang the child.
    EXPECT_EQ(tree.AddChildren("$/Q", {Record("$/Q/y", true)}, error), 1);
    EXPECT_EQ(error, "Can not find item $/Qin DirectoryStruct!");

    // The lookup is exact: a path that differs in letter case only is not in the tree.
    CFileRecordArray children;
    EXPECT_EQ(tree.GetChildren("$/p/sub", children, error), 1);
    EXPECT_EQ(error, "DirectoryStruct Error when finding item $/p/sub");
    EXPECT_TRUE(children.empty());
    EXPECT_EQ(ChildNames(tree, "$/P"), QStringList({"A", "b", "c", "Sub"}));

    DirectoryStruct empty;
    EXPECT_EQ(empty.GetRoot(root, error), 1);
    EXPECT_EQ(error, "DirectoryStruct Error when GetRoot!");
}

TEST_F(DirectoryStructTest, NamesDifferingOnlyInCaseAreTwoItemsInAFixedOrder)
{
    // Local names are case-sensitive: a folder may hold both.
    QString error;
    // x is already there from SetUp. X and x are equal when case is ignored, and X comes first
    // although it was added later, so the order does not depend on adding.
    ASSERT_EQ(tree.AddChildren("$/P/Sub", {Record("$/P/Sub/X", true), Record("$/P/Sub/Y", true)}, error), 0);
    EXPECT_EQ(ChildNames(tree, "$/P/Sub"), QStringList({"X", "x", "Y"}));
}

TEST_F(DirectoryStructTest, APathAddedAgainReplacesTheEarlierItem)
{
    QString error;
    // Same path as the b from SetUp, with a user set to tell the two apart.
    CFileRecord newer = Record("$/P/b", true);
    newer.checkOutUsers = "ann";
    ASSERT_EQ(tree.AddChildren("$/P", {newer}, error), 0);
    CFileRecordArray children;
    ASSERT_EQ(tree.GetChildren("$/P", children, error), 0);
    // Still four: b was replaced, not added. In the sorted list A, b, c, Sub it has index 1.
    ASSERT_EQ(children.size(), 4u);
    EXPECT_EQ(children[1].checkOutUsers, "ann");

    // Under another parent the item moves: its former parent no longer lists it.
    ASSERT_EQ(tree.AddChildren("$/P/Sub", {Record("$/P/c", true)}, error), 0);
    // The parent passed to AddChildren decides where an item hangs: c is now under Sub though its
    // path still reads "$/P/c".
    EXPECT_EQ(ChildNames(tree, "$/P"), QStringList({"A", "b", "Sub"}));
    EXPECT_EQ(ChildNames(tree, "$/P/Sub"), QStringList({"c", "x"}));

    // An item given as its own child is not taken, so the tree cannot loop.
    ASSERT_EQ(tree.AddChildren("$/P/Sub", {Record("$/P/Sub", false)}, error), 0);
    // The call returned 0, so a skipped item is not reported as a failure; both listings are as
    // before.
    EXPECT_EQ(ChildNames(tree, "$/P/Sub"), QStringList({"c", "x"}));
    EXPECT_EQ(ChildNames(tree, "$/P"), QStringList({"A", "b", "Sub"}));
}

TEST_F(DirectoryStructTest, RemoveAllEmptiesTheTreeForANewRoot)
{
    EXPECT_EQ(tree.RemoveAll(), 0);
    EXPECT_TRUE(tree.IsEmpty());
    CFileRecordArray children;
    QString error;
    EXPECT_EQ(tree.GetChildren("$/P", children, error), 1);
    // Accepted now because the old root is gone, and a local path serves as well as a "$/" one.
    ASSERT_EQ(tree.AddRoot(Record("/home/u/work", false), error), 0);
    CFileRecord root;
    ASSERT_EQ(tree.GetRoot(root, error), 0);
    EXPECT_EQ(root.path, "/home/u/work");
}

} // namespace
