#pragma once

#include <QDateTime>
#include <QString>

#include <climits>
#include <cstdint>
#include <span>
#include <sys/types.h>

class QObject;
struct CHistoryEntry;

// The longest local path the client handles, in characters: the platform's limit, where the
// Windows client had 260.
inline constexpr int kMaxLocalPath = PATH_MAX;

// Name of the folder that is created and removed again to test that a folder is writable.
inline constexpr const char* kTempProbeFolderName
    = "temp20041025123456789987654123~~~~~~~Brimvault Cloudmere~~~";

// One key of a history sort.
struct CHistorySortKey
{
    enum Kind { Name = 0, User = 1, ActionDate = 2, Version = 3, ActionText = 4 };
    int kind = Name;
    int ascending = 1; // non-zero for ascending
};

// What a history sort compares by: the keys in order, and how names are shown.
struct CHistorySortSettings
{
    std::span<const CHistorySortKey> keys;
    bool namesOnly = false;
    QString baseProject;
};

// Stateless helpers shared by the whole client: server and local paths, the program's folders and
// the temp folder, formats of sizes and dates, 64-bit comparisons, the history sort, the product's
// message box and the help-topic table. Results are int 1 for success and 0 for failure unless
// said otherwise. Callers may build an object or call the functions directly.
class CGlobalFunctions
{
public:
    virtual ~CGlobalFunctions() = default;

    // --- server paths: "$/" is the root; others are "$/" + names joined by '/', no '/' at the end
    static QString GetParentPath(const QString& path);
    static QString GetItemName(const QString& path);
    static QString JoinServerPath(const QString& parent, const QString& name);
    // Server paths name the same item when they are equal without regard to case.
    static bool IsSameServerPath(const QString& a, const QString& b);

    // --- local paths: '/' between names; a folder may or may not end in '/'
    static QString JoinLocalPath(const QString& folder, const QString& name);
    static int IsAbsoluteLocalPath(const QString& path);

    // --- the program's folders
    // The running program's folder and file name ("/" for a program in the root folder).
    static void GetProgramFolder(QString& folder, QString& name);
    // The user's data folder (XDG data home); the product keeps its files in a folder under it.
    static int GetAppDataFolder(QString& folder);
    // <data home>/Vortelian/Brimvault Keystead: the directory-cache files and the key database.
    static int GetProductFolder(QString& folder);
    // <config home>/Vortelian/Brimvault Keystead: the settings files.
    static int GetConfigFolder(QString& folder);
    // <cache home>/Vortelian/Brimvault Keystead/temp: the private default temp folder.
    static int GetDefaultTempFolder(QString& folder);

    // --- folders and temp files
    // Creates the folder and any missing parents; 1 when the folder exists at the end.
    static int CreateDirectoryChain(const QString& folder);
    // Empties the folder (read-only files and nested folders too) and keeps the folder itself.
    // Symbolic links are removed, never followed. 0, deleting nothing, when the folder's path is
    // too long.
    static int DeleteFolderTree(const QString& folder);
    // The folder for temp files: the configured one (the "Temp Directory" option, passed in by the
    // caller) when it is set, not too long and writable (configured = 1), else the private default
    // temp folder (mode 0700, created when missing). 1 when a usable folder was found.
    static int GetTempFolder(const QString& configuredFolder, QString& folder, int& configured);
    // Checks a folder the user typed for the temp option; 0 and a message when it is not usable.
    static int CheckTempFolder(const QString& folder, QString& message);
    // Creates a new file that must not exist yet (O_EXCL, no symbolic link followed) with the
    // permission bits mode; the open descriptor for writing, or -1 with errno.
    static int CreateExclusiveFile(const QString& path, mode_t mode);

    // --- formats and comparisons
    // "0 B", "500 B", "1.5 KB", "1.04 KB", "10 GB": truncated to two decimals, no trailing zeros.
    static QString FormatFileSize(int64_t size);
    // A file time (100 ns since 1601, UTC) as a local date and time; invalid when out of range.
    static QDateTime FileTimeToLocalDateTime(uint64_t fileTime);
    // A local date and time as a file time; false, out = 0, when it cannot be represented. An
    // invalid date converts the earliest file time's local form.
    static bool VariantDateToFileTime(const QDateTime& date, uint64_t& fileTime);
    // A file time in local time as "%Y-%m-%d %H:%M:%S".
    static QString FormatLocalDateTime(uint64_t fileTime);
    // 1, 0 or -1 as a is greater, equal or smaller; the high halves decide first.
    static int CompareFileTimes(uint32_t aLow, uint32_t aHigh, uint32_t bLow, uint32_t bHigh);
    static int CompareFileTimes(uint64_t a, uint64_t b);
    // 1 when no version is 0 (also for none).
    static int AreAllVersionsSet(std::span<const uint64_t> versions);
    // The text in the local 8-bit encoding (UTF-8) without a terminator; the number of bytes
    // written. Writes nothing and gives 0 when the buffer is too small; with size 0 it gives the
    // number of bytes needed.
    static int WideToAnsi(const QString& text, char* buffer, int size);

    // --- message boxes and help
    // The product's message box (caption "Vortelian Brimvault Keystead") through the installed
    // message service; the button chosen.
    static int ShowMessageBox(QObject* owner, const QString& text, unsigned style, int helpContextId);
    // The help context id of a dialog and the kind (0 to 3) of its use; ids the table does not
    // hold come back unchanged.
    static int HelpContextForDialog(int dialogId, int kind);

    // --- history
    static QString GetHistoryDisplayPath(const QString& path, bool namesOnly, const QString& baseProject);
    static int CompareHistoryEntries(
        const CHistoryEntry* a, const CHistoryEntry* b, const CHistorySortSettings& settings);
    // Sorts in place by the keys; nothing happens when there are no entries or no keys.
    static void SortHistoryEntries(std::span<CHistoryEntry> entries, std::span<const CHistorySortKey> keys,
        bool namesOnly, const QString& baseProject);
};
