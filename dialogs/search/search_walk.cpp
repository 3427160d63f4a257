/*
 * Turns cached file records into search result rows by two recursive walks, one choosing by
 * check-out state and user, the other by name pattern, date and size. Both append to the caller's
 * array, so rows already in it stay. The check-out walk stops at the first project the cache does
 * not hold, while the wildcard walk has no failure result. CollectWildcardMatches takes its
 * pattern as given: a caller that wants the widening of SearchPatternOf applies it beforehand.
 */
#include "dialogs/search/search_walk.h"

#include "foundation/global_functions.h"
#include "mainwindow/match_wildcard.h"
#include "workspace/directory_cache.h"

#include <span>

namespace {

CSearchResultItem RowOf(const QString& project, const CCachedFileInfo& file)
{
    // The values fill CSearchResultItem by position, so their order must follow its fields; the
    // record's type becomes the row's state.
    return {SearchWalk::JoinPath(project, file.name), file.CheckOutUsers(), file.checkInDate,
        file.CheckOutFolder(), file.type, file.size};
}

// The limit in bytes of a size and its unit; false for a unit other than "KB" or "MB".
bool SizeLimit(double value, const QString& unit, uint64_t& limit)
{
    double factor = 0;
    if (unit.compare(QLatin1String("MB"), Qt::CaseInsensitive) == 0)
        factor = 1048576.0;
    else if (unit.compare(QLatin1String("KB"), Qt::CaseInsensitive) == 0)
        factor = 1024.0;
    else
        return false;
    const double bytes = value * factor;
    // Zero and negative sizes become 0, since converting a negative double to an unsigned integer
    // is undefined. Fractions of a byte are cut off: 1.5 KB gives 1536.
    limit = bytes <= 0 ? 0 : static_cast<uint64_t>(bytes);
    return true;
}

} // namespace

CWildcardSearchSettings CWildcardSearchSettings::Initial(bool recursiveOption, const QDateTime& now)
{
    CWildcardSearchSettings settings;
    settings.area = recursiveOption ? 1 : 0;
    settings.from = now.addDays(-365);
    settings.to = now;
    return settings;
}

bool CWildcardSearchSettings::Passes(const CCachedFileInfo& file, const QDateTime& now) const
{
    if (dateMode == PastDays || dateMode == DateRange) {
        // Past days count back from the time of day in now: with 7 days at 14:00 on 15 March, the
        // range starts at 14:00 on 8 March. Both ends belong to the range.
        const QDateTime start = dateMode == PastDays ? now.addDays(-days) : from;
        const QDateTime end = dateMode == PastDays ? now : to;
        const QDateTime date = CGlobalFunctions::FileTimeToLocalDateTime(file.checkInDate);
        // Each end is tested by itself, so an invalid start still leaves the end in force, and the
        // reverse.
        if (date.isValid() && ((start.isValid() && date < start) || (end.isValid() && date > end)))
            return false;
    }
    uint64_t limit = 0;
    // Both modes include the limit itself: a file of 1024 bytes passes "at most 1 KB" and "at
    // least 1 KB". An unknown unit lets no file through.
    if (sizeMode == AtMost)
        return SizeLimit(lessThan, lessThanUnit, limit) && file.size <= limit;
    if (sizeMode == AtLeast)
        return SizeLimit(above, aboveUnit, limit) && file.size >= limit;
    return true;
}

QString SearchPatternOf(const QString& typed)
{
    if (typed.isEmpty())
        return QStringLiteral("*");
    // The asterisk alone decides: "log" becomes "*log*" and "a?c" becomes "*a?c*", but "log*"
    // stays anchored at the start of the name.
    if (!typed.contains(QLatin1Char('*')))
        return QLatin1Char('*') + typed + QLatin1Char('*');
    return typed;
}

namespace SearchWalk {

QString JoinPath(const QString& project, const QString& name)
{
    return project.endsWith(QLatin1Char('/')) ? project + name : project + QLatin1Char('/') + name;
}

bool IsCheckedOutState(const CCachedFileInfo& file)
{
    return file.type >= 3 && file.type <= 8;
}

bool IsCheckedOutByUser(const CCachedFileInfo& file, const QString& user)
{
    if (!IsCheckedOutState(file))
        return false;
    // For these two types the user text is a comma-separated list, so "ann,BOB" matches "bob". For
    // the others the whole text has to equal the name.
    if (file.type == 5 || file.type == 6) {
        const QStringList users = file.CheckOutUsers().split(QLatin1Char(','));
        return std::any_of(users.begin(), users.end(),
            [&](const QString& u) { return u.compare(user, Qt::CaseInsensitive) == 0; });
    }
    return file.CheckOutUsers().compare(user, Qt::CaseInsensitive) == 0;
}

bool CollectCheckedOutFiles(CDirectoryCache& cache, const QString& project, const QString& user,
    bool recursive, CSearchResultItemArray& rows, QString& missingProject)
{
    // Tested before the files are read, so a missing project is reported rather than taken for an
    // empty one.
    if (!cache.ProjectExists(project)) {
        missingProject = project;
        return false;
    }
    CCachedFileInfoArray files;
    cache.GetFileList(project, &files);
    for (const CCachedFileInfo& file : files)
        if (IsCheckedOutState(file) && (user.isEmpty() || IsCheckedOutByUser(file, user)))
            rows.push_back(RowOf(project, file));
    if (!recursive)
        return true;
    CCachedProjectInfoArray subProjects;
    cache.GetSubProjectList(project, &subProjects);
    // The first failure ends the walk at every level and passes missingProject up unchanged. Rows
    // found before it remain in the array, so the caller has to look at the result before using
    // them.
    for (const CCachedProjectInfo& sub : subProjects)
        if (!CollectCheckedOutFiles(cache, JoinPath(project, sub.name), user, true, rows, missingProject))
            return false;
    return true;
}

namespace {

void CollectMatches(CDirectoryCache& cache, const QString& project, const CWildcardPattern& pattern,
    bool recursive, const CWildcardSearchSettings& filter, const QDateTime& now, CSearchResultItemArray& rows)
{
    // The records and their names lie wherever the cache allocated them: each is asked for a few
    // files ahead (the record first, its name once the record has come), so that the memory fetches
    // them while the files before are matched.
    constexpr size_t ahead = 8;
    const std::span<const CCachedFileInfo* const> files = cache.FileRecords(project);
    for (size_t i = 0; i < files.size(); ++i) {
        // At i = 0 this asks for record 16 and the next step for the name of record 8. The bounds
        // tests are needed although a prefetch is a mere hint: indexing the span and reading the
        // record's name pointer are real memory reads.
        if (i + 2 * ahead < files.size())
            __builtin_prefetch(files[i + 2 * ahead]);
        if (i + ahead < files.size())
            __builtin_prefetch(files[i + ahead]->name.constData());
        const CCachedFileInfo& file = *files[i];
        // The name is tested first, so the date conversion in Passes is spared for files that do
        // not match.
        if (pattern.Matches(file.name) && filter.Passes(file, now))
            rows.push_back(RowOf(project, file));
    }
    if (!recursive)
        return;
    CCachedProjectInfoArray subProjects;
    cache.GetSubProjectList(project, &subProjects);
    // The same now goes down to every sub-project, so a long walk measures all files against one
    // moment.
    for (const CCachedProjectInfo& sub : subProjects)
        CollectMatches(cache, JoinPath(project, sub.name), pattern, true, filter, now, rows);
}

} // namespace

void CollectWildcardMatches(CDirectoryCache& cache, const QString& project, const QString& pattern,
    bool recursive, const CWildcardSearchSettings& filter, const QDateTime& now, CSearchResultItemArray& rows)
{
    // The pattern object is built once here and shared by reference through the recursion; the
    // temporary lives until the call returns.
    CollectMatches(cache, project, CWildcardPattern(pattern), recursive, filter, now, rows);
}

} // namespace SearchWalk
