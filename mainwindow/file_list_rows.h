#pragma once

#include "foundation/digest_bytes.h"
#include "workspace/file_type_groups.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

struct SccCacheEntry;
struct stat;

// Local status of a working file, as the file list shows and colours it.
enum class ELocalStatus : int { Normal = 0, Missing = 1, Old = 2, Modified = 3, Unknown = 4 };

// How a file-list column sorts: text, a date (file time) or an unsigned integer.
enum class EColumnKind : int { Text = 0, Date = 1, Integer = 2 };

// What a file-list column shows, chosen by its title.
enum class EColumnContent : int {
    Name = 0,
    User = 1,
    CheckOutFolder = 2,
    RemoteDate = 3,
    ServerVersion = 4,
    RemoteSize = 5,
    CheckInDate = 6,
    Extension = 7,
    LocalVersion = 8,
    Status = 9,
};

// One column of the file list as the fill defines it.
struct CFileListColumnSpec
{
    QString title;
    EColumnKind kind = EColumnKind::Text;
    EColumnContent content = EColumnContent::Name;
    int width = 0;
    // The width value of the client settings that keeps this column's width.
    const char* widthSetting = "";
};

// The values of one file-list row, typed; the shown texts are derived from them.
struct CFileListRow
{
    QString name;
    QString userText;
    QString checkOutFolderText;
    uint64_t remoteDate = 0; // file time, UTC
    uint64_t checkInDate = 0; // file time, UTC
    uint64_t serverVersion = 0;
    uint64_t localVersion = 0;
    uint64_t size = 0;
    ELocalStatus status = ELocalStatus::Unknown;
    int imageIndex = 0;
};

// Stateless helpers of the file list: columns, cell texts, local status and the row order.
namespace FileListRows {
// The column of a known title (case-insensitive); false for any other title.
bool FindColumnByTitle(const QString& title, CFileListColumnSpec& spec);
// Sorts the table by order number (first of equals wins), then numbers the visible entries 0.. and the
// hidden ones after them, so that a visible entry's order number is its column index in the list.
void NormalizeColumnTable(std::vector<CFileListColumn>& table);
// The shown columns of a normalised table, in table order; unknown titles make no column.
std::vector<CFileListColumnSpec> ColumnsFromTable(const std::vector<CFileListColumn>& table);
// The table after the user dragged the shown column at position from to position to: the two swap their
// order numbers, the others keep theirs; the table keeps its stored entry order. Unchanged when either
// position is 0 or outside the shown columns.
std::vector<CFileListColumn> SwapShownColumns(const std::vector<CFileListColumn>& stored, int from, int to);
// True for the four columns that sort by text with empties last ("User", "Check Out Folder", "Status",
// "Extension").
bool IsTextSortTitle(const QString& title);

QString StatusText(ELocalStatus status);
// "0 B", "1.5 KB", "1024 MB", "1 GB": each unit starts above its threshold; sizes of 2^63 and more
// are shown as the unsigned numbers they are.
QString FormatSize(uint64_t size);
QString CellText(const CFileListRow& row, EColumnContent content);
// The part after the last '.', or the whole name without one.
QString ExtensionOf(const QString& name);

// The status of a file from its versions and whether its time changed since it was written.
ELocalStatus ComputeLocalStatus(bool changed, uint64_t localVersion, uint64_t serverVersion);
// The status of one file in a working folder: Missing without folder or file, Unknown without a
// recorded local version or a readable file time, else by the versions and whether the file changed
// (WorkingFileChanged); but Normal wherever the copy's bytes are the server's version, whatever its
// record says. serverDigest: the digest of the server's version,
// null when not known; serverSize: its size, when known. One stat per file; a digest only where the
// time cannot tell, or where the record says Unknown or Modified of a copy of the server's size.
ELocalStatus ComputeFileStatus(const QString& workingFolder, const QString& name, const SccCacheEntry& entry,
    uint64_t serverVersion, const DigestBytes* serverDigest = nullptr,
    std::optional<uint64_t> serverSize = std::nullopt);

// Whether a working file's time differs from the recorded one, to the 100 ns the record keeps: two
// writes the file system dated apart are told apart, however close together.
bool FileTimeChanged(uint64_t fileTime, uint64_t recordedTime);
// True when the file's time cannot tell a later write from the recorded one: its last change of any
// kind was the write that set the time, so another write in the same clock tick (a whole second
// where the file system keeps no finer time) would have left both times as they are. A copy the
// client stamped or made read-only after writing it mostly has a later change time.
bool TimeCannotTellChange(const struct stat& status);
// Whether the working file (stat status) differs from the copy the client recorded at recordedTime:
// by the time, and where the time cannot tell, by comparing its content with knownDigest, the digest
// of the recorded version (null or all zero: not known, the time decides).
bool WorkingFileChanged(const QByteArray& localPath, const struct stat& status, uint64_t recordedTime,
    const DigestBytes* knownDigest);
// The image of a cached record's icon kind: 1-8 as they are, anything else 0.
int FileIconIndex(int iconKind);
// The user text of a comma-separated check-out list; the list keeps only its last name.
QString BuildCheckOutUserText(QString& users, const QString& loggedInUser);

// -1, 0 or 1: the general order of a column (dates and integers by value, texts locale-aware).
int CompareGeneral(
    const CFileListRow& a, const CFileListRow& b, const CFileListColumnSpec& column, bool ascending);
// -1, 0 or 1: the text order (empties last; ties broken by the tie column in the sort direction).
int CompareText(const CFileListRow& a, const CFileListRow& b, const CFileListColumnSpec& column,
    const CFileListColumnSpec* tieColumn, bool ascending);
} // namespace FileListRows
