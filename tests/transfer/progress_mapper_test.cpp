/*
 * Checks two helpers by tables of fixed inputs: the mapper that turns a step's percent into an
 * overall one, seen through its OnReport hook, and the formatter that fills a time into a text.
 */
#include "transfer/format_time_text.h"
#include "transfer/progress_mapper.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class RecordingMapper : public CProgressMapper
{
public:
    std::vector<int> seen;

protected:
    void OnReport(int percent) override { seen.push_back(percent); }
};

TEST(ProgressMapperTest, MapsAStepsPercentThroughTheInnerAndOuterRanges)
{
    struct Case
    {
        int outerStart, outerEnd, innerStart, innerEnd, percent, expected;
    };
    // The percent is placed in the inner range, and that result in the outer one, rounding down:
    // 50 in 31..96 gives 31 + 65 * 50 / 100 = 63.5, reported as 63.
    const Case cases[] = {
        {0, 100, 0, 100, 37, 37}, {0, 100, 0, 95, 100, 95}, // a zipped receive's archive has arrived
        {0, 100, 96, 100, 0, 96}, {0, 100, 96, 100, 100, 100}, {0, 100, 0, 5, 100, 5},
        {0, 100, 6, 100, 50, 53}, {31, 96, 0, 100, 50, 63}, {4, 30, 0, 100, 100, 30},
        {100, 100, 0, 100, 40, 100}, {0, 100, 0, 0, 100, 0}, // a new mapper's inner range is empty
    };
    for (const Case& c : cases) {
        RecordingMapper mapper;
        mapper.SetOuterRange(c.outerStart, c.outerEnd);
        mapper.SetInnerRange(c.innerStart, c.innerEnd);
        mapper.Report(c.percent);
        ASSERT_EQ(mapper.seen.size(), 1u);
        EXPECT_EQ(mapper.seen[0], c.expected) << c.outerStart << ".." << c.outerEnd << " " << c.innerStart
                                              << ".." << c.innerEnd << " at " << c.percent;
    }
}

TEST(FormatTimeTextTest, FillsKnownDirectivesAndDropsOthers)
{
    const QDateTime time(QDate(2026, 3, 4), QTime(9, 5, 7));
    // %D is not among the known directives, so it leaves nothing behind; hours, minutes and
    // seconds are padded to two digits.
    EXPECT_EQ(FormatTimeText(time, "%D%H%M%S"), QStringLiteral("090507"));
    EXPECT_EQ(FormatTimeText(time, "%Y-%m-%d %y 100%% %Q."), QStringLiteral("2026-03-04 26 100% ."));
    EXPECT_EQ(
        FormatTimeText(QDateTime(QDate(2026, 1, 1), QTime(23, 59, 59)), "%H%M%S"), QStringLiteral("235959"));
}

} // namespace
