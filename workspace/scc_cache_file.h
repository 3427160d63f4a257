#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <unordered_map>
#include <vector>

// What the per-folder cache remembers of one working file.
struct SccCacheEntry
{
    enum State : int32_t { StateRead = 0, StateSet = 1, StateDeleted = 2 };

    uint64_t localVersion = 0;
    uint64_t localFileTime = 0; // FileTime the operation recorded for the working file
    int32_t state = StateRead;
};

// The per-folder cache "bvtk.scc": for each file of a working folder the version of the working
// copy and the file time recorded when the client last wrote it, keyed by item id. Several clients
// may write one folder's file; every write merges by the time stamp in the file's header under an
// exclusive lock, and replaces the file through a temp file and a rename. No lock of its own: one
// thread at a time.
class CSccCacheFile
{
public:
    static constexpr const char* kFileName = "bvtk.scc";
    static constexpr int32_t kFormatVersion = 2;
    static constexpr int kHeaderSize = 14;
    static constexpr int kRecordSize = 24;
    // Attempts and the wait after each when another writer holds the file (as the cache lock).
    static constexpr int kDefaultLockAttempts = 20;
    static constexpr int kDefaultLockWaitMs = 500;

    CSccCacheFile();
    virtual ~CSccCacheFile();
    CSccCacheFile(const CSccCacheFile&) = delete;
    CSccCacheFile& operator=(const CSccCacheFile&) = delete;

    // fullPath: folder is the cache file's path itself; otherwise the file "bvtk.scc" in folder
    // (an empty folder gives an empty path).
    void SetFolder(const QString& folder, bool fullPath);
    QString GetFilePath() const { return m_path; }
    void Clear() { m_entries.clear(); }

    SccCacheEntry GetEntry(uint64_t itemId) const;
    bool SetEntry(uint64_t itemId, const SccCacheEntry& entry);
    bool RemoveEntry(uint64_t itemId);
    bool MarkDeleted(uint64_t itemId);
    size_t GetEntryCount() const { return m_entries.size(); }
    uint64_t GetTimeStamp() const { return m_timeStamp; }
    // True while entries set or marked deleted here have not reached the file.
    bool HasPendingChanges() const;

    // Adds the file's entries to those in memory; message "Completed" or the error.
    bool Load(QString& message);
    // Writes the changes made here, merged with what another writer put into the file meanwhile,
    // and reloads the file. When the file cannot be written (another writer keeps it busy through
    // every attempt, or the write fails) the file stays as it was, the changes stay in memory for
    // the next update, and the result is false with the reason in message.
    bool Update(QString& message);
    // Marks deleted every entry whose id is not listed, then updates.
    void RemoveMissingEntries(const std::vector<uint64_t>& itemIds);

    // For tests: how long Update waits for a busy file.
    void SetLockRetry(int attempts, int waitMs);

private:
    class CLockedFile;

    bool OpenFile(CLockedFile& file, bool forReading, QString& message);
    bool LoadFromFile(CLockedFile& file, QString& message);
    bool ReadHeader(const QByteArray& image, qsizetype& position, QString& message);
    bool ReadRecords(const QByteArray& image, qsizetype& position, QString& message);
    bool WriteToFile(CLockedFile& file, QString& message);
    bool WriteHeader(QByteArray& image, uint64_t& timeStamp, QString& message);
    bool WriteRecords(QByteArray& image, QString& message);
    bool WriteRecord(QByteArray& image, uint64_t itemId, const SccCacheEntry& entry, QString& message);
    void MergeInto(CSccCacheFile& fileCopy) const;
    void RemoveIfEmpty(CLockedFile& file) const;

    QString m_path;
    std::unordered_map<uint64_t, SccCacheEntry> m_entries;
    uint64_t m_timeStamp = 0;
    int m_lockAttempts = kDefaultLockAttempts;
    int m_lockWaitMs = kDefaultLockWaitMs;
};
