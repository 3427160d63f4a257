/*
 * Converts between counts of 100-nanosecond ticks since 1601 and calendar fields, without any time
 * zone shift. Both directions return false for values out of range and leave the output untouched.
 */
#include "connection/wire_time.h"

#include <QDate>

namespace {

constexpr uint64_t TicksPerMillisecond = 10'000;
constexpr uint64_t TicksPerDay = 24ull * 3600 * 1000 * TicksPerMillisecond;
constexpr uint64_t LastFileTime = 0x7FFFFFFFFFFFFFFFull;

QDate Epoch()
{
    return QDate(1601, 1, 1);
}

} // namespace

bool FileTimeToSystemTime(uint64_t fileTime, SystemTime& out)
{
    if (fileTime > LastFileTime)
        return false;
    const QDate date = Epoch().addDays(static_cast<qint64>(fileTime / TicksPerDay));
    // Ticks below a millisecond are dropped, so 15,000 ticks become 1 ms and a round trip can lose
    // precision.
    uint64_t milliseconds = (fileTime % TicksPerDay) / TicksPerMillisecond;
    out.year = static_cast<uint16_t>(date.year());
    out.month = static_cast<uint16_t>(date.month());
    out.day = static_cast<uint16_t>(date.day());
    // Qt numbers Monday 1 to Sunday 7; the remainder turns Sunday into 0.
    out.dayOfWeek = static_cast<uint16_t>(date.dayOfWeek() % 7);
    out.milliseconds = static_cast<uint16_t>(milliseconds % 1000);
    milliseconds /= 1000;
    out.second = static_cast<uint16_t>(milliseconds % 60);
    milliseconds /= 60;
    out.minute = static_cast<uint16_t>(milliseconds % 60);
    out.hour = static_cast<uint16_t>(milliseconds / 60);
    return true;
}

bool SystemTimeToFileTime(const SystemTime& time, uint64_t& out)
{
    if (time.year < 1601 || time.year > 30827 || time.hour > 23 || time.minute > 59 || time.second > 59
        || time.milliseconds > 999)
        return false;
    // Catches impossible dates such as 30 February. The dayOfWeek field is not consulted.
    const QDate date(time.year, time.month, time.day);
    if (!date.isValid())
        return false;
    // For example, 01:02:03.004 gives 3,723,004 ms.
    const uint64_t milliseconds
        = ((uint64_t(time.hour) * 60 + time.minute) * 60 + time.second) * 1000 + time.milliseconds;
    out = static_cast<uint64_t>(Epoch().daysTo(date)) * TicksPerDay + milliseconds * TicksPerMillisecond;
    return true;
}
