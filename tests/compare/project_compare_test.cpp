/*
 * Runs CProjectCompare on small item trees and checks its rows, difference counts, error texts and
 * use of the loader. A Comparison gives the engine a TreeLoader and compares at once in its
 * constructor; tests then read the rows as text, change filters, or compare again. A server side
 * gets digests in its records, while a local side is written to disk as its tree is loaded, so
 * each further Compare writes those files anew. In the row texts 0 stands for the same, 1 for only
 * on the compare side, 2 for only on the to side and 3 for different.
 */
#include "compare/project_compare.h"

#include "foundation/local_file.h"
#include "foundation/local_file_ops.h"
#include "foundation/md5_digest.h"
#include "foundation/memory_file_body.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

// One item of a side, by its path below the side's root.
struct Item
{
    enum Kind {
        File,
        Folder,
        CloakedFolder,
        Unreadable, // a local file listed by the scan but gone before it is read
    };
    // Relative to the side's root, with slashes between the parts. A folder that holds items has
    // to be listed as an item too, as the loader makes up no missing parents.
    QString path;
    Kind kind = File;
    QByteArray content;
};

Item F(const QString& path, const QByteArray& content)
{
    return {path, Item::File, content};
}
Item D(const QString& path)
{
    return {path, Item::Folder, {}};
}
Item Cloaked(const QString& path)
{
    return {path, Item::CloakedFolder, {}};
}

// A root such as "$/" already ends with a slash, so "p" below it becomes "$/p" and not "$//p".
QString Join(const QString& base, const QString& relative)
{
    return base.endsWith(QLatin1Char('/')) ? base + relative : base + QLatin1Char('/') + relative;
}

// Without a slash lastIndexOf gives -1 and the whole path is returned; for "$/" the name is empty.
QString LastName(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

DigestBytes Md5(const QByteArray& bytes)
{
    CMD5Digest md5;
    md5.Update(bytes.constData(), static_cast<size_t>(bytes.size()));
    DigestBytes digest {};
    md5.Final(digest);
    return digest;
}

// Builds each side's item tree from a list of items. A server side's files carry the digest of their
// content; a local side is written to the disk first, so the engine reads its files.
class TreeLoader : public CCompareSideLoader
{
public:
    // The lists are keyed by the side's path, the same string that LoadSide later looks up.
    explicit TreeLoader(std::map<QString, std::vector<Item>> sides)
        : m_sides(std::move(sides))
    { }

    int LoadSide(const CCompareSide& side, DirectoryStruct& tree, QString& error) override
    {
        ++calls;
        // Fails before anything is put into the tree, as a side that cannot be reached would. The
        // call has been counted by then.
        if (failCode != 0) {
            error = failText;
            return failCode;
        }
        CFileRecord root;
        root.kind = 0;
        root.path = side.path;
        root.name = LastName(side.path);
        // The root goes in first because the children are attached by their parent's path.
        if (tree.AddRoot(root, error) != 0) {
            return 1;
        }
        // The root folder must exist before MakeRecord writes files into it.
        if (side.kind == CompareSideLocalFolder) {
            QDir().mkpath(side.path);
        }
        std::map<QString, CFileRecordArray> byParent;
        for (const Item& item : m_sides.at(side.path)) {
            // For a local side this also writes the item to disk, in list order, so a folder must
            // stand before its files: with F("sub/x") ahead of D("sub") the file could not be
            // created.
            const CFileRecord record = MakeRecord(side, item);
            // Drops the last part: "a/b/x" gives "a/b", while "x" gives an empty string, which
            // stands for the root.
            const QString parentRelative = item.path.section(QLatin1Char('/'), 0, -2);
            byParent[parentRelative.isEmpty() ? side.path : Join(side.path, parentRelative)].push_back(
                record);
        }
        std::vector<std::pair<QString, CFileRecordArray>> groups(byParent.begin(), byParent.end());
        // A parent's path is the start of its children's and therefore shorter, so length alone is
        // enough to order them.
        std::stable_sort(groups.begin(), groups.end(),
            [](const auto& a, const auto& b) { return a.first.size() < b.first.size(); }); // parents first
        for (const auto& [parent, records] : groups) {
            if (tree.AddChildren(parent, records, error) != 0) {
                return 1;
            }
        }
        return 0;
    }

    // Counts sides, not comparisons: one full Compare adds 2.
    int calls = 0;
    // While this is 0 the loader works normally. Tests set it after the first comparison to make
    // the next one fail with this code and failText.
    int failCode = 0;
    QString failText;

private:
    // Besides filling the record, this creates the file or folder when the side is local.
    static CFileRecord MakeRecord(const CCompareSide& side, const Item& item)
    {
        CFileRecord record;
        record.path = Join(side.path, item.path);
        record.name = LastName(item.path);
        // An unreadable item is listed as a file but never written, so the engine finds it in the
        // tree and then fails to open it.
        record.kind = (item.kind == Item::File || item.kind == Item::Unreadable) ? 1 : 0;
        // On a folder, number 1 marks it as cloaked.
        record.number = item.kind == Item::CloakedFolder ? 1 : 0;
        if (side.IsServerSide()) {
            // Folders get no digest; for files it lets the engine compare contents it never sees.
            if (record.kind == 1) {
                record.digest = Md5(item.content);
            }
        } else if (item.kind == Item::File) {
            QFile file(record.path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(item.content);
        } else if (item.kind != Item::Unreadable) {
            QDir().mkpath(record.path);
        }
        return record;
    }

    std::map<QString, std::vector<Item>> m_sides;
};

CCompareSide Side(const QString& path, int32_t kind)
{
    CCompareSide side;
    side.path = path;
    side.kind = kind;
    return side;
}

// The flags are, in order: recursive, only in compare, only in to, different in both, same in
// both.
const CDiffRowFilter AllFilters {false, true, true, true, true};
const CDiffRowFilter AllFiltersRecursive {true, true, true, true, true};

struct Comparison
{
    // Compares right away, so a test has to check result before it trusts the rows. The lists are
    // stored by path: if both sides have the same path only one list is kept, and the two
    // arguments must then be equal.
    Comparison(const CCompareSide& a, const CCompareSide& b, const std::vector<Item>& itemsA,
        const std::vector<Item>& itemsB, const CDiffRowFilter& filter)
    {
        auto owned = std::make_unique<TreeLoader>(
            std::map<QString, std::vector<Item>> {{a.path, itemsA}, {b.path, itemsB}});
        // The plain pointer is taken before ownership moves to the engine, and stays valid as long
        // as the engine lives.
        loader = owned.get();
        engine = std::make_unique<CProjectCompare>(a, b, filter.recursive, filter.onlyInCompare,
            filter.onlyInTo, filter.differentInBoth, filter.sameInBoth, std::move(owned));
        result = engine->Compare(error);
    }

    // Each row pair as "status textA|textB"; checks that the two sides stay aligned.
    std::vector<std::string> Rows()
    {
        CCompareSideResult a;
        CCompareSideResult b;
        EXPECT_EQ(engine->GetResults(a, b), 0);
        EXPECT_EQ(a.rows.size(), b.rows.size());
        std::vector<std::string> rows;
        // Goes only as far as the shorter side, so a mismatch reported above does not become a
        // read past the end.
        for (size_t i = 0; i < std::min(a.rows.size(), b.rows.size()); ++i) {
            EXPECT_EQ(a.rows[i].status, b.rows[i].status) << i;
            // Both texts go into one arg call, which fills %2 and %3 in a single pass. With
            // separate calls a %3 inside the first text would be taken for a placeholder.
            rows.push_back(QStringLiteral("%1 %2|%3")
                               .arg(a.rows[i].status)
                               .arg(a.rows[i].text, b.rows[i].text)
                               .toStdString());
        }
        return rows;
    }

    TreeLoader* loader = nullptr;
    std::unique_ptr<CProjectCompare> engine;
    QString error;
    int result = -1;
};

using Rows = std::vector<std::string>;

struct StatusCase
{
    const char* name;
    std::vector<Item> itemsA;
    std::vector<Item> itemsB;
    CDiffRowFilter filter;
    std::vector<std::string> rows;
    // The listed rows with a status other than 0. A folder found on one side only counts once,
    // whatever it holds, and rows hidden by the filter do not count.
    int differences;
};

// Found by gtest when it prints a parameter, so that a failure shows the case's name and not its
// raw bytes.
void PrintTo(const StatusCase& c, std::ostream* os)
{
    *os << c.name;
}

class ServerStatuses : public testing::TestWithParam<StatusCase>
{ };

TEST_P(ServerStatuses, RowsAndDifferenceCount)
{
    const StatusCase& c = GetParam();
    // One side is a project and the other a label. Both are server sides, so digests are compared
    // and names match in any case.
    Comparison comparison(Side("$/A", CompareSideServerProject), Side("$/B", CompareSideServerLabel),
        c.itemsA, c.itemsB, c.filter);
    ASSERT_EQ(comparison.result, 0) << comparison.error.toStdString();
    EXPECT_EQ(comparison.Rows(), c.rows);
    EXPECT_EQ(comparison.engine->GetDifferenceCount(), c.differences);
}

const std::vector<Item> SmallProject {F("a.txt", "1"), D("sub"), F("sub/x", "2")};

// Within a folder pair the files come first, grouped by status and then by name, and the
// subfolders follow. In FilesGroupedByStatusThenByName a pairs with A and C with c as the same, d
// and e stand alone, and b differs, which gives 3 differences. A folder only on the compare side
// shows its full path, one only on a server to side just its name. The case names become test
// names, so they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(CompareEngine, ServerStatuses,
    testing::Values(StatusCase {"IdenticalShowingOnlyDifferences", SmallProject, SmallProject,
                        {false, false, false, true, false}, {}, 0},
        StatusCase {"ChangedFile", {F("a.txt", "1")}, {F("a.txt", "2")}, AllFilters, {"3 a.txt|a.txt"}, 1},
        StatusCase {"FilesOnOneSide", {F("a", "1"), F("c", "3")}, {F("b", "2"), F("c", "3")}, AllFilters,
            {"0 c|c", "1 a|", "2 |b"}, 2},
        StatusCase {"OnlyInCompareFilterCountsWhatItShows", {F("a", "1"), F("c", "3")},
            {F("b", "2"), F("c", "3")}, {false, true, false, false, false}, {"1 a|"}, 1},
        StatusCase {"FilesGroupedByStatusThenByName", {F("b", "1"), F("a", "1"), F("d", "x"), F("C", "1")},
            {F("A", "1"), F("b", "2"), F("e", "1"), F("c", "1")}, AllFilters,
            {"0 a|A", "0 C|c", "1 d|", "2 |e", "3 b|b"}, 3},
        // A folder on one side only is one row; what it holds is not listed.
        StatusCase {"FolderOnlyOnToSide", {}, {D("sub"), F("sub/x", "1")}, AllFiltersRecursive,
            {"0 $/A|$/B", "2 |sub"}, 1},
        StatusCase {"FolderOnlyOnCompareSide", {D("sub"), F("sub/x", "1")}, {}, AllFiltersRecursive,
            {"0 $/A|$/B", "1 $/A/sub|"}, 1},
        StatusCase {"FileAgainstFolderOfTheSameName", {F("item", "1")}, {D("item"), F("item/x", "1")},
            AllFilters, {"1 item|", "2 |item"}, 2},
        // Folders on both sides are listed (status 0) in name order, each followed by its own folders.
        StatusCase {"RecursiveWithoutFilters", {D("b"), D("a"), D("a/c"), F("a/f", "1"), D("z")},
            {D("a"), D("a/c"), D("B"), F("a/f", "2"), D("y")}, {true, false, false, false, false},
            {"0 $/A|$/B", "0 $/A/a|$/B/a", "0 $/A/a/c|$/B/a/c", "0 $/A/b|$/B/B"}, 0},
        StatusCase {"SameFoldersNeedTheSameFilterWithoutRecursion", {D("a"), F("f", "1")},
            {D("a"), F("f", "1")}, {false, false, false, false, true}, {"0 f|f", "0 $/A/a|$/B/a"}, 0},
        StatusCase {"NestedProjects", {D("a"), D("a/b"), F("a/b/x", "1"), F("a/b/y", "1")},
            {D("a"), D("a/b"), F("a/b/x", "2"), F("a/b/y", "1")}, AllFiltersRecursive,
            {"0 $/A|$/B", "0 $/A/a|$/B/a", "0 $/A/a/b|$/B/a/b", "0 y|y", "3 x|x"}, 1},
        StatusCase {"NestedWithoutRecursionListsTheTopLevelOnly", {D("a"), D("a/b"), F("a/b/x", "1")},
            {D("a"), D("a/b"), F("a/b/x", "2")}, AllFilters, {"0 $/A/a|$/B/a"}, 0},
        StatusCase {"EmptyTreesRecursive", {}, {}, AllFiltersRecursive, {"0 $/A|$/B"}, 0},
        StatusCase {"EmptyTrees", {}, {}, AllFilters, {}, 0},
        StatusCase {"ServerNamesMatchWithoutRegardToCase",
            {F("Readme.TXT", "1"), D("Src"), F("Src/m.c", "1")},
            {F("README.txt", "1"), D("SRC"), F("SRC/M.C", "2")}, AllFiltersRecursive,
            {"0 $/A|$/B", "0 Readme.TXT|README.txt", "0 $/A/Src|$/B/SRC", "3 m.c|M.C"}, 1},
        // A cloaked project is neither listed nor descended into, on either side.
        StatusCase {"CloakedProjects", {Cloaked("hidden"), F("hidden/x", "1"), D("open"), Cloaked("mine")},
            {D("hidden"), F("hidden/x", "2"), D("open"), Cloaked("theirs")}, AllFiltersRecursive,
            {"0 $/A|$/B", "0 $/A/open|$/B/open"}, 0}),
    [](const testing::TestParamInfo<StatusCase>& info) { return info.param.name; });

TEST(CompareEngine, RowRecordsCarryTheirParentPathsAndThePlaceholderItsKind)
{
    // The compare side's root is "$/", the one root that ends with a slash, so its children's
    // paths also test how the parts are joined.
    Comparison comparison(Side("$/", CompareSideServerProject), Side("$/B", CompareSideServerProject),
        {D("p"), F("p/new.c", "1")}, {D("p"), D("p/gone")}, AllFiltersRecursive);
    ASSERT_EQ(comparison.result, 0);
    CCompareSideResult a;
    CCompareSideResult b;
    ASSERT_EQ(comparison.engine->GetResults(a, b), 0);
    EXPECT_EQ(a.side.path, "$/");
    EXPECT_EQ(b.side.path, "$/B");
    // Stops the test if a row is missing, because the checks below index up to 3.
    ASSERT_EQ(a.rows.size(), 4u);
    // $/|$/B, p, new.c (only in compare), gone (only in to)
    EXPECT_EQ(a.rows[1].record.path, "$/p");
    // In a row's record, text holds the path of the parent folder, unlike the row's own text,
    // which is what the list shows.
    EXPECT_EQ(a.rows[1].record.text, "$/");
    EXPECT_EQ(b.rows[1].record.text, "$/B");

    EXPECT_EQ(a.rows[2].record.text, "$/p");
    EXPECT_EQ(b.rows[2].record.text, "$/B/p");
    // The side without the item gets a placeholder: an empty path, but the parent path of its own
    // side and the kind of the item opposite, 1 for the file new.c and 0 for the folder gone.
    EXPECT_TRUE(b.rows[2].record.path.isEmpty());
    EXPECT_EQ(b.rows[2].record.kind, 1);

    EXPECT_EQ(b.rows[3].record.path, "$/B/p/gone");
    EXPECT_TRUE(a.rows[3].record.path.isEmpty());
    EXPECT_EQ(a.rows[3].record.kind, 0);
    EXPECT_EQ(a.rows[3].record.text, "$/p");
    EXPECT_EQ(a.rows[3].status, DiffStatusOnlyInTo);
}

TEST(CompareEngine, FilterChangesTakeEffectWithoutLoadingAgain)
{
    Comparison comparison(Side("$/A", CompareSideServerProject), Side("$/B", CompareSideServerProject),
        {F("same", "1"), F("changed", "1"), F("mine", "1"), D("d"), F("d/x", "1")},
        {F("same", "1"), F("changed", "2"), F("theirs", "1"), D("d"), F("d/x", "2")}, AllFilters);
    ASSERT_EQ(comparison.result, 0);
    EXPECT_EQ(comparison.Rows(),
        Rows({"0 same|same", "1 mine|", "2 |theirs", "3 changed|changed", "0 $/A/d|$/B/d"}));
    EXPECT_EQ(comparison.engine->GetDifferenceCount(), 3);

    CProjectCompare& engine = *comparison.engine;
    // The setters only change what GetResults lists from the trees already loaded. The difference
    // count follows them too, falling from 3 to 1 when the one-sided files are hidden.
    engine.SetShowFilesSameInBothPlaces(false);
    engine.SetShowFilesOnlyInCompareLocation(false);
    engine.SetShowFilesOnlyInToLocation(false);
    EXPECT_EQ(comparison.Rows(), Rows({"3 changed|changed"}));
    EXPECT_EQ(engine.GetDifferenceCount(), 1);

    engine.SetRecursive(true);
    // Recursion adds the row of the root pair and the contents of d, where x differs, so the count
    // rises to 2.
    EXPECT_EQ(comparison.Rows(), Rows({"0 $/A|$/B", "3 changed|changed", "0 $/A/d|$/B/d", "3 x|x"}));
    EXPECT_EQ(engine.GetDifferenceCount(), 2);

    engine.SetShowFilesDiffInBothPlaces(false);
    engine.SetShowFilesOnlyInToLocation(true);
    EXPECT_EQ(comparison.Rows(), Rows({"0 $/A|$/B", "2 |theirs", "0 $/A/d|$/B/d"}));
    EXPECT_EQ(engine.GetDifferenceCount(), 1);
    // Still the two loads, one per side, made by the constructor.
    EXPECT_EQ(comparison.loader->calls, 2);

    // A new comparison starts from empty trees and gives the same rows.
    QString error;
    ASSERT_EQ(engine.Compare(error), 0);
    // Two more loads. The rows below would be doubled if the old trees had been kept, and the
    // filters set earlier must still hold.
    EXPECT_EQ(comparison.loader->calls, 4);
    EXPECT_EQ(comparison.Rows(), Rows({"0 $/A|$/B", "2 |theirs", "0 $/A/d|$/B/d"}));
}

TEST(CompareEngine, ASideThatFailsToLoadEndsTheComparisonWithItsCodeAndText)
{
    Comparison comparison(Side("$/A", CompareSideServerProject), Side("$/B", CompareSideServerProject),
        {F("a", "1")}, {F("a", "1")}, AllFilters);
    // The first comparison succeeds on purpose: the failing one below must also discard the result
    // it left behind.
    ASSERT_EQ(comparison.result, 0);
    comparison.loader->failCode = 30010;
    comparison.loader->failText = "Project does not exsit!";
    QString error;
    EXPECT_EQ(comparison.engine->Compare(error), 30010);
    EXPECT_EQ(error, "Project does not exsit!");

    CCompareSideResult a;
    CCompareSideResult b;
    // After a failure there are no rows and no differences, but the sides are still filled in, so
    // a caller can tell what was compared.
    EXPECT_EQ(comparison.engine->GetResults(a, b, &error), 1);
    EXPECT_EQ(error, "Result Does not exists");
    EXPECT_TRUE(a.rows.empty());
    EXPECT_TRUE(b.rows.empty());
    EXPECT_EQ(a.side.path, "$/A");
    EXPECT_EQ(comparison.engine->GetDifferenceCount(), 0);

    // Without a loader Compare has to report an error with a text instead of calling through a
    // null pointer.
    CProjectCompare withoutLoader(Side("$/A", CompareSideServerProject),
        Side("$/B", CompareSideServerProject), false, true, true, true, true, nullptr);
    EXPECT_EQ(withoutLoader.Compare(error), 1);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(withoutLoader.GetResults(a, b), 1);
}

// A loader that reports success but fills nothing.
class NothingLoader : public CCompareSideLoader
{
public:
    // Success is reported while the tree stays without a root, a state the engine has to notice by
    // itself.
    int LoadSide(const CCompareSide&, DirectoryStruct&, QString&) override { return 0; }
};

TEST(CompareEngine, ASideLoadedWithoutARootIsAnErrorNotAnEmptyResult)
{
    CProjectCompare engine(Side("$/A", CompareSideServerProject), Side("$/B", CompareSideServerProject), true,
        true, true, true, true, std::make_unique<NothingLoader>());
    QString error;
    EXPECT_EQ(engine.Compare(error), 1);
    EXPECT_EQ(error, "DirectoryStruct Error when GetRoot!");
    CCompareSideResult a;
    CCompareSideResult b;
    EXPECT_EQ(engine.GetResults(a, b), 1);
}

// Local sides: files are read from the disk, and names are matched exactly.
class LocalCompare : public testing::Test
{
protected:
    QString Local(const QString& name) const { return m_dir.filePath(name); }

    // Gtest builds a new fixture for each test, so every test has an empty folder, removed when it
    // ends.
    QTemporaryDir m_dir;
};

TEST_F(LocalCompare, FilesAreComparedByTheirContents)
{
    Comparison comparison(Side(Local("left"), CompareSideLocalFolder),
        Side(Local("right"), CompareSideLocalFolder),
        {F("same.c", "int x;\n"), F("changed.c", "int x;\n"), D("sub"), F("sub/empty", "")},
        {F("same.c", "int x;\n"), F("changed.c", "int y;\n"), D("sub"), F("sub/empty", ""), D("new")},
        AllFiltersRecursive);
    ASSERT_EQ(comparison.result, 0) << comparison.error.toStdString();
    // A successful comparison leaves this text in error, so an empty string is not the sign of
    // success.
    EXPECT_EQ(comparison.error, "Completed!");
    const std::string left = Local("left").toStdString();
    const std::string right = Local("right").toStdString();
    // A folder only on a local to side shows its path.
    EXPECT_EQ(comparison.Rows(),
        Rows({"0 " + left + "|" + right, "0 same.c|same.c", "3 changed.c|changed.c", "2 |" + right + "/new",
            "0 " + left + "/sub|" + right + "/sub", "0 empty|empty"}));
    EXPECT_EQ(comparison.engine->GetDifferenceCount(), 2);
}

TEST_F(LocalCompare, LocalNamesAreMatchedWithRegardToCase)
{
    // The files a and A exist side by side with different contents, which needs a file system that
    // tells case apart. If A were matched with a, a row would be lost or have the wrong status.
    Comparison comparison(Side(Local("left"), CompareSideLocalFolder),
        Side(Local("right"), CompareSideLocalFolder), {F("readme", "1"), F("a", "1"), F("A", "2")},
        {F("README", "1"), F("a", "1")}, AllFilters);
    ASSERT_EQ(comparison.result, 0);
    EXPECT_EQ(comparison.Rows(), Rows({"0 a|a", "1 A|", "1 readme|", "2 |README"}));
    EXPECT_EQ(comparison.engine->GetDifferenceCount(), 3);
}

TEST_F(LocalCompare, AgainstAServerProjectNamesAreMatchedWithRegardToCase)
{
    // One local side is enough to make case count: Makefile and makefile hold the same bytes and
    // still become two one-sided rows, where two server sides would pair them.
    Comparison comparison(Side(Local("work"), CompareSideLocalFolder),
        Side("$/Proj", CompareSideServerProject),
        {F("Makefile", "all:\n"), F("main.c", "int main;\n"), F("old.c", "1")},
        {F("makefile", "all:\n"), F("main.c", "int main;\n"), F("old.c", "2")}, AllFilters);
    ASSERT_EQ(comparison.result, 0);
    EXPECT_EQ(comparison.Rows(), Rows({"0 main.c|main.c", "1 Makefile|", "2 |makefile", "3 old.c|old.c"}));
}

TEST_F(LocalCompare, AFileThatCannotBeReadIsDifferentAndTheReasonIsKept)
{
    // The server's file is empty on purpose. If the failed read were taken for an empty file, the
    // digests would match and the row would come out as 0.
    Comparison comparison(Side(Local("left"), CompareSideLocalFolder),
        Side("$/Proj", CompareSideServerProject), {{"vanished.c", Item::Unreadable, {}}, F("kept.c", "1")},
        {F("vanished.c", ""), F("kept.c", "1")}, AllFilters);
    // One unreadable file does not fail the comparison; its reason takes the place of the
    // completion text in error.
    ASSERT_EQ(comparison.result, 0);
    EXPECT_EQ(comparison.Rows(), Rows({"0 kept.c|kept.c", "3 vanished.c|vanished.c"}));
    EXPECT_FALSE(comparison.error.isEmpty());
    EXPECT_NE(comparison.error, "Completed!");
}

// Two local files: a difference in length decides without reading, files of one length are compared
// by content, and a file that cannot be read differs with its reason kept whatever the other's length.
struct LocalPairCase
{
    const char* name;
    Item a;
    Item b;
    int status;
    // Set when one of the files is missing from the disk, in which case error must end with that
    // file's path.
    bool unreadable;
};

void PrintTo(const LocalPairCase& c, std::ostream* os)
{
    *os << c.name;
}

class LocalPairs : public testing::TestWithParam<LocalPairCase>
{
protected:
    QTemporaryDir m_dir;
};

TEST_P(LocalPairs, StatusAndReason)
{
    const LocalPairCase& c = GetParam();
    Comparison comparison(Side(m_dir.filePath("left"), CompareSideLocalFolder),
        Side(m_dir.filePath("right"), CompareSideLocalFolder), {c.a}, {c.b}, AllFilters);
    ASSERT_EQ(comparison.result, 0);
    EXPECT_EQ(comparison.Rows(), Rows({QStringLiteral("%1 f|f").arg(c.status).toStdString()}));
    // Both sides name the file f, so the check holds whichever side could not be read.
    if (c.unreadable)
        EXPECT_TRUE(comparison.error.endsWith("/f")) << comparison.error.toStdString();
    else
        EXPECT_EQ(comparison.error, "Completed!");
}

// 64 KiB of one byte. In SameLengthDifferingInTheSecondBlock the first difference lies at offset
// 65536, just behind the first block, so a comparison that stopped there would call the files the
// same.
const QByteArray Block(0x10000, 'b');

INSTANTIATE_TEST_SUITE_P(CompareEngine, LocalPairs,
    testing::Values(LocalPairCase {"SameBytes", F("f", "int x;\n"), F("f", "int x;\n"), 0, false},
        LocalPairCase {"BothEmpty", F("f", ""), F("f", ""), 0, false},
        LocalPairCase {"SameLengthLastByteDiffers", F("f", "abcd"), F("f", "abce"), 3, false},
        LocalPairCase {"SameLengthDifferingInTheSecondBlock", F("f", Block + "x" + Block),
            F("f", Block + "y" + Block), 3, false},
        LocalPairCase {"OneIsTheOthersStart", F("f", Block), F("f", Block + "b"), 3, false},
        LocalPairCase {"EmptyAgainstOneByte", F("f", ""), F("f", "x"), 3, false},
        LocalPairCase {"UnreadableAgainstAFile", {"f", Item::Unreadable, {}}, F("f", "abc"), 3, true},
        LocalPairCase {"AFileAgainstAnUnreadableOne", F("f", "abc"), {"f", Item::Unreadable, {}}, 3, true}),
    [](const testing::TestParamInfo<LocalPairCase>& info) { return info.param.name; });

// Many files checked at once: each row gets its own file's verdict, and the reason that stays is
// the last unreadable file's in name order, as when the files are read one after another.
TEST_F(LocalCompare, EveryFileOfAManyFileComparisonGetsItsOwnVerdict)
{
    constexpr int Files = 300;
    // Must agree with the loop below: multiples of 7 or 11 are changed and multiples of 13 cannot
    // be read, all of which give status 3.
    const auto status = [](int i) { return i % 13 == 0 || i % 7 == 0 || i % 11 == 0 ? 3 : 0; };
    std::vector<Item> local;
    std::vector<Item> other;
    Rows same;
    Rows different;
    QString lastUnreadable;
    for (int i = 0; i < Files; ++i) {
        // Padded to three digits so that order by name is order by number; f10 would otherwise
        // come before f2.
        const QString name = QStringLiteral("f%1").arg(i, 3, 10, QChar(u'0'));
        // The lengths vary with i: for 10 the text "10" is repeated 1 + 370 = 371 times, 742
        // bytes. At least one copy is made, so the body is never empty and its middle byte exists.
        QByteArray body = QByteArray::number(i).repeated(1 + i * 37 % 500);
        other.push_back(F(name, body));
        // The bodies are made of digits, so an x surely changes them without changing the length.
        // Multiples of 11 that are not also multiples of 7 grow by one byte instead, so both ways
        // of finding a difference are used.
        if (i % 7 == 0)
            body[body.size() / 2] = 'x'; // same length
        else if (i % 11 == 0)
            body += '\n';
        // Being unreadable overrides the changes above. The last such file is f299, since 299 = 13
        // * 23.
        local.push_back(i % 13 == 0 ? Item {name, Item::Unreadable, {}} : F(name, body));
        if (i % 13 == 0)
            lastUnreadable = Local("work/" + name);
        (status(i) == 0 ? same : different)
            .push_back(QStringLiteral("%1 %2|%2").arg(status(i)).arg(name).toStdString());
    }
    // Rows are grouped by status and then by name, and only 0 and 3 occur here, so the two lists
    // in loop order make up the whole result.
    Rows expected = same;
    expected.insert(expected.end(), different.begin(), different.end());
    // Against the server a local file is checked by its digest, against a local folder by the
    // other file; the verdicts must be the same.
    for (const int32_t toKind : {CompareSideServerProject, CompareSideLocalFolder}) {
        SCOPED_TRACE(toKind);
        const QString to = toKind == CompareSideLocalFolder ? Local("other") : QStringLiteral("$/Other");
        Comparison comparison(
            Side(Local("work"), CompareSideLocalFolder), Side(to, toKind), local, other, AllFilters);
        ASSERT_EQ(comparison.result, 0);
        EXPECT_EQ(comparison.Rows(), expected);
        EXPECT_EQ(comparison.engine->GetDifferenceCount(), int(different.size()));
        EXPECT_TRUE(comparison.error.endsWith(lastUnreadable)) << comparison.error.toStdString();
    }
}

// A local file the file layer holds in memory is compared by that body, which is released afterwards
// on either side.
TEST_F(LocalCompare, MemoryResidentBodiesAreComparedAndReleased)
{
    const QByteArray body("the body not yet on the disk");
    // Writes through the file layer, which keeps the body in memory. The ASSERT leaves only the
    // lambda, not the test.
    const auto holdInMemory = [&](const QString& path) {
        CLocalFile file;
        OpenLocalFile(path, CLocalFile::modeCreate | CLocalFile::modeWrite | CLocalFile::typeBinary, file);
        file.Write(body.constData(), body.size());
        ASSERT_TRUE(file.IsInMemory());
    };
    // The disk holds another length: only the bodies make the two files the same.
    Comparison comparison(Side(Local("left"), CompareSideLocalFolder),
        Side(Local("right"), CompareSideLocalFolder), {F("f", "old")}, {F("f", "older")}, AllFilters);
    // Done after the constructor, whose loader has created the folders and whose comparison has
    // already run on the disk files.
    holdInMemory(Local("left/f"));
    holdInMemory(Local("right/f"));
    QString error;
    // The loader writes "old" and "older" to the disk again, past the file layer, so the bodies in
    // memory are all that can make the row a 0.
    ASSERT_EQ(comparison.engine->Compare(error), 0);
    EXPECT_EQ(comparison.Rows(), Rows({"0 f|f"}));
    EXPECT_EQ(LookupResidentBody(Local("left/f")), nullptr);
    EXPECT_EQ(LookupResidentBody(Local("right/f")), nullptr);

    // A folder against itself: each body is open twice at once, then released.
    Comparison itself(Side(Local("left"), CompareSideLocalFolder),
        Side(Local("left"), CompareSideLocalFolder), {F("f", "old")}, {F("f", "old")}, AllFilters);
    // Has to be put in memory again, because the comparison above released it.
    holdInMemory(Local("left/f"));
    ASSERT_EQ(itself.engine->Compare(error), 0);
    EXPECT_EQ(error, "Completed!");
    EXPECT_EQ(itself.Rows(), Rows({"0 f|f"}));
    EXPECT_EQ(LookupResidentBody(Local("left/f")), nullptr);
}

TEST_F(LocalCompare, AFolderAgainstItsOwnSubfolderKeepsEveryRow)
{
    // dir/a/b/x is only in the compare side's b and, as x, only in the to side's root: two rows for
    // one path, each under its own folder pair.
    const QString a = Local("a");
    const QString b = Local("a/b");
    Comparison comparison(Side(a, CompareSideLocalFolder), Side(b, CompareSideLocalFolder),
        {D("b"), F("b/x", "1")}, {F("x", "1"), D("b")}, AllFiltersRecursive);
    // Both sides describe one tree on disk: the compare side's b/x and the to side's x are the
    // same file a/b/x.
    ASSERT_EQ(comparison.result, 0);
    const std::string pa = a.toStdString();
    const std::string pb = b.toStdString();
    // The root pair is a with a/b, where x is only on the to side; the next pair is a/b with
    // a/b/b, where x is only on the compare side. A result that kept one row per path would lose
    // one of them.
    EXPECT_EQ(comparison.Rows(), Rows({"0 " + pa + "|" + pb, "2 |x", "0 " + pb + "|" + pb + "/b", "1 x|"}));
    EXPECT_EQ(comparison.engine->GetDifferenceCount(), 2);
}

} // namespace
