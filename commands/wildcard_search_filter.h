#pragma once

#include <QDateTime>
#include <QString>

struct CCachedFileInfo;

// The date and size criteria of the wildcard search, as its dialog fills them. Date mode 0 none, 1
// within the last `days` days, 2 between `from` and `to` (both included); size mode 0 none, 1 at
// most `atMost` in `atMostUnit`, 2 at least `atLeast` in `atLeastUnit`; units "MB" or "KB" (case
// ignored).
struct CWildcardSearchCriteria
{
    int dateMode = 0;
    int days = 0;
    QDateTime from;
    QDateTime to;
    int sizeMode = 0;
    double atMost = 0;
    QString atMostUnit = QStringLiteral("KB");
    double atLeast = 0;
    QString atLeastUnit = QStringLiteral("KB");
};

// Whether the cached file passes the criteria: its check-in time (local time) within the date range,
// its size within the limit. An invalid date bound never fails a file; a unit other than MB or KB
// fails it.
bool MatchesWildcardSearchFilter(
    const CWildcardSearchCriteria& criteria, const CCachedFileInfo& file, const QDateTime& now);
