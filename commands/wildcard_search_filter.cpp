/*
 * Decides whether a cached file passes the date and size criteria of a wildcard search. The
 * check-in time is tested first, and a file that passes is then held against at most one size
 * limit, which LimitInBytes converts to bytes.
 */
#include "commands/wildcard_search_filter.h"

#include "foundation/global_functions.h"
#include "foundation/shared_records.h"

#include <optional>

namespace {

// A span outside this many days cannot be told as a date.
constexpr int64_t MaxSpanDays = 3615897;

std::optional<uint64_t> LimitInBytes(double value, const QString& unit)
{
    // The fraction of a byte is cut off after the multiplication, so 1.5 MB becomes 1572864 bytes.
    if (unit.compare(QLatin1String("MB"), Qt::CaseInsensitive) == 0)
        return static_cast<uint64_t>(value * 1048576.0);
    if (unit.compare(QLatin1String("KB"), Qt::CaseInsensitive) == 0)
        return static_cast<uint64_t>(value * 1024.0);
    return std::nullopt;
}

bool WithinDates(const CWildcardSearchCriteria& criteria, const QDateTime& date, const QDateTime& now)
{
    QDateTime from;
    QDateTime to;
    if (criteria.dateMode == 1) {
        // Beyond the span the date criterion is dropped and the file passes.
        if (criteria.days > MaxSpanDays || criteria.days < -MaxSpanDays)
            return true;
        // Counts back from the current time of day, not from midnight: with 7 days at 15:00, a
        // file checked in at 14:00 seven days ago fails.
        from = now.addDays(-criteria.days);
        to = now;
    } else if (criteria.dateMode == 2) {
        from = criteria.from;
        to = criteria.to;
    } else {
        return true;
    }
    // A file whose check-in time cannot be told is kept, whatever the range.
    if (!date.isValid())
        return true;
    if (from.isValid() && date < from)
        return false;
    return !(to.isValid() && date > to);
}

} // namespace

bool MatchesWildcardSearchFilter(
    const CWildcardSearchCriteria& criteria, const CCachedFileInfo& file, const QDateTime& now)
{
    if (!WithinDates(criteria, CGlobalFunctions::FileTimeToLocalDateTime(file.checkInDate), now))
        return false;
    if (criteria.sizeMode == 1) {
        const std::optional<uint64_t> limit = LimitInBytes(criteria.atMost, criteria.atMostUnit);
        return limit && file.size <= *limit;
    }
    if (criteria.sizeMode == 2) {
        const std::optional<uint64_t> limit = LimitInBytes(criteria.atLeast, criteria.atLeastUnit);
        return limit && file.size >= *limit;
    }
    return true;
}
