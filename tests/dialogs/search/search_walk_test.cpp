// The searches' walk over a directory cache of 100,000 files, their filters and the wildcard rule.
#include "dialogs/search/search_walk.h"
#include "foundation/global_functions.h"
#include "mainwindow/match_wildcard.h"
#include "tests/dialogs/search/search_fixture_cache.h"

#include <gtest/gtest.h>

namespace {

using namespace searchfixture;

// One cache serves the whole suite because building 100,000 files for each test would be slow. The
// tests share it, so one that changed it would change what the next one searches.
class SearchWalkTest : public ::testing::Test
{
protected:
    // Gives up the unique_ptr's ownership to the raw static pointer, so TearDownTestSuite has to
    // delete the cache.
    static void SetUpTestSuite() { s_cache = BuildCache().release(); }
    static void TearDownTestSuite()
    {
        delete s_cache;
        s_cache = nullptr;
    }

    static QStringList Paths(const CSearchResultItemArray& rows)
    {
        QStringList paths;
        for (const CSearchResultItem& row : rows)
            paths << row.path;
        return paths;
    }

    static CDirectoryCache* s_cache;
    const QDateTime m_now = QDateTime::currentDateTime();
};

CDirectoryCache* SearchWalkTest::s_cache = nullptr;

TEST_F(SearchWalkTest, WildcardRowsComeDepthFirstOverAHundredThousandFiles)
{
    CSearchResultItemArray rows;
    SearchWalk::CollectWildcardMatches(*s_cache, QStringLiteral("$/"), QStringLiteral("*7.TXT"), true,
        CWildcardSearchSettings {}, m_now, rows);
    // The expected order puts a project's own files before those of its sub-projects. Each leaf
    // project gives f007, f017 and so on to f997, 100 names, so the list holds 10 * (1 + 10 * 100)
    // = 10,010 paths. The pattern is typed in upper case while the names are lower case, which
    // checks the case folding too.
    QStringList expected;
    for (int p = 0; p < Projects; ++p) {
        expected << ProjectPath(p) + QStringLiteral("/top7.txt");
        for (int s = 0; s < SubProjects; ++s)
            for (int n = 7; n < LeafFiles; n += 10)
                expected << SubPath(p, s) + QLatin1Char('/') + LeafName(n);
    }
    EXPECT_EQ(Paths(rows), expected);

    rows.clear();
    SearchWalk::CollectWildcardMatches(
        *s_cache, ProjectPath(3), QStringLiteral("top?.txt"), false, CWildcardSearchSettings {}, m_now, rows);
    EXPECT_EQ(rows.size(), static_cast<size_t>(TopFiles)) << "area 0 stays in the project";
    rows.clear();
    // A start project that the cache lacks simply yields no rows here, unlike the status search
    // below, which reports it.
    SearchWalk::CollectWildcardMatches(*s_cache, QStringLiteral("$/none"), QStringLiteral("*"), true,
        CWildcardSearchSettings {}, m_now, rows);
    EXPECT_TRUE(rows.empty());
}

TEST_F(SearchWalkTest, StatusRowsAreTheCheckedOutFilesOfAnybodyOrOfOneUser)
{
    CSearchResultItemArray rows;
    QString missing;
    ASSERT_TRUE(SearchWalk::CollectCheckedOutFiles(*s_cache, QStringLiteral("$/"), {}, true, rows, missing));
    // In each leaf project f000, f250, f500 and f750 have state 5, and the other eight multiples
    // of 100 have state 3. That makes 12 files for each of 100 leaf projects, 1,200 rows in all.
    QStringList expected;
    for (int p = 0; p < Projects; ++p)
        for (int s = 0; s < SubProjects; ++s)
            for (int n = 0; n < LeafFiles; ++n)
                if (LeafState(n) != 0)
                    expected << SubPath(p, s) + QLatin1Char('/') + LeafName(n);
    EXPECT_EQ(Paths(rows), expected);

    rows.clear();
    // The user has to be found inside the list "bob,Carol" whatever the case. The state 3 files,
    // held by alice alone, must stay out.
    ASSERT_TRUE(SearchWalk::CollectCheckedOutFiles(
        *s_cache, SubPath(2, 4), QStringLiteral("CAROL"), false, rows, missing));
    ASSERT_EQ(Paths(rows),
        QStringList({SubPath(2, 4) + QStringLiteral("/f000.txt"), SubPath(2, 4) + QStringLiteral("/f250.txt"),
            SubPath(2, 4) + QStringLiteral("/f500.txt"), SubPath(2, 4) + QStringLiteral("/f750.txt")}));
    EXPECT_EQ(rows[0].checkOutUsers, QStringLiteral("bob,Carol"));
    EXPECT_EQ(rows[0].state, 5);

    // A user who holds a file alone is matched without regard to case too.
    CSearchResultItemArray lower;
    CSearchResultItemArray upper;
    ASSERT_TRUE(SearchWalk::CollectCheckedOutFiles(
        *s_cache, SubPath(2, 4), QStringLiteral("alice"), false, lower, missing));
    ASSERT_TRUE(SearchWalk::CollectCheckedOutFiles(
        *s_cache, SubPath(2, 4), QStringLiteral("ALICE"), false, upper, missing));
    // Without this check two empty results would compare equal, and upper[0] would read past the
    // end.
    ASSERT_FALSE(lower.empty());
    ASSERT_EQ(Paths(upper), Paths(lower));
    EXPECT_EQ(upper[0].checkOutUsers, QStringLiteral("alice"));

    rows.clear();
    // An unknown project is a failure that names the path, so a caller can tell it from a project
    // with nothing checked out.
    EXPECT_FALSE(
        SearchWalk::CollectCheckedOutFiles(*s_cache, QStringLiteral("$/gone"), {}, true, rows, missing));
    EXPECT_EQ(missing, QStringLiteral("$/gone"));
}

TEST(SearchFilterTest, PatternsAndCaseFoldingFollowTheSearchRules)
{
    // Only a typed star keeps the pattern as it is. A question mark alone still gets a star on
    // both sides, and an empty pattern matches everything.
    struct Case
    {
        const char* typed;
        const char* searched;
    } patterns[] = {{"", "*"}, {"abc", "*abc*"}, {"a?c", "*a?c*"}, {"a*", "a*"}};
    for (const Case& c : patterns)
        EXPECT_EQ(SearchPatternOf(QString::fromLatin1(c.typed)), QString::fromLatin1(c.searched)) << c.typed;
    // Only letters fold: a digit is not the letter 32 codes above it.
    EXPECT_FALSE(MatchWildcard(QStringLiteral("1"), QStringLiteral("Q")));
    // The codes of these two characters, 91 and 123, are also 32 apart, so folding by offset alone
    // would match them.
    EXPECT_FALSE(MatchWildcard(QStringLiteral("*[*"), QStringLiteral("{")));
    EXPECT_TRUE(MatchWildcard(QStringLiteral("*A?C*"), QStringLiteral("xabcx")));
}

TEST(SearchFilterTest, SizeAndDateLimitsIncludeTheirBounds)
{
    CCachedFileInfo file;
    // This is 1024 * 1024 bytes. It passes the default upper limit while one byte more fails,
    // which pins that limit exactly.
    file.size = 1048576;
    CWildcardSearchSettings atMost;
    atMost.sizeMode = CWildcardSearchSettings::AtMost;
    CWildcardSearchSettings atLeast;
    atLeast.sizeMode = CWildcardSearchSettings::AtLeast;
    const QDateTime now = QDateTime::currentDateTime();
    EXPECT_TRUE(atMost.Passes(file, now));
    EXPECT_TRUE(atLeast.Passes(file, now));
    file.size = 1048577;
    EXPECT_FALSE(atMost.Passes(file, now));
    // Read as gigabytes, a limit of one or more would let this small file pass, so the failure
    // comes from the unit.
    atMost.lessThanUnit = QStringLiteral("GB");
    EXPECT_FALSE(atMost.Passes(file, now)) << "an unknown unit fails the file";

    CWildcardSearchSettings range;
    range.dateMode = CWildcardSearchSettings::DateRange;
    const QDate day(2024, 3, 2);
    range.from = QDateTime(day, QTime(0, 0, 0));
    range.to = QDateTime(day, QTime(23, 59, 59));
    uint64_t late = 0;
    CGlobalFunctions::VariantDateToFileTime(QDateTime(day, QTime(23, 30)), late);
    file.checkInDate = late;
    EXPECT_TRUE(range.Passes(file, now));
    // Two seconds after the end of the range, which is 23:59:59 on the day before.
    CGlobalFunctions::VariantDateToFileTime(QDateTime(day.addDays(1), QTime(0, 0, 1)), late);
    file.checkInDate = late;
    EXPECT_FALSE(range.Passes(file, now));
}

} // namespace
