// The deploy target path table and the wildcard search's date and size filter.
#include "commands/deploy_target_path.h"
#include "commands/wildcard_search_filter.h"
#include "foundation/shared_records.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace {

// A target is the deploy path plus what follows the root in the item's path, with one slash
// between them whether or not the deploy path ends in one. The root matches without regard to
// case, so $/WEB/page.html lies below $/Web.
TEST(DeployTargetPath, ItemsGoBelowTheDeployPathAndUnsafeNamesGoNowhere)
{
    struct Case
    {
        const char* root;
        const char* item;
        const char* deploy;
        const char* target; // null: refused
    };
    // Refused are the segments "..", "." and the empty one, a backslash inside a name, and items
    // outside the root. $/Website is outside too: it shares the letters of $/Web but no segment
    // border.
    const Case cases[] = {
        {"$/Web", "$/Web", "/srv/www", "/srv/www"},
        {"$/Web/", "$/web", "ftp.example.com/site", "ftp.example.com/site"},
        {"$/Web", "$/Web/a/b/index.html", "/srv/www", "/srv/www/a/b/index.html"},
        {"$/Web", "$/Web/a/b/index.html", "/srv/www/", "/srv/www/a/b/index.html"},
        {"$/Web", "$/WEB/page.html", "ftp.example.com/site/", "ftp.example.com/site/page.html"},
        {"$/Web", "$/Web/../etc/passwd", "/srv/www", nullptr},
        {"$/Web", "$/Web/a/./b.html", "/srv/www", nullptr},
        {"$/Web", "$/Web/a\\..\\b.html", "/srv/www", nullptr},
        {"$/Web", "$/Web/a//b.html", "/srv/www", nullptr},
        {"$/Web", "$/Website/page.html", "/srv/www", nullptr},
        {"$/Web", "$/Other/page.html", "/srv/www", nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<QString> target = ComputeDeployTargetPath(
            QString::fromUtf8(c.root), QString::fromUtf8(c.item), QString::fromUtf8(c.deploy));
        if (c.target == nullptr)
            EXPECT_FALSE(target.has_value()) << c.item;
        else
            EXPECT_EQ(target.value_or(QStringLiteral("<refused>")), QString::fromUtf8(c.target)) << c.item;
    }
}

// Counts in steps of 100 nanoseconds, 10000 to the millisecond. The Unix epoch itself gives
// 116444736000000000, and one second later gives 10000000 more.
uint64_t FileTime(const QDateTime& time)
{
    return static_cast<uint64_t>(time.toMSecsSinceEpoch()) * 10000 + 116444736000000000ULL;
}

CCachedFileInfo File(uint64_t size, const QDateTime& checkedIn)
{
    CCachedFileInfo file;
    file.size = size;
    file.checkInDate = FileTime(checkedIn);
    return file;
}

TEST(WildcardSearchFilter, SizeLimitsIncludeTheirBoundAndUnknownUnitsFail)
{
    const QDateTime now(QDate(2024, 5, 10), QTime(12, 0), QTimeZone::utc());
    // 1.5 * 1024 * 1024, so the units are powers of 1024.
    const uint64_t limit = 1572864; // 1.5 MB
    CWildcardSearchCriteria atMost;
    atMost.sizeMode = 1;
    atMost.atMost = 1.5;
    // Lower case here and upper case in atLeast: both must be understood.
    atMost.atMostUnit = QStringLiteral("mb");
    CWildcardSearchCriteria atLeast;
    atLeast.sizeMode = 2;
    atLeast.atLeast = 1.5;
    atLeast.atLeastUnit = QStringLiteral("MB");
    // A size of 1 would pass under any known unit, so only the unit can make this one fail.
    CWildcardSearchCriteria badUnit = atMost;
    badUnit.atMostUnit = QStringLiteral("GB");
    CWildcardSearchCriteria kilobytes = atMost;
    kilobytes.atMost = 2;
    kilobytes.atMostUnit = QStringLiteral("KB");
    struct Case
    {
        const CWildcardSearchCriteria* criteria;
        uint64_t size;
        bool passes;
    };
    const Case cases[] = {
        {&atMost, limit, true},
        {&atMost, limit + 1, false},
        {&atLeast, limit, true},
        {&atLeast, limit - 1, false},
        {&badUnit, 1, false},
        {&kilobytes, 2048, true},
        {&kilobytes, 2049, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchesWildcardSearchFilter(*c.criteria, File(c.size, now), now), c.passes) << c.size;
}

TEST(WildcardSearchFilter, DatesWithinTheLastDaysOrBetweenTwoDatesBothIncluded)
{
    // The filter gets the current time as an argument, which keeps the results independent of the
    // day the test runs.
    const QDateTime now(QDate(2024, 5, 10), QTime(12, 0), QTimeZone::utc());
    CWildcardSearchCriteria lastDays;
    lastDays.dateMode = 1;
    lastDays.days = 7;
    // The window runs from 3 May 12:00:00 to 10 May 12:00:00 with both ends included. One second
    // before it fails, and so does a date after now.
    EXPECT_TRUE(MatchesWildcardSearchFilter(lastDays, File(0, now.addDays(-7)), now));
    EXPECT_FALSE(MatchesWildcardSearchFilter(lastDays, File(0, now.addDays(-7).addSecs(-1)), now));
    EXPECT_FALSE(MatchesWildcardSearchFilter(lastDays, File(0, now.addSecs(1)), now));
    CWildcardSearchCriteria between;
    between.dateMode = 2;
    between.from = QDateTime(QDate(2024, 1, 1), QTime(0, 0), QTimeZone::utc());
    // The upper bound is a moment and not a whole day: a check-in at 00:00:01 on 31 January is
    // already too late.
    between.to = QDateTime(QDate(2024, 1, 31), QTime(0, 0), QTimeZone::utc());
    EXPECT_TRUE(MatchesWildcardSearchFilter(between, File(0, between.from), now));
    EXPECT_TRUE(MatchesWildcardSearchFilter(between, File(0, between.to), now));
    EXPECT_FALSE(MatchesWildcardSearchFilter(between, File(0, between.to.addSecs(1)), now));
    // Without an end date, a check-in on 10 May passes although it lies far beyond the former
    // bound.
    between.to = QDateTime();
    EXPECT_TRUE(MatchesWildcardSearchFilter(between, File(0, now), now));
}

} // namespace
