#pragma once

// The record a check out of this client keeps of a working copy's base: written for tests that make
// the check out on the server directly, and read for tests that check it.
#include "workspace/directory_cache.h"
#include "workspace/working_copy_bases.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

// The digest the server and the records keep of body.
inline DigestBytes BodyDigest(const QByteArray& body)
{
    const QByteArray md5 = QCryptographicHash::hash(body, QCryptographicHash::Md5);
    DigestBytes digest {};
    std::memcpy(digest.data(), md5.constData(), digest.size());
    return digest;
}

// The record of the copy's base the client keeps beside the cache's file for the item; none when it
// keeps none (a file that cannot be read fails the test).
inline std::optional<CWorkingCopyBase> BaseRecordOf(const CDirectoryCache& cache, uint64_t itemId)
{
    CWorkingCopyBases::Records records;
    QString reason;
    EXPECT_TRUE(
        CWorkingCopyBases(CWorkingCopyBases::PathBesideCache(cache.GetCacheFilePath())).Read(records, reason))
        << reason.toStdString();
    const auto found = records.find(itemId);
    if (found == records.end())
        return std::nullopt;
    return found->second;
}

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
    base.baseDigest = BodyDigest(body);
    QString error;
    EXPECT_TRUE(CWorkingCopyBases(CWorkingCopyBases::PathBesideCache(cache.GetCacheFilePath()))
                    .Change([&](CWorkingCopyBases::Records& records) { records[itemId] = base; }, error))
        << error.toStdString();
}
