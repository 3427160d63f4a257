#pragma once

#include "workspace/scc_cache_file.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// The session's two per-folder caches: the first follows the working folder of the project shown
// in the file list, the second serves any other folder an operation writes into. The operation
// client derives from it; the operation cores record every handled file and update the caches at
// their end. Used by one thread at a time.
class CSessionSccCaches
{
public:
    CSessionSccCaches();
    virtual ~CSessionSccCaches();

    CSccCacheFile& FirstSccCache() { return m_first; }
    CSccCacheFile& SecondSccCache() { return *m_second; }
    int SecondSccCacheChanged() const { return m_secondChanged; }

    // The cache path of the file's folder; true when it is the first cache's path.
    bool GetSccCachePathOfFile(const QString& localFilePath, QString& cachePath) const;
    // Stores {version, time, set} under the item id in the cache of the file's folder.
    void RecordSccEntry(
        uint64_t itemId, uint64_t localVersion, uint64_t localFileTime, const QString& localFilePath);
    // Removes the item's entry from the cache of the file's folder: the client no longer looks after
    // a copy of it there.
    void ForgetSccEntry(uint64_t itemId, const QString& localFilePath);
    // What the cache of the file's folder holds for the item (an empty entry when nothing).
    SccCacheEntry RecordedSccEntry(uint64_t itemId, const QString& localFilePath);
    // Points the second cache at another file, writing its pending entries first (entries a busy
    // file kept back stay queued for the next update).
    void SwitchSecondSccCache(const QString& cachePath);
    // The end of an operation: updates the first cache when it received entries and the second
    // when it holds entries not yet written, and retries the files that were busy before.
    void UpdateSccCaches();
    // For tests: how long the caches wait for a busy file.
    void SetSccLockRetry(int attempts, int waitMs);

private:
    void StoreSccEntry(uint64_t itemId, const SccCacheEntry& entry, const QString& localFilePath);

    CSccCacheFile m_first;
    std::unique_ptr<CSccCacheFile> m_second;
    // Caches of folders left behind while another writer kept their file busy; retried at the end
    // of each operation until their entries are written.
    std::vector<std::unique_ptr<CSccCacheFile>> m_stalled;
    int m_secondChanged = 0;
    bool m_firstReceived = false;
    int m_lockAttempts = CSccCacheFile::kDefaultLockAttempts;
    int m_lockWaitMs = CSccCacheFile::kDefaultLockWaitMs;
};
