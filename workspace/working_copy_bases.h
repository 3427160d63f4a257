#pragma once

#include "foundation/digest_bytes.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>

// What the client remembers of one file it checked out, for the merges into its working copy.
struct CWorkingCopyBase
{
    QString localPath; // the working copy the record speaks of
    // Where the server said the check out started when the record was written: a record of an
    // earlier check out, ended and made again by some other road, does not match the server's.
    uint64_t checkedOutVersion = 0;
    // The version the working copy is based on. It counts only with baseDigest, the server's digest
    // of it (baseKnown), as version numbers are given out again after a roll back; a copy whose base
    // is not known that way (one kept at check out with changes) has none.
    uint64_t baseVersion = 0;
    // A check in of the copy was sent and its answer never read: the digest of what was sent, and
    // the server's newest version it was sent over, below which it made none (0 in records of
    // clients that did not keep it).
    bool sent = false;
    DigestBytes sentDigest {};
    uint64_t sentOver = 0;
    bool baseKnown = false;
    DigestBytes baseDigest {};
    // A merge of the server's version mergedVersion (digest mergedDigest), or a get of it, was about
    // to replace the working copy, whose digest was beforeDigest (none: there was no file), by a
    // result with digest resultDigest (for a get, mergedDigest): a copy that holds that result is
    // based on the merged version, one that holds what it held before on the base above, and any
    // other (edited since, by a client killed before it wrote the new base) on a version not known.
    // Written before the copy is replaced, so a kill at any point leaves a record that matches the
    // copy. Records of clients that kept no beforeDigest have none.
    bool merging = false;
    uint64_t mergedVersion = 0;
    DigestBytes mergedDigest {};
    DigestBytes resultDigest {};
    std::optional<DigestBytes> beforeDigest;
    // Where the copy stayed when the record followed a rename of the item that the copy did not
    // follow (the user moves it afterwards); empty where the copy was last known at localPath. While
    // a file is still there, no file under a later name is taken for the copy by its content.
    QString leftAt;
    // Versions that slipped in under a check in of the copy (others' check ins that came between the
    // version its body was based on and the version the server made of it) and whose changes the
    // copy lacks, as their merge was declined or could not finish: the changes from version
    // lackingFrom (digest lackingFromDigest) to version lackingVersion (digest lackingDigest), which
    // the next check in merges into the copy before it sends it. Records of clients that did not
    // keep it have none.
    bool lacking = false;
    uint64_t lackingFrom = 0;
    DigestBytes lackingFromDigest {};
    uint64_t lackingVersion = 0;
    DigestBytes lackingDigest {};
};

// The file "<directory cache file>.bases" beside the connection's directory cache file: per item id,
// the version each checked-out working copy is based on and the check in last sent for it. It is
// the client's own file (no other program reads it), a JSON document replaced whole through a temp
// file under the lock "<file>.lck", so a killed client leaves the old or the new one and clients of
// the same user and server change it one at a time; the temp files of writers killed before their
// rename are removed by the next change.
//
// No state of its own beyond the path: every read is of the file as it is now. Failure contract: a
// missing file reads as no records; one that is there but cannot be read (ClientRecordFile) reads as
// none with false and the reason, and is never replaced; a change that cannot be written leaves the
// file as it was and returns false with the reason. An empty path keeps nothing.
class CWorkingCopyBases
{
public:
    using Records = std::unordered_map<uint64_t, CWorkingCopyBase>;

    explicit CWorkingCopyBases(const QString& path);
    // The path beside the given directory cache file ("" for a cache without a file).
    static QString PathBesideCache(const QString& cacheFilePath);

    const QString& FilePath() const { return m_path; }
    bool Read(Records& records, QString& message) const;
    // Under the lock: reads the records, lets change edit them and writes them back.
    bool Change(const std::function<void(Records&)>& change, QString& message) const;

private:
    static bool Parse(const QByteArray& bytes, Records& records, QString& reason);
    static QByteArray Serialize(const Records& records);

    QString m_path;
};
