#include "workspace/directory_cache_lock.h"

#include "foundation/kv_exception.h"
#include "foundation/local_file.h"

#include <thread>

CDirectoryCacheLock::CDirectoryCacheLock(const QString& cacheFilePath, const CLockRetryPolicy& policy)
{
    Open(cacheFilePath, policy);
}

void CDirectoryCacheLock::Open(const QString& cacheFilePath, const CLockRetryPolicy& policy)
{
    if (cacheFilePath.isEmpty())
        return;
    const QString lockPath = LockFilePath(cacheFilePath);
    for (int attempt = 0; attempt < policy.attempts; ++attempt) {
        try {
            m_file.Open(lockPath,
                CLocalFile::modeCreate | CLocalFile::modeReadWrite | CLocalFile::shareExclusive
                    | CLocalFile::typeBinary);
            m_busy = false;
            return;
        } catch (const CKVException& e) {
            // Only another holder is worth waiting for; a lock file that cannot be made at all
            // would make every load and save wait the whole rule for nothing.
            m_busy = e.Code() == FileError::SharingViolation;
            if (!m_busy)
                return;
            std::this_thread::sleep_for(policy.delay);
        }
    }
}
