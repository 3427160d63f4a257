/*
 * Shares and branches files and projects through an open session, then checks three sides of each
 * request: the fields that went out, the results filled in for the items, and the paths that came
 * back. LastRequest returns a reader placed at the request's first argument, and its fields must
 * be read in order and with their right types because nothing on the wire names them. Affected
 * paths come back as a flat list of groups, each closed by an empty string. Later steps of a test
 * often depend on the sharing done by earlier ones.
 */
#include "request_test_support.h"
#include "tests/server/server_results.h"

namespace {

class ShareBranchRequestsTest : public RequestsFixture
{
protected:
    // One pair of output arguments serves all requests of a test, so read them before the next
    // call.
    int cancelled = -1;
    QString message;
};

TEST_F(ShareBranchRequestsTest, ShareFilesSendsOneIdFlagAndFillsEachFile)
{
    StartAndOpen();
    // The three items cover an id with its flag, a path alone, and a flag whose id is 0.
    CShareFileItemArray items(3);
    items[0].path = QStringLiteral("$/Sample/README.txt");
    items[0].itemId = m_readme;
    items[0].idFlag = 1;
    items[1].path = QStringLiteral("$/Sample/src/main.cpp");
    items[2].path = QStringLiteral("$/Sample/none.txt");
    items[2].itemId = 0;
    items[2].idFlag = 1; // a flag without an id cannot name the item
    QStringList paths;
    ASSERT_EQ(Session().ShareFiles(items, QStringLiteral("$/Docs"), 0, false, false, QStringLiteral("shared"),
                  paths, cancelled, message),
        0);
    auto sent = LastRequest(89);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->String(), QStringLiteral("$/Docs"));
    // Skipped without a check, but it has to be consumed or the flags after it would be read from
    // the wrong bytes.
    sent->Int64();
    EXPECT_FALSE(sent->Bool());
    EXPECT_FALSE(sent->Bool()) << "branch after share";
    EXPECT_EQ(sent->String(), QStringLiteral("shared"));
    ASSERT_EQ(sent->Int32(), 3);
    for (int i = 0; i < 3; ++i) {
        sent->String();
        sent->Int64();
        // Even the first item, which has both an id and idFlag 1, goes out with false, because the
        // other two have no usable id.
        EXPECT_FALSE(sent->Bool()) << "one flag for every file: not all of them have an id";
    }
    EXPECT_EQ(items[0].result, 0);
    EXPECT_EQ(items[0].returnedInt, 2);
    EXPECT_NE(items[0].returnedValue, 0u);
    EXPECT_NE(items[0].returnedTime, 0u);
    EXPECT_EQ(items[1].result, 0);
    EXPECT_EQ(items[2].result, testserver::results::ItemNotFound);
    // The two files that succeeded give 2 x 3 = 6 entries; the missing file adds no group. Index 2
    // is the end of the first group.
    ASSERT_EQ(paths.size(), 6) << "two groups of two paths, each closed by an empty text";
    EXPECT_TRUE(paths[2].isEmpty());

    // main.cpp can be branched because the request above has just shared it into $/Docs, while
    // guide.txt has no share to break. The request as a whole still returns 0, and the failure
    // shows only in that item's result and message.
    CBranchFileItemArray branch(2);
    branch[0].path = QStringLiteral("$/Docs/main.cpp");
    branch[1].path = QStringLiteral("$/Docs/guide.txt");
    ASSERT_EQ(Session().BranchFiles(branch, {}, paths, cancelled, message), 0);
    EXPECT_EQ(branch[0].result, 0);
    EXPECT_EQ(branch[1].result, testserver::results::ServerError);
    EXPECT_EQ(branch[1].message, QStringLiteral("$/Docs/guide.txt is not shared."));
    // The list is replaced, not extended: the six paths of the sharing are gone, and the failed
    // file has no group.
    EXPECT_EQ(paths,
        (QStringList {QStringLiteral("$/Docs/main.cpp"), QStringLiteral("$/Sample/src/main.cpp"), {}}));
}

TEST_F(ShareBranchRequestsTest, EmptyFileListsSendCountZeroAndStillReadThePaths)
{
    StartAndOpen();
    CShareFileItemArray share;
    // The old entry shows that an empty answer clears the caller's list.
    QStringList paths {QStringLiteral("old")};
    ASSERT_EQ(
        Session().ShareFiles(share, QStringLiteral("$/Docs"), 0, false, false, {}, paths, cancelled, message),
        0);
    EXPECT_TRUE(paths.isEmpty());
    CBranchFileItemArray branch;
    paths = {QStringLiteral("old")};
    ASSERT_EQ(Session().BranchFiles(branch, {}, paths, cancelled, message), 0);
    EXPECT_TRUE(paths.isEmpty());
    auto sent = LastRequest(90);
    ASSERT_TRUE(sent);
    sent->String();
    EXPECT_EQ(sent->Int32(), 0);
}

TEST_F(ShareBranchRequestsTest, BranchItemFileFormAndBranchToFieldOrder)
{
    StartAndOpen();
    uint64_t value = 0;
    ASSERT_EQ(Session().BranchItem(QStringLiteral("$/Sample/README.txt"), m_readme, true, QString(), 77,
                  QStringLiteral("$/Docs"), 0, false, QStringLiteral("c"), value, cancelled, message),
        0);
    EXPECT_NE(value, 0u);
    EXPECT_NE(value, m_readme) << "an unshared copy";
    auto sent = LastRequest(91);
    ASSERT_TRUE(sent);
    sent->String();
    sent->Int64();
    sent->Bool();
    // Read as a number on purpose: a string is a 32-bit byte count followed by its text, so an
    // empty one is just these four bytes and the next field starts right behind them.
    EXPECT_EQ(sent->Int32(), 0) << "an empty new name: byte count 0";
    EXPECT_EQ(sent->Int64(), 77u);

    ASSERT_EQ(Session().BranchTo(1, m_sample, QStringLiteral("$/Docs"), QStringLiteral("Release"), 0, false,
                  QStringLiteral("from label"), cancelled, message),
        0)
        << message.toStdString();
    sent = LastRequest(108);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->Int64(), 1u);
    EXPECT_EQ(sent->Int64(), m_sample);
    EXPECT_EQ(sent->String(), QStringLiteral("$/Docs")) << "target path before the new name";
    EXPECT_EQ(sent->String(), QStringLiteral("Release"));
    EXPECT_EQ(sent->Int64(), 0u);
    EXPECT_FALSE(sent->Bool());
    EXPECT_EQ(sent->String(), QStringLiteral("from label"));

    CServerItemInfoArray items;
    int exists = 0, deleted = 0;
    // The listing contains the new project itself as its first entry and also goes below src,
    // which is where main.cpp lies.
    ASSERT_EQ(Session().GetSubItems(QStringLiteral("$/Docs/Release"), 0, false, true, false, items, exists,
                  deleted, cancelled, message),
        0);
    EXPECT_EQ(exists, 1);
    QStringList names;
    for (const CServerItemInfo& item : items)
        names << item.name;
    EXPECT_EQ(names,
        (QStringList {QStringLiteral("Release"), QStringLiteral("src"), QStringLiteral("README.txt"),
            QStringLiteral("main.cpp"), QStringLiteral("util.h")}))
        << "the project as the label saw it";
}

TEST_F(ShareBranchRequestsTest, ShareAndBranchAProject)
{
    StartAndOpen();
    QStringList paths;
    ASSERT_EQ(Session().ShareItem(QStringLiteral("$/Sample/src"), 0, false, QStringLiteral("src"),
                  QStringLiteral("$/Docs"), 0, false, true, false, {}, paths, cancelled, message),
        0);
    EXPECT_EQ(paths, (QStringList {QStringLiteral("$/Docs/src"), QStringLiteral("$/Sample/src"), {}}));
    ASSERT_EQ(
        Session().BranchProject(QStringLiteral("$/Docs/src"), 0, false, true, {}, paths, cancelled, message),
        0);
    // Nine entries at three to a group make three groups, and the first one is for the project
    // itself.
    ASSERT_EQ(paths.size(), 9);
    EXPECT_EQ(paths.front(), QStringLiteral("$/Docs/src"));
    // Repeating the same call succeeds with an empty list. A project with nothing left to branch
    // is no error, unlike the single unshared file in BranchFiles, which gets ServerError.
    ASSERT_EQ(
        Session().BranchProject(QStringLiteral("$/Docs/src"), 0, false, true, {}, paths, cancelled, message),
        0);
    EXPECT_TRUE(paths.isEmpty()) << "nothing shared any more";
}

} // namespace
