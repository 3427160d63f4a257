#pragma once

// The record a check out of this client keeps of a working copy's base, for tests that make the
// check out on the server directly.
#include "workspace/directory_cache.h"
#include "workspace/working_copy_bases.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <cstring>

// Notes that the copy at localPath is based on version (whose body is body), as a check out of this
// client that fetched that version notes it, beside the cache's file (cacheFilePath when it has none).
inline void KeepBaseRecord(CDirectoryCache& cache, const QString& cacheFilePath, uint64_t itemId,
    const QString& localPath, uint64_t version, const QByteArray& body)
{
    if (cache.GetCacheFilePath().isEmpty())
        cache.SetCacheFilePath(cacheFilePath);
    CWorkingCopyBase base;
    base.localPath = localPath;
    base.checkedOutVersion = version;
    base.baseKnown = true;
    base.baseVersion = version;
    const QByteArray digest = QCryptographicHash::hash(body, QCryptographicHash::Md5);
    std::memcpy(base.baseDigest.data(), digest.constData(), base.baseDigest.size());
    QString error;
    EXPECT_TRUE(CWorkingCopyBases(CWorkingCopyBases::PathBesideCache(cache.GetCacheFilePath()))
                    .Change([&](CWorkingCopyBases::Records& records) { records[itemId] = base; }, error))
        << error.toStdString();
}
