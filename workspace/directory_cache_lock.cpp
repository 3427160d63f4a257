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
            return;
        } catch (const CKVException&) {
            std::this_thread::sleep_for(policy.delay);
        }
    }
}
