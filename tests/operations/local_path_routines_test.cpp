/*
 * Checks the path and list helpers the file operations rely on: splitting and joining paths,
 * testing and creating local folders, finding links, sorting server paths, and deciding whether a
 * check out belongs to this place. The tests call static functions of COperationClient and free
 * functions directly, with no server running. Those that touch the disk use LocalChecksTest, which
 * gives each test a new temporary folder. Many tests walk a table of cases and print the input of
 * a failing row, so a new case is usually one more row. Messages are mostly compared as whole
 * texts, so a change of wording in the client shows up here.
 */
#include "operations/local_path_routines.h"

#include "foundation/global_functions.h"
#include "operations/item_run_steps.h"
#include "operations/operation_client.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// One row for either split test: for server paths parent is the project, for local paths it is the
// folder.
struct SplitCase
{
    const char* path;
    const char* parent;
    const char* name;
};

TEST(LocalPathRoutinesTest, SplitServerPathGivesParentProjectAndName)
{
    // An item at the top keeps the slash of its parent, "$/", while deeper parents come without
    // one. A text with no slash is given back as both parent and name.
    const SplitCase cases[] = {
        {"$/a", "$/", "a"},
        {"$/a/b", "$/a", "b"},
        {"$/a/b/c.txt", "$/a/b", "c.txt"},
        {"loose", "loose", "loose"},
    };
    for (const SplitCase& c : cases) {
        QString parent;
        QString name;
        COperationClient::SplitServerPath(QString::fromUtf8(c.path), parent, name);
        EXPECT_EQ(parent, QString::fromUtf8(c.parent)) << c.path;
        EXPECT_EQ(name, QString::fromUtf8(c.name)) << c.path;
    }
}

TEST(LocalPathRoutinesTest, SplitLocalPathGivesFolderAndFileName)
{
    // The root folder keeps its "/", as "$/" does above. A bare file name differs from the server
    // split: its folder is empty, not a repeat of the name.
    const SplitCase cases[] = {
        {"/a.txt", "/", "a.txt"},
        {"/work/src/a.txt", "/work/src", "a.txt"},
        {"a.txt", "", "a.txt"},
        {"rel/a.txt", "rel", "a.txt"},
    };
    for (const SplitCase& c : cases) {
        QString folder;
        QString name;
        COperationClient::SplitLocalPath(QString::fromUtf8(c.path), folder, name);
        EXPECT_EQ(folder, QString::fromUtf8(c.parent)) << c.path;
        EXPECT_EQ(name, QString::fromUtf8(c.name)) << c.path;
    }
}

// GoogleTest builds a new fixture object for each test, so files made by one test are not there
// for the next, and QTemporaryDir removes the folder when the object is destroyed.
class LocalChecksTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString PathOf(const QString& name) const { return m_dir.filePath(name); }
    // Creates an empty file, which is enough because the checks look at what exists, not at
    // content. A failed ASSERT here leaves only this helper; the calling test runs on.
    void MakeFile(const QString& path) const
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    QTemporaryDir m_dir;
};

TEST_F(LocalChecksTest, CheckLocalFileAcceptsOnlyAnExistingFile)
{
    const QString file = PathOf(QStringLiteral("a.txt"));
    MakeFile(file);
    // The preset text shows that a successful check leaves the caller's message alone.
    QString message = QStringLiteral("untouched");
    EXPECT_EQ(COperationClient::CheckLocalFile(file, message), 1);
    EXPECT_EQ(message, QStringLiteral("untouched"));

    // Something exists under this name but is no file, so the reason must differ from "not found".
    EXPECT_EQ(COperationClient::CheckLocalFile(m_dir.path(), message), 0);
    EXPECT_EQ(message, QStringLiteral("A directory with the same name exists already"));

    const QString missing = PathOf(QStringLiteral("missing.txt"));
    EXPECT_EQ(COperationClient::CheckLocalFile(missing, message), 0);
    EXPECT_EQ(message, QStringLiteral("Local file \"") + missing + QStringLiteral("\" not found"));
}

TEST_F(LocalChecksTest, CheckLocalFolderAcceptsOnlyAnExistingFolder)
{
    const QString file = PathOf(QStringLiteral("a.txt"));
    MakeFile(file);
    QString message;
    EXPECT_EQ(COperationClient::CheckLocalFolder(m_dir.path(), message), 1);
    // The mirror of the file check: a file standing in the folder's place has a reason of its own,
    // apart from a missing folder.
    EXPECT_EQ(COperationClient::CheckLocalFolder(file, message), 0);
    EXPECT_EQ(message, QStringLiteral("A file with the same file name already exists"));
    const QString missing = PathOf(QStringLiteral("gone"));
    EXPECT_EQ(COperationClient::CheckLocalFolder(missing, message), 0);
    EXPECT_EQ(message, QStringLiteral("Local directory \"") + missing + QStringLiteral("\" not found"));
}

TEST_F(LocalChecksTest, PathsReachingThePathLimitAreTooLong)
{
    // Pads the name until the whole path, temporary folder included, is one character below
    // kMaxLocalPath; one more character then reaches the limit exactly. This pins the boundary: a
    // path of kMaxLocalPath characters is already too long. The ASSERT also stops the test if the
    // temporary folder's own path leaves no room for the padding.
    QString shortEnough = PathOf(QStringLiteral("x"));
    shortEnough += QString(kMaxLocalPath - 1 - shortEnough.size(), u'y');
    const QString tooLong = shortEnough + u'z';
    ASSERT_EQ(tooLong.size(), kMaxLocalPath);

    QString message;
    // Both lengths return 0, since neither file exists. Only the message tells them apart: the
    // shorter path got past the length check and failed as not found.
    EXPECT_EQ(COperationClient::CheckLocalFile(shortEnough, message), 0);
    EXPECT_TRUE(message.startsWith(QStringLiteral("Local file \""))) << message.toStdString();
    EXPECT_EQ(COperationClient::CheckLocalFile(tooLong, message), 0);
    EXPECT_EQ(message,
        QStringLiteral("The name of the local file name \"") + tooLong + QStringLiteral("\" is too long"));
    EXPECT_EQ(COperationClient::CheckLocalFolder(tooLong, message), 0);
    EXPECT_EQ(message,
        QStringLiteral("The name of the local directory name \"") + tooLong
            + QStringLiteral("\" is too long"));
}

TEST_F(LocalChecksTest, EnsureLocalFolderCreatesEveryMissingLevel)
{
    const QString deep = PathOf(QStringLiteral("x/y/z"));
    EXPECT_EQ(COperationClient::EnsureLocalFolder(deep), 1);
    EXPECT_TRUE(QFileInfo(deep).isDir());
    // A trailing '/' names the same folder.
    EXPECT_EQ(COperationClient::EnsureLocalFolder(PathOf(QStringLiteral("x/w/"))), 1);
    EXPECT_TRUE(QFileInfo(PathOf(QStringLiteral("x/w"))).isDir());

    // A file in the folder's place, or in the way of a level, fails; the reason names the file.
    const QString file = PathOf(QStringLiteral("f"));
    MakeFile(file);
    EXPECT_EQ(COperationClient::EnsureLocalFolder(file), 0);
    // Here the file is the very folder asked for, which has its own wording. Below, the file
    // blocks a level further up, and the message carries the system's reason instead; there the
    // flag changes only the capital letter of "Folder".
    EXPECT_EQ(COperationClient::LocalFolderFailure(file, true),
        QStringLiteral("A file with the name ") + file + QStringLiteral(" stands where a folder is needed"));
    EXPECT_EQ(COperationClient::EnsureLocalFolder(file + QStringLiteral("/sub")), 0);
    EXPECT_EQ(COperationClient::LocalFolderFailure(file + QStringLiteral("/sub"), true),
        QStringLiteral("Failed to create Folder ") + file + QStringLiteral("/sub: Not a directory"));
    EXPECT_EQ(COperationClient::LocalFolderFailure(file + QStringLiteral("/sub"), false),
        QStringLiteral("Failed to create folder ") + file + QStringLiteral("/sub: Not a directory"));
    EXPECT_EQ(COperationClient::EnsureLocalFolder(deep), 1) << "an existing folder is present";
    // An empty path is a failure; it does not stand for the current folder.
    EXPECT_EQ(COperationClient::EnsureLocalFolder(QString()), 0);
}

TEST_F(LocalChecksTest, FindSymbolicLinkBelowNamesTheFirstLinkUnderTheWorkingFolderOnly)
{
    // w/real/deep is a folder; w/link points outside; linked is a working folder reached by a link.
    ASSERT_TRUE(QDir().mkpath(PathOf(QStringLiteral("w/real/deep"))));
    ASSERT_TRUE(QDir().mkpath(PathOf(QStringLiteral("outside/inner"))));
    // QFile::link takes the target first and the name of the new link second.
    ASSERT_TRUE(QFile::link(PathOf(QStringLiteral("outside")), PathOf(QStringLiteral("w/link"))));
    ASSERT_TRUE(QFile::link(PathOf(QStringLiteral("w")), PathOf(QStringLiteral("linked"))));
    struct Case
    {
        const char* root;
        const char* folder;
        const char* link; // "" for none
    };
    // Missing levels do not end the search with an error: w/real/missing/more has no link, yet
    // w/link/missing still reports w/link. Trailing slashes on either argument change nothing, and
    // the result has none. A link that is the root itself is not reported: with root "linked",
    // linked/real gives nothing, and linked/link/inner gives linked/link, spelled through the root
    // as passed in and not resolved to w/link.
    const Case cases[] = {
        {"w", "w", ""}, {"w", "w/real/deep", ""}, {"w", "w/real/missing/more", ""}, {"w", "w/link", "w/link"},
        {"w", "w/link/inner", "w/link"}, {"w", "w/link/missing", "w/link"}, {"w/", "w/link/inner/", "w/link"},
        {"linked", "linked/real", ""}, {"linked", "linked/link/inner", "linked/link"},
        {"w/real", "w/link/inner", ""}, // not under the working folder: not this check's concern
    };
    for (const Case& c : cases) {
        // PathOf of an empty name would give the temporary folder's path, so "no link" needs its
        // own empty text.
        const QString expected = *c.link == 0 ? QString() : PathOf(QString::fromUtf8(c.link));
        EXPECT_EQ(
            FindSymbolicLinkBelow(PathOf(QString::fromUtf8(c.root)), PathOf(QString::fromUtf8(c.folder))),
            expected)
            << c.root << " " << c.folder;
    }
    // With no working folder nothing lies below it, so the link goes unreported.
    EXPECT_EQ(FindSymbolicLinkBelow(QString(), PathOf(QStringLiteral("w/link"))), QString());
}

TEST_F(LocalChecksTest, IsFolderWritableCreatesTheFolderAndLeavesNoProbeBehind)
{
    // Neither level exists yet: asking whether the folder is writable creates it as a side effect.
    const QString folder = PathOf(QStringLiteral("new/place"));
    EXPECT_EQ(COperationClient::IsFolderWritable(folder), 1);
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // Hidden is part of the filter because a leftover probe whose name starts with a dot would
    // otherwise not be counted.
    EXPECT_TRUE(QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));

    const QString file = PathOf(QStringLiteral("plain"));
    MakeFile(file);
    EXPECT_EQ(COperationClient::IsFolderWritable(file), 0);
}

TEST(LocalPathRoutinesTest, GetFileExtensionIsTheTextAfterTheLastDotOfTheName)
{
    // The extension keeps its case, so callers that compare extensions must fold it themselves. An
    // empty result can mean either no dot or a dot at the very end.
    EXPECT_EQ(GetFileExtension(QStringLiteral("a.b.CPP")), QStringLiteral("CPP"));
    EXPECT_EQ(GetFileExtension(QStringLiteral("Makefile")), QString());
    EXPECT_EQ(GetFileExtension(QStringLiteral("trailing.")), QString());
    // A dot in a folder name is not the file's extension.
    EXPECT_EQ(GetFileExtension(QStringLiteral("/src.d/Makefile")), QString());
}

TEST(LocalPathRoutinesTest, SortPathsWithIdsKeepsEachIdBesideItsPath)
{
    // With case folded, the paths order as $/a/x, $/a/y, $/b/a, $/b/z, which takes ids 1 2 3 4 to
    // 4 2 3 1. Folding serves the comparison only: the paths keep their spelling.
    QStringList paths {"$/b/Z.txt", "$/a/y.txt", "$/B/a.txt", "$/A/x.txt"};
    std::vector<uint64_t> ids {1, 2, 3, 4};
    SortPathsWithIds(paths, ids);
    EXPECT_EQ(paths, (QStringList {"$/A/x.txt", "$/a/y.txt", "$/B/a.txt", "$/b/Z.txt"}));
    EXPECT_EQ(ids, (std::vector<uint64_t> {4, 2, 3, 1}));

    // Fewer ids than paths: the missing ones are 0, never read past the end.
    QStringList morePaths {"$/c", "$/b", "$/a"};
    // The id list grows to the number of paths before pairing: 7 belongs to $/c and travels with
    // it to the end, and the two added zeros go with $/b and $/a.
    std::vector<uint64_t> fewIds {7};
    SortPathsWithIds(morePaths, fewIds);
    EXPECT_EQ(morePaths, (QStringList {"$/a", "$/b", "$/c"}));
    EXPECT_EQ(fewIds, (std::vector<uint64_t> {0, 0, 7}));
}

// The server folds only A to Z: other letters sort by their code units, so "\u00C9" (E acute)
// comes before its lower-case form, and both after every ASCII letter. Every sorter of the
// operations gives that one order.
TEST(LocalPathRoutinesTest, EverySorterFollowsTheServersOrderFoldingOnlyAToZ)
{
    // The list is the expected order reversed, so the ids must come out as 5 to 1. "_" (0x5F) lies
    // between "Z" (0x5A) and "a" (0x61), so its place before both z names shows that letters fold
    // to lower case; folding to upper case would put it after them. "z.txt" precedes "Z2" because
    // "." (0x2E) is below "2" (0x32).
    const QStringList given {
        QStringLiteral("$/p/\u00E9.txt"), QStringLiteral("$/p/\u00C9.txt"), "$/p/Z2", "$/p/z.txt", "$/p/_"};
    const QStringList expected {
        "$/p/_", "$/p/z.txt", "$/p/Z2", QStringLiteral("$/p/\u00C9.txt"), QStringLiteral("$/p/\u00E9.txt")};

    QStringList paths = given;
    std::vector<uint64_t> ids {1, 2, 3, 4, 5};
    SortPathsWithIds(paths, ids);
    EXPECT_EQ(paths, expected);
    EXPECT_EQ(ids, (std::vector<uint64_t> {5, 4, 3, 2, 1}));

    // The same paths again as items, sorted through the comparison function, must give the order
    // the paired sort gave.
    COperationItemArray items;
    for (const QString& path : given) {
        COperationItem item;
        item.serverPath = path;
        items.push_back(item);
    }
    std::stable_sort(items.begin(), items.end(), ServerPathLess);
    QStringList sorted;
    for (const COperationItem& item : items)
        sorted << item.serverPath;
    EXPECT_EQ(sorted, expected);
    EXPECT_LT(COperationClient::CompareByFirstText(QStringLiteral("$/A/b"), QStringLiteral("$/a/C")), 0);
    // Texts that differ only in the case of ASCII letters compare as equal, so a sort has to be
    // stable to give them a fixed order.
    EXPECT_EQ(COperationClient::CompareByFirstText(QStringLiteral("$/ABC"), QStringLiteral("$/abc")), 0);
}

// The get sorts its items in place by index: each item moves whole, and paths equal but for case
// keep their order, as a stable sort of the items gives.
TEST(LocalPathRoutinesTest, SortByServerPathMovesWholeItemsAndKeepsEqualPathsInOrder)
{
    const QStringList given {"$/b", "$/A", "$/c", "$/a", "$/B", "$/a"};
    COperationItemArray items;
    // The starting index goes into both the id and the local path. If a sort moved only some
    // fields of an item, the two would disagree in the loop below.
    for (qsizetype i = 0; i < given.size(); ++i) {
        COperationItem item;
        item.serverPath = given[i];
        item.localPath = QStringLiteral("/w/%1").arg(i);
        item.itemId = static_cast<uint64_t>(i);
        items.push_back(item);
    }
    SortByServerPath(items);
    QStringList order;
    for (const COperationItem& item : items) {
        EXPECT_EQ(item.localPath, QStringLiteral("/w/%1").arg(item.itemId));
        order << QStringLiteral("%1:%2").arg(item.serverPath).arg(item.itemId);
    }
    // Indexes 1, 3 and 5 are the same path but for case and stay in that order, then 0 and 4 for
    // the b paths, then 2.
    EXPECT_EQ(order, (QStringList {"$/A:1", "$/a:3", "$/a:5", "$/b:0", "$/B:4", "$/c:2"}));

    COperationItemArray none;
    SortByServerPath(none);
    EXPECT_TRUE(none.empty());
}

TEST(LocalPathRoutinesTest, FindKeyedTextGivesTheFirstMatch)
{
    // Key 3 occurs twice and the earlier pair wins. A key that is absent gives an empty text.
    const CKeyedTextArray pairs {{3, "/w/a"}, {5, "/w/b"}, {3, "/w/c"}};
    EXPECT_EQ(FindKeyedText(pairs, 3), QStringLiteral("/w/a"));
    EXPECT_EQ(FindKeyedText(pairs, 5), QStringLiteral("/w/b"));
    EXPECT_EQ(FindKeyedText(pairs, 4), QString());
}

TEST(LocalPathRoutinesTest, IsParentProjectInListComparesTheParentProject)
{
    struct Case
    {
        const char* path;
        const char* list;
        int expected;
    };
    // An empty list lets every path through. Entries are separated by ";", may end in "/" or not,
    // and are compared without regard to case. Only the direct parent counts: $/p does not cover
    // $/p/sub/f.txt. For an item at the top, "$" is enough to name the root.
    const Case cases[] = {
        {"$/p/f.txt", "", 1},
        {"$/p/f.txt", "$/p", 1},
        {"$/P/f.txt", "$/q;$/p/", 1},
        {"$/q/f.txt", "$/p/", 0},
        {"$/p/sub/f.txt", "$/p", 0},
        {"$/f.txt", "$", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            COperationClient::IsParentProjectInList(QString::fromUtf8(c.path), QString::fromUtf8(c.list)),
            c.expected)
            << c.path << " in " << c.list;
    }
}

TEST(LocalPathRoutinesTest, RestoreItemOrderWritesWorkItemsBackToTheirPlaces)
{
    COperationItemArray items(3);
    items[0].serverPath = QStringLiteral("$/c");
    items[1].serverPath = QStringLiteral("$/a");
    items[2].serverPath = QStringLiteral("$/b");
    COperationItemArray work {items[1], items[2], items[0], COperationItem {}};
    for (COperationItem& item : work)
        item.result = 7;
    // Maps an index in work to an index in items: work[0] was copied from items[1], hence {0, 1}.
    // The fourth work item points to place 9, past the three items, which the call must tolerate;
    // the expected 4 is the number of work items, not of the places filled.
    QHash<int, int> positions {{0, 1}, {1, 2}, {2, 0}, {3, 9}};

    EXPECT_EQ(COperationClient::RestoreItemOrder(work, items, positions), 4);
    EXPECT_EQ(items[0].serverPath, QStringLiteral("$/c"));
    EXPECT_EQ(items[1].serverPath, QStringLiteral("$/a"));
    EXPECT_EQ(items[2].serverPath, QStringLiteral("$/b"));
    // The paths were in these places from the start, so it is the 7, set only on the work items,
    // that proves they were written back.
    for (const COperationItem& item : items)
        EXPECT_EQ(item.result, 7);
}

TEST(LocalPathRoutinesTest, JoinServerNameToLocalFolderRefusesNamesThatLeaveTheFolder)
{
    // A slash at the end of the folder is not doubled. Only the whole names "." and ".." are
    // special; "..a" is an ordinary file name.
    QString path;
    EXPECT_TRUE(JoinServerNameToLocalFolder(QStringLiteral("/w/src"), QStringLiteral("a.txt"), path));
    EXPECT_EQ(path, QStringLiteral("/w/src/a.txt"));
    EXPECT_TRUE(JoinServerNameToLocalFolder(QStringLiteral("/w/src/"), QStringLiteral("..a"), path));
    EXPECT_EQ(path, QStringLiteral("/w/src/..a"));

    // Both separators are refused, the backslash too although it is a legal character in a Linux
    // file name. A zero character would cut the path short in a system call. When the loop starts,
    // path still holds /w/src/..a, so the first refusal must clear it.
    for (const QString& bad :
        {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("../x"), QStringLiteral("a/b"),
            QStringLiteral("a\\b"), QStringLiteral("a") + QChar(0) + QStringLiteral("b")}) {
        EXPECT_FALSE(JoinServerNameToLocalFolder(QStringLiteral("/w/src"), bad, path)) << bad.toStdString();
        EXPECT_TRUE(path.isEmpty());
    }
    // Without a folder, the name alone would become a path relative to the current folder.
    EXPECT_FALSE(JoinServerNameToLocalFolder(QString(), QStringLiteral("a.txt"), path));
}

TEST(LocalPathRoutinesTest, IsCheckedOutHereNeedsTheWholeUserNameAndThisPlace)
{
    // No login is needed: the session supplies its own computer name for the comparisons below.
    COperationClient session;
    const QString here = session.GetComputerName();
    // An empty machine, project or folder pair leaves that condition out, so each group of checks
    // below tests one condition alone. The item is $/p/f.txt throughout.
    const auto check
        = [&](const char* users, const char* user, const QString& machine = {}, const QString& project = {},
              const QString& folderA = {}, const QString& folderB = {}) {
              return session.IsCheckedOutHere(QString::fromUtf8(users), QString::fromUtf8(user), machine,
                  project, QStringLiteral("$/p/f.txt"), folderA, folderB);
          };
    // The user list is split at commas after blanks at its two ends are dropped, and names are
    // compared whole and without regard to case: "al" does not match "alice".
    EXPECT_EQ(check("  alice,Bob  ", "bob"), 1);
    EXPECT_EQ(check("  alice,Bob  ", "ALICE"), 1);
    EXPECT_EQ(check("  alice,Bob  ", "al"), 0);
    EXPECT_EQ(check("alice, Bob", "bob"), 0); // the blank belongs to the name
    EXPECT_EQ(check("   ", "bob"), 0);
    // The list ends in an empty entry, which an empty user name must not match.
    EXPECT_EQ(check("alice,", ""), 0);

    // Computer names match without regard to case but must match whole, as the added X shows.
    EXPECT_EQ(check("bob", "bob", here.toLower()), 1);
    EXPECT_EQ(check("bob", "bob", here + QStringLiteral("X")), 0);
    // The project is matched against that of $/p/f.txt, again ignoring case, unlike the local
    // folders below.
    EXPECT_EQ(check("bob", "bob", {}, QStringLiteral("$/P")), 1);
    EXPECT_EQ(check("bob", "bob", {}, QStringLiteral("$/q")), 0);
    EXPECT_EQ(check("bob", "bob", {}, {}, QStringLiteral("/w/src"), QStringLiteral("/w/src")), 1);
    // Local folders are case-sensitive.
    EXPECT_EQ(check("bob", "bob", {}, {}, QStringLiteral("/w/src"), QStringLiteral("/w/Src")), 0);
}

} // namespace
