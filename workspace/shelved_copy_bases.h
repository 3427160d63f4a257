#pragma once

#include "foundation/digest_bytes.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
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
    // The name of the shelveset the body went to; empty in records written before names were kept.
    QString shelveset;
};

// The file "<directory cache file>.shelved" beside the connection's directory cache file: per item
// id, the bases of the copies this client shelved of it, oldest first, each with the name of its
// shelveset. An unshelve finds its copy's base by the item and the shelved body's digest (a shelveset
// keeps the body it was given), so no number of the shelveset is needed. A record is kept while its
// shelveset exists: an item's records are trimmed only past KeptPerItem, and then only of shelvesets
// the server no longer lists (and of records that name none, oldest first). A JSON document of the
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
    // Past this many copies of an item its records are trimmed (Prune).
    static constexpr size_t KeptPerItem = 8;

    explicit CShelvedCopyBases(const QString& path);
    // The path beside the given directory cache file ("" for a cache without a file).
    static QString PathBesideCache(const QString& cacheFilePath);

    bool Read(Records& records, QString& message) const;
    // Under the lock: reads the records, lets change edit them and writes them back.
    bool Change(const std::function<void(Records&)>& change, QString& message) const;
    // Adds a shelved copy to the records, in place of an older one of the same body in the same
    // shelveset.
    static void Add(Records& records, uint64_t itemId, const CShelvedCopyBase& copy);
    // Whether the item's records would hold more than KeptPerItem copies with one more added, so
    // that trimming them needs to know which shelvesets no longer exist.
    static bool Crowded(const Records& records, uint64_t itemId);
    // The item's copies in records whose shelvesets are not among live (the names of this user's
    // shelvesets the server lists), into gone.
    static void NoteGone(const Records& records, uint64_t itemId, const QStringList& live, Records& gone);
    // Trims the item's records down to KeptPerItem where that loses nothing of a shelveset that
    // exists: first the copies in gone (NoteGone, by body and shelveset: a record written since the
    // list was read stays), then, oldest first, copies that name no shelveset.
    static void Prune(Records& records, uint64_t itemId, const Records& gone);
    // The copy of the item shelved with that body's digest, when every record of that body knows the
    // same base by content; none otherwise (no record of it, a base not known, or records of the same
    // body shelved from different bases).
    static std::optional<CShelvedCopyBase> KnownBase(
        const Records& records, uint64_t itemId, const DigestBytes& content);

private:
    static bool Parse(const QByteArray& bytes, Records& records, QString& reason);
    static QByteArray Serialize(const Records& records);

    QString m_path;
};
