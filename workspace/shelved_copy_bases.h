#pragma once

#include "foundation/digest_bytes.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

// What one shelved copy of a file was based on when this client shelved it.
struct CShelvedCopyBase
{
    DigestBytes content {}; // the digest of the body that was shelved
    // The version the copy was based on, with the server's digest of it; baseKnown is false when
    // the client did not know it by content (a modified copy kept at check out, no record).
    bool baseKnown = false;
    uint64_t baseVersion = 0;
    DigestBytes baseDigest {};
};

// The file "<directory cache file>.shelved" beside the connection's directory cache file: per item
// id, the bases of the copies this client last shelved of it, oldest first and a few at most. An
// unshelve finds its copy's base by the item and the shelved body's digest (a shelveset keeps the
// body it was given), so no name or number of the shelveset is needed. A JSON document of the
// client's own (ClientRecordFile).
//
// No state of its own beyond the path: every read is of the file as it is now. Failure contract: a
// missing file reads as no records; one that is there but cannot be read (ClientRecordFile) reads as
// none with false and the reason, and is never replaced; a change that cannot be written leaves the file
// as it was and returns false with the reason. An empty path keeps nothing.
class CShelvedCopyBases
{
public:
    using Records = std::unordered_map<uint64_t, std::vector<CShelvedCopyBase>>;
    // The copies kept per item: older ones belong to shelvesets long unshelved or deleted.
    static constexpr size_t KeptPerItem = 8;

    explicit CShelvedCopyBases(const QString& path);
    // The path beside the given directory cache file ("" for a cache without a file).
    static QString PathBesideCache(const QString& cacheFilePath);

    bool Read(Records& records, QString& message) const;
    // Under the lock: reads the records, lets change edit them and writes them back.
    bool Change(const std::function<void(Records&)>& change, QString& message) const;
    // Adds a shelved copy to the records, in place of an older one of the same body.
    static void Add(Records& records, uint64_t itemId, const CShelvedCopyBase& copy);

private:
    static bool Parse(const QByteArray& bytes, Records& records, QString& reason);
    static QByteArray Serialize(const Records& records);

    QString m_path;
};
