/*
 * Checks the conversion between 64-bit file times (100 ns ticks since 1601) and calendar fields in
 * both directions, at its limits and for fields that name no real moment.
 */
#include "connection/wire_time.h"

#include <gtest/gtest.h>

TEST(WireTime, CalendarFieldsAndBack)
{
    struct Case
    {
        // The fields run year, month, weekday (Sunday is 0), day, then hour down to millisecond,
        // so {2024, 2, 4, 29, ...} is Thursday the 29th.
        uint64_t fileTime;
        SystemTime time;
    };
    const Case cases[] = {
        {0, {1601, 1, 1, 1, 0, 0, 0, 0}}, // a Monday
        {133536879302500000ull, {2024, 2, 4, 29, 13, 45, 30, 250}}, // leap day, Thursday
        {116444736000000000ull, {1970, 1, 4, 1, 0, 0, 0, 0}}, // Unix epoch, Thursday
        {125911584000000000ull, {2000, 1, 6, 1, 0, 0, 0, 0}}, // Saturday
        {0x7FFFFFFFFFFFFFFFull, {30828, 9, 4, 14, 2, 48, 5, 477}}, // the last one
    };
    for (const Case& c : cases) {
        SystemTime time;
        ASSERT_TRUE(FileTimeToSystemTime(c.fileTime, time)) << c.fileTime;
        EXPECT_EQ(time, c.time) << c.fileTime;
        uint64_t back = 0;
        // The last case falls in year 30828 and is checked in one direction only.
        if (c.time.year <= 30827) {
            ASSERT_TRUE(SystemTimeToFileTime(c.time, back));
            // Fields stop at milliseconds, so ticks below 10000 cannot come back.
            EXPECT_EQ(back, c.fileTime - c.fileTime % 10000);
        }
    }
    SystemTime none;
    // One tick past the last case: the top bit is set.
    EXPECT_FALSE(FileTimeToSystemTime(0x8000000000000000ull, none));
}

TEST(WireTime, FieldsOutOfRangeHaveNoFileTime)
{
    const SystemTime bad[] = {
        {1600, 12, 0, 31, 0, 0, 0, 0},
        {2023, 2, 0, 29, 0, 0, 0, 0},
        {2024, 13, 0, 1, 0, 0, 0, 0},
        {2024, 1, 0, 0, 0, 0, 0, 0},
        {2024, 1, 0, 1, 24, 0, 0, 0},
        {2024, 1, 0, 1, 0, 60, 0, 0},
        {2024, 1, 0, 1, 0, 0, 60, 0},
        {2024, 1, 0, 1, 0, 0, 0, 1000},
    };
    for (const SystemTime& time : bad) {
        uint64_t out = 42;
        EXPECT_FALSE(SystemTimeToFileTime(time, out)) << time.year << "-" << time.month << "-" << time.day;
    }
}
