#pragma once

#include "foundation/shared_records.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <vector>

class CDirectoryCache;

// One file a search found, as the directory cache knows it.
struct CSearchResultItem
{
    QString path;
    QString checkOutUsers;
    uint64_t checkInTime = 0; // FileTime, UTC
    QString checkOutFolder;
    int32_t state = 0; // the cached icon kind; 3 to 8 mean checked out
    uint64_t size = 0;
};
using CSearchResultItemArray = std::vector<CSearchResultItem>;

// What the Wildcard Search remembers between uses while the program runs, and its date and size
// filter. Dates are local times; an invalid one never excludes a file.
struct CWildcardSearchSettings
{
    enum DateMode { NoDateFilter = 0, PastDays = 1, DateRange = 2 };
    enum SizeMode { NoSizeFilter = 0, AtMost = 1, AtLeast = 2 };

    QString pattern = QStringLiteral("*");
    int refresh = 1;
    int area = 0;
    int dateMode = NoDateFilter;
    int days = 7;
    QDateTime from;
    QDateTime to;
    int sizeMode = NoSizeFilter;
    double lessThan = 1.0;
    QString lessThanUnit = QStringLiteral("MB");
    double above = 1.0;
    QString aboveUnit = QStringLiteral("MB");

    // The values at start-up: area from the option "Recursive", the dates a year back to now.
    static CWildcardSearchSettings Initial(bool recursiveOption, const QDateTime& now);
    // Whether a file passes the date and size filters (now: the time the search runs).
    bool Passes(const CCachedFileInfo& file, const QDateTime& now) const;
};

// The pattern as searched: "" -> "*", a pattern without '*' -> "*pattern*", else unchanged.
QString SearchPatternOf(const QString& typed);

// The searches' walk over the directory cache, depth first: a project's own files in the cache's
// order, then each sub-project in the cache's order. Reads the cache only; the caller refreshed it.
namespace SearchWalk {
QString JoinPath(const QString& project, const QString& name);
bool IsCheckedOutState(const CCachedFileInfo& file);
// Whether user is one of the file's check-out users (compared without regard to case).
bool IsCheckedOutByUser(const CCachedFileInfo& file, const QString& user);
// Checked-out files (of user, when not empty). False, with the path of the project the cache does
// not hold in missingProject, when the walk met one.
bool CollectCheckedOutFiles(CDirectoryCache& cache, const QString& project, const QString& user,
    bool recursive, CSearchResultItemArray& rows, QString& missingProject);
// Files whose names match the pattern and pass the filter; a project the cache does not hold adds
// nothing.
void CollectWildcardMatches(CDirectoryCache& cache, const QString& project, const QString& pattern,
    bool recursive, const CWildcardSearchSettings& filter, const QDateTime& now,
    CSearchResultItemArray& rows);
} // namespace SearchWalk
