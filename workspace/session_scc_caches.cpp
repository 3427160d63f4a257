/*
 * Routes each entry to the cache of the folder its file lies in: the first cache when the path
 * matches, otherwise the second, which is pointed at that folder on demand. Entries gather in
 * memory and reach the files when the second cache moves on or when UpdateSccCaches ends the
 * operation. A cache whose entries could not be written is set aside and retried there.
 */
#include "workspace/session_scc_caches.h"

#include "workspace/scc_project_file.h"

#include <algorithm>

CSessionSccCaches::CSessionSccCaches()
    : m_second(std::make_unique<CSccCacheFile>())
{ }

CSessionSccCaches::~CSessionSccCaches() = default;

bool CSessionSccCaches::GetSccCachePathOfFile(const QString& localFilePath, QString& cachePath) const
{
    // Filled in for either result: on false the callers pass it on to SwitchSecondSccCache.
    cachePath = FileInFolderOf(localFilePath, QLatin1String(CSccCacheFile::kFileName));
    // Local paths are case-sensitive here.
    return cachePath == m_first.GetFilePath();
}

void CSessionSccCaches::RecordSccEntry(
    uint64_t itemId, uint64_t localVersion, uint64_t localFileTime, const QString& localFilePath)
{
    StoreSccEntry(
        itemId, SccCacheEntry {localVersion, localFileTime, SccCacheEntry::StateSet}, localFilePath);
}

void CSessionSccCaches::ForgetSccEntry(uint64_t itemId, const QString& localFilePath)
{
    // Marked whether or not the cache read it: the update removes it from the file all the same.
    StoreSccEntry(itemId, SccCacheEntry {0, 0, SccCacheEntry::StateDeleted}, localFilePath);
}

void CSessionSccCaches::StoreSccEntry(
    uint64_t itemId, const SccCacheEntry& entry, const QString& localFilePath)
{
    QString cachePath;
    if (GetSccCachePathOfFile(localFilePath, cachePath)) {
        if (m_first.SetEntry(itemId, entry))
            m_firstReceived = true;
        return;
    }
    // Must come before SetEntry, or the entry would land in the cache of the folder served before.
    SwitchSecondSccCache(cachePath);
    m_second->SetEntry(itemId, entry);
    m_secondChanged = 1;
}

SccCacheEntry CSessionSccCaches::RecordedSccEntry(uint64_t itemId, const QString& localFilePath)
{
    QString cachePath;
    if (GetSccCachePathOfFile(localFilePath, cachePath))
        return m_first.GetEntry(itemId);
    SwitchSecondSccCache(cachePath);
    return m_second->GetEntry(itemId);
}

void CSessionSccCaches::SwitchSecondSccCache(const QString& cachePath)
{
    // Staying in the same folder keeps the loaded and the unwritten entries and avoids a reload
    // for every file.
    if (cachePath == m_second->GetFilePath())
        return;
    QString ignored;
    if (m_secondChanged == 1 || m_second->HasPendingChanges())
        m_second->Update(ignored);
    // Entries still pending after the update were not written. The whole cache object moves to
    // m_stalled, because reusing it for the new folder would lose them; its replacement needs the
    // lock settings again.
    if (m_second->HasPendingChanges()) {
        m_stalled.push_back(std::move(m_second));
        m_second = std::make_unique<CSccCacheFile>();
        m_second->SetLockRetry(m_lockAttempts, m_lockWaitMs);
    }
    // The object may still hold the previous folder's entries, so it is cleared after the path
    // changes and before the new file is loaded.
    m_second->SetFolder(cachePath, true);
    m_second->Clear();
    m_second->Load(ignored);
    m_secondChanged = 0;
}

void CSessionSccCaches::UpdateSccCaches()
{
    QString ignored;
    if (m_firstReceived || m_first.HasPendingChanges())
        m_first.Update(ignored);
    // Reset even if the update failed: HasPendingChanges then brings the next attempt.
    m_firstReceived = false;
    if (m_secondChanged == 1 || m_second->HasPendingChanges())
        m_second->Update(ignored);
    for (auto it = m_stalled.begin(); it != m_stalled.end();) {
        (*it)->Update(ignored);
        // Erasing returns the following element, so the loop steps forward by itself only past a
        // cache that stays.
        it = (*it)->HasPendingChanges() ? it + 1 : m_stalled.erase(it);
    }
}

void CSessionSccCaches::SetSccLockRetry(int attempts, int waitMs)
{
    // Kept as well, for the second caches that SwitchSecondSccCache creates later.
    m_lockAttempts = attempts;
    m_lockWaitMs = waitMs;
    m_first.SetLockRetry(attempts, waitMs);
    m_second->SetLockRetry(attempts, waitMs);
}
