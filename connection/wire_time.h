#pragma once

#include <cstdint>

// A time as it travels on the wire: eight 16-bit fields in this order. dayOfWeek is 0 for Sunday.
struct SystemTime
{
    uint16_t year = 0;
    uint16_t month = 0;
    uint16_t dayOfWeek = 0;
    uint16_t day = 0;
    uint16_t hour = 0;
    uint16_t minute = 0;
    uint16_t second = 0;
    uint16_t milliseconds = 0;

    bool operator==(const SystemTime&) const = default;
};

// FileTime (100 ns since 1601-01-01 UTC) to calendar fields, day of week included. False for times
// from 0x8000000000000000 on, which have no calendar form.
bool FileTimeToSystemTime(uint64_t fileTime, SystemTime& out);

// Calendar fields to FileTime; the day of week is not consulted. False when a field is out of range
// (years 1601 to 30827, a real date, hours below 24, minutes and seconds below 60, milliseconds below
// 1000).
bool SystemTimeToFileTime(const SystemTime& time, uint64_t& out);
