/*
 * Turns stored column tables and file records into what the file list shows: which columns appear
 * in which order, the text of each cell, the local status of a working file and the order of two
 * rows. The functions keep no state of their own. Column titles are the key: FindColumnByTitle
 * maps a title to its kind and content, which CellText and the comparators then switch on. The
 * status is decided by the cheapest evidence first, versions and file times, and by an MD5 of the
 * content only where those leave doubt.
 */
#include "mainwindow/file_list_rows.h"

#include "foundation/file_attributes.h"
#include "foundation/global_functions.h"
#include "foundation/md5_digest.h"
#include "workspace/scc_cache_file.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <iterator>

namespace {
struct KnownColumn
{
    const char* title;
    EColumnKind kind;
    EColumnContent content;
    const char* widthSetting;
};

// The one place that ties a title to its sort kind, content and width setting. A new column needs
// an entry here, a value in EColumnContent and a case in CellText; a title missing here makes no
// column.
constexpr std::array<KnownColumn, 10> kKnownColumns = {{
    {"Name", EColumnKind::Text, EColumnContent::Name, "Column File Width"},
    {"User", EColumnKind::Text, EColumnContent::User, "Column User Width"},
    {"Check Out Folder", EColumnKind::Text, EColumnContent::CheckOutFolder, "Column CheckOutDir Width"},
    {"Remote Date", EColumnKind::Date, EColumnContent::RemoteDate, "Column Date Width"},
    {"Server Version", EColumnKind::Integer, EColumnContent::ServerVersion, "Column Remote Version Width"},
    {"Remote Size", EColumnKind::Integer, EColumnContent::RemoteSize, "Column Remote Size Width"},
    {"Check In Date", EColumnKind::Date, EColumnContent::CheckInDate, "Column CheckinDate Width"},
    {"Extension", EColumnKind::Text, EColumnContent::Extension, "Column Extension Width"},
    {"Local Version", EColumnKind::Integer, EColumnContent::LocalVersion, "Column Local Version Width"},
    {"Status", EColumnKind::Text, EColumnContent::Status, "Column Status Width"},
}};

// The MD5 of a regular file read straight from the disk, without following a link, taking a lock or
// waiting on a device; false when it cannot be read whole.
bool DigestRegularFile(const QByteArray& localPath, DigestBytes& digest)
{
    // O_NOFOLLOW makes the open fail on a link, O_NONBLOCK lets a pipe without a writer open at
    // once instead of hanging the caller, and O_CLOEXEC keeps the descriptor out of started
    // programs.
    const int fd = ::open(localPath.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat opened
    { };
    // The type is checked on the open descriptor, not on the path, so it describes the very file
    // that is read even if the path was replaced since the caller's stat.
    bool read = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode);
    CMD5Digest md5;
    std::array<char, 65536> buffer {};
    while (read) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        // A signal interrupted the read before any data came; that is no error, so it is tried
        // again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            // Zero is the end of the file, a negative count a real error. The error clears the
            // flag, so the digest of a partly read file is not handed out.
            read = got == 0;
            break;
        }
        md5.Update(buffer.data(), static_cast<size_t>(got));
    }
    ::close(fd);
    if (read)
        md5.Final(digest);
    return read;
}

// Whether the regular file at localPath holds the bytes of the server's version: false without a
// digest, for another size, or when it cannot be read.
bool HoldsServerVersion(const QByteArray& localPath, const struct stat& status,
    const DigestBytes* serverDigest, std::optional<uint64_t> serverSize)
{
    if (serverDigest == nullptr || *serverDigest == DigestBytes {} || !S_ISREG(status.st_mode))
        return false;
    // A copy of another size is read no further.
    if (serverSize && static_cast<uint64_t>(status.st_size) != *serverSize)
        return false;
    DigestBytes digest {};
    return DigestRegularFile(localPath, digest) && digest == *serverDigest;
}

template<typename T> int CompareValues(const T& a, const T& b)
{
    // Compares instead of subtracting, because unsigned values would wrap: 1 - 2 is 2^64 - 1, not
    // -1.
    return a < b ? -1 : (b < a ? 1 : 0);
}

int Sign(int value)
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

uint64_t DateOf(const CFileListRow& row, EColumnContent content)
{
    return content == EColumnContent::CheckInDate ? row.checkInDate : row.remoteDate;
}

// Contents that are no integers give 0 for both rows, so they compare equal and the stable sort
// leaves them in place.
uint64_t IntegerOf(const CFileListRow& row, EColumnContent content)
{
    switch (content) {
    case EColumnContent::ServerVersion:
        return row.serverVersion;
    case EColumnContent::RemoteSize:
        return row.size;
    case EColumnContent::LocalVersion:
        return row.localVersion;
    default:
        return 0;
    }
}

// A cell as the text comparisons see it: the size column by its byte count, the others as shown.
QString SortText(const CFileListRow& row, EColumnContent content)
{
    // The shown size is cut to two decimals, so 1536 and 1537 bytes both read "1.5 KB"; the plain
    // byte count keeps them apart.
    if (content == EColumnContent::RemoteSize)
        return QString::number(row.size);
    return FileListRows::CellText(row, content);
}
} // namespace

namespace FileListRows {
// Keeps the caller's spelling of the title and leaves the width alone; spec is untouched when the
// title is unknown.
bool FindColumnByTitle(const QString& title, CFileListColumnSpec& spec)
{
    for (const KnownColumn& known : kKnownColumns) {
        if (title.compare(QLatin1String(known.title), Qt::CaseInsensitive) == 0) {
            spec.title = title;
            spec.kind = known.kind;
            spec.content = known.content;
            spec.widthSetting = known.widthSetting;
            return true;
        }
    }
    return false;
}

void NormalizeColumnTable(std::vector<CFileListColumn>& table)
{
    // Writing i + 1 < size() keeps an empty table out of the loop, where size() - 1 would wrap.
    // The exchange can reorder entries of equal number: A, B, C with 2, 2, 1 become C, B, A, so a
    // stable sort in its place would give another table.
    for (size_t i = 0; i + 1 < table.size(); ++i) {
        size_t smallest = i;
        for (size_t j = i + 1; j < table.size(); ++j) {
            if (table[j].order < table[smallest].order)
                smallest = j;
        }
        std::swap(table[i], table[smallest]);
    }
    std::vector<CFileListColumn> rebuilt;
    rebuilt.reserve(table.size());
    // Visible entries first, then hidden ones, numbered in one run: visible A, hidden B, visible C
    // become A 0, C 1, B 2.
    for (const bool visiblePass : {true, false}) {
        for (const CFileListColumn& entry : table) {
            if ((entry.visible != 0) == visiblePass) {
                rebuilt.push_back(entry);
                rebuilt.back().order = static_cast<int>(rebuilt.size()) - 1;
            }
        }
    }
    table = std::move(rebuilt);
}

std::vector<CFileListColumnSpec> ColumnsFromTable(const std::vector<CFileListColumn>& table)
{
    std::vector<CFileListColumnSpec> columns;
    for (const CFileListColumn& entry : table) {
        CFileListColumnSpec spec;
        if (entry.visible == 1 && FindColumnByTitle(entry.title, spec))
            columns.push_back(spec);
    }
    return columns;
}

// Works on a normalised copy to learn the positions, then writes only the order numbers back into
// the stored entries. With Name 0, User 1 and Status 2 shown, a drag from 1 to 2 gives User 2 and
// Status 1. Entries are matched by title, so titles must be unique in the table.
std::vector<CFileListColumn> SwapShownColumns(const std::vector<CFileListColumn>& stored, int from, int to)
{
    std::vector<CFileListColumn> normalized = stored;
    NormalizeColumnTable(normalized);
    std::vector<CFileListColumn> shown;
    std::copy_if(normalized.begin(), normalized.end(), std::back_inserter(shown),
        [](const CFileListColumn& entry) { return entry.visible != 0; });
    const int count = static_cast<int>(shown.size());
    if (from <= 0 || to <= 0 || from >= count || to >= count)
        return stored;
    std::swap(shown[static_cast<size_t>(from)].order, shown[static_cast<size_t>(to)].order);
    std::vector<CFileListColumn> result = stored;
    for (CFileListColumn& entry : result) {
        const auto matches = [&](const CFileListColumn& other) { return other.title == entry.title; };
        const auto inShown = std::find_if(shown.begin(), shown.end(), matches);
        // The second search needs no check for the end: normalized holds the same entries as
        // stored, so the title is found.
        entry.order = inShown != shown.end()
            ? inShown->order
            : std::find_if(normalized.begin(), normalized.end(), matches)->order;
    }
    return result;
}

bool IsTextSortTitle(const QString& title)
{
    // These titles choose the comparator in the model's SortRows and must stay spelled as in
    // kKnownColumns.
    for (const char* name : {"User", "Check Out Folder", "Status", "Extension"}) {
        if (title.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString StatusText(ELocalStatus status)
{
    switch (status) {
    case ELocalStatus::Normal:
        return QStringLiteral("Normal");
    case ELocalStatus::Missing:
        return QStringLiteral("Missing");
    case ELocalStatus::Old:
        return QStringLiteral("Old");
    case ELocalStatus::Modified:
        return QStringLiteral("Modified");
    default:
        return QStringLiteral("Unknown");
    }
}

QString FormatSize(uint64_t size)
{
    struct Unit
    {
        uint64_t bytes;
        const char* name;
    };
    static constexpr Unit kUnits[] = {{1ULL << 30, "GB"}, {1ULL << 20, "MB"}, {1ULL << 10, "KB"}};
    uint64_t divisor = 1;
    QString unit = QStringLiteral("B");
    for (const Unit& candidate : kUnits) {
        // The comparison is strict, so a size equal to a threshold stays in the smaller unit: 1024
        // is "1024 B", 1025 is "1 KB".
        if (size > candidate.bytes) {
            divisor = candidate.bytes;
            unit = QString::fromLatin1(candidate.name);
            break;
        }
    }
    if (size == 0)
        return QStringLiteral("0 ") + unit;
    const uint64_t whole = size / divisor;
    // Cuts off instead of rounding. The remainder is below 2^30, so multiplying it by 100 cannot
    // overflow.
    const uint64_t hundredths = (size % divisor) * 100 / divisor;
    // Padding to two digits keeps the place value: 1100 bytes leave 7 hundredths, shown as "1.07
    // KB" and not "1.7 KB". Trailing zeros are then dropped, so 1536 shows "1.5 KB".
    QString decimals = QStringLiteral("%1").arg(hundredths, 2, 10, QLatin1Char('0'));
    while (decimals.endsWith(u'0'))
        decimals.chop(1);
    if (decimals.isEmpty())
        return QStringLiteral("%1 %2").arg(whole).arg(unit);
    return QStringLiteral("%1.%2 %3").arg(whole).arg(decimals, unit);
}

QString ExtensionOf(const QString& name)
{
    // "a.tar.gz" gives "gz", ".profile" gives "profile" and "Makefile" itself; "a." gives an empty
    // text, which the text sort puts last.
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? name : name.mid(dot + 1);
}

QString CellText(const CFileListRow& row, EColumnContent content)
{
    switch (content) {
    case EColumnContent::Name:
        return row.name;
    case EColumnContent::User:
        return row.userText;
    case EColumnContent::CheckOutFolder:
        return row.checkOutFolderText;
    case EColumnContent::RemoteDate:
        return CGlobalFunctions::FormatLocalDateTime(row.remoteDate);
    case EColumnContent::CheckInDate:
        return CGlobalFunctions::FormatLocalDateTime(row.checkInDate);
    case EColumnContent::ServerVersion:
        return QString::number(row.serverVersion);
    case EColumnContent::RemoteSize:
        return FormatSize(row.size);
    case EColumnContent::Extension:
        return ExtensionOf(row.name);
    case EColumnContent::LocalVersion:
        // Only the text is blank. Sorting by this column still compares row.localVersion, so blank
        // cells are placed by the number behind them.
        if (row.status == ELocalStatus::Missing || row.status == ELocalStatus::Unknown)
            return QString();
        return QString::number(row.localVersion);
    case EColumnContent::Status:
        return StatusText(row.status);
    }
    return QString();
}

ELocalStatus ComputeLocalStatus(bool changed, uint64_t localVersion, uint64_t serverVersion)
{
    if (localVersion == 0)
        return ELocalStatus::Unknown;
    // A change outranks an outdated version: local 3 against server 5 is Modified when changed and
    // Old when not. A local version above the server's also counts as Modified.
    if (changed || localVersion > serverVersion)
        return ELocalStatus::Modified;
    return localVersion == serverVersion ? ELocalStatus::Normal : ELocalStatus::Old;
}

bool FileTimeChanged(uint64_t fileTime, uint64_t recordedTime)
{
    return fileTime != recordedTime;
}

bool TimeCannotTellChange(const struct stat& status)
{
    return status.st_mtim.tv_sec == status.st_ctim.tv_sec && status.st_mtim.tv_nsec == status.st_ctim.tv_nsec;
}

bool WorkingFileChanged(const QByteArray& localPath, const struct stat& status, uint64_t recordedTime,
    const DigestBytes* knownDigest)
{
    // A different time settles the question without reading the file.
    if (FileTimeChanged(FileTimeFromTimespec(status.st_mtim), recordedTime))
        return true;
    if (knownDigest == nullptr || *knownDigest == DigestBytes {} || !TimeCannotTellChange(status))
        return false;
    DigestBytes digest {};
    // A file that cannot be read counts as unchanged, so a failed read does not turn a row to
    // Modified here.
    return DigestRegularFile(localPath, digest) && digest != *knownDigest;
}

ELocalStatus ComputeFileStatus(const QString& workingFolder, const QString& name, const SccCacheEntry& entry,
    uint64_t serverVersion, const DigestBytes* serverDigest, std::optional<uint64_t> serverSize)
{
    if (workingFolder.isEmpty())
        return ELocalStatus::Missing;
    QString path = workingFolder;
    if (!path.endsWith(u'/'))
        path += u'/';
    path += name;
    struct stat status
    { };
    const QByteArray localPath = QFile::encodeName(path);
    // Any failure of stat counts as Missing, a directory of that name too. stat follows a link
    // while DigestRegularFile refuses one, so for a link the times and versions decide alone.
    if (::stat(localPath.constData(), &status) != 0 || S_ISDIR(status.st_mode))
        return ELocalStatus::Missing;
    ELocalStatus computed = ELocalStatus::Unknown;
    // Version 0 means no record; there is then no recorded time to compare with, and the status
    // stays Unknown unless the content check below matches.
    if (entry.localVersion != 0) {
        // Only the server's version has a digest the list knows.
        const DigestBytes* knownDigest = entry.localVersion == serverVersion ? serverDigest : nullptr;
        computed = ComputeLocalStatus(WorkingFileChanged(localPath, status, entry.localFileTime, knownDigest),
            entry.localVersion, serverVersion);
    }
    // The record may no longer speak for the copy: a server restored from a backup can hold the same
    // content under other versions, times or item ids. A copy whose bytes are the server's version is
    // that version.
    if ((computed == ELocalStatus::Unknown || computed == ELocalStatus::Modified)
        && HoldsServerVersion(localPath, status, serverDigest, serverSize))
        return ELocalStatus::Normal;
    return computed;
}

int FileIconIndex(int iconKind)
{
    return iconKind >= 1 && iconKind <= 8 ? iconKind : 0;
}

QString BuildCheckOutUserText(QString& users, const QString& loggedInUser)
{
    if (users.isEmpty())
        return QString();
    // For "ann,bob,cy" and the user "BOB" the result is "BOB..." and users becomes "cy"; for a
    // user not in the list the result is "cy...". The dots stand for further names, and the
    // logged-in user's own spelling wins over the list's.
    const QStringList names = users.split(u',');
    users = names.last();
    const bool mine = std::any_of(names.begin(), names.end(),
        [&](const QString& name) { return name.compare(loggedInUser, Qt::CaseInsensitive) == 0; });
    if (names.size() == 1)
        return mine ? loggedInUser : names.first();
    return (mine ? loggedInUser : names.last()) + QStringLiteral("...");
}

int CompareGeneral(
    const CFileListRow& a, const CFileListRow& b, const CFileListColumnSpec& column, bool ascending)
{
    int result = 0;
    switch (column.kind) {
    case EColumnKind::Date:
        result = CompareValues(DateOf(a, column.content), DateOf(b, column.content));
        break;
    case EColumnKind::Integer:
        result = CompareValues(IntegerOf(a, column.content), IntegerOf(b, column.content));
        break;
    case EColumnKind::Text:
        result = Sign(QString::localeAwareCompare(CellText(a, column.content), CellText(b, column.content)));
        break;
    }
    // Negating leaves equal rows at 0, so both directions keep their earlier order.
    return ascending ? result : -result;
}

int CompareText(const CFileListRow& a, const CFileListRow& b, const CFileListColumnSpec& column,
    const CFileListColumnSpec* tieColumn, bool ascending)
{
    const QString textA = SortText(a, column.content);
    const QString textB = SortText(b, column.content);
    // With ascending set the operands are swapped, so the greater text comes first: "h" stands
    // before "cpp". An empty text is the smallest and so falls to the end. Descending compares two
    // filled texts the plain way, but keeps the swap as soon as one is empty, which leaves empties
    // last there too.
    int result = (!textA.isEmpty() && !textB.isEmpty() && !ascending)
        ? QString::localeAwareCompare(textA, textB)
        : QString::localeAwareCompare(textB, textA);
    // The tie column runs in plain order when ascending, unlike the main column: among equal
    // extensions a.h precedes b.h, and descending turns that round.
    if (result == 0 && tieColumn != nullptr) {
        result
            = QString::localeAwareCompare(SortText(a, tieColumn->content), SortText(b, tieColumn->content));
        if (!ascending)
            result = -result;
    }
    return Sign(result);
}
} // namespace FileListRows
