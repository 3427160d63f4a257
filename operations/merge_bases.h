#pragma once

#include "foundation/digest_bytes.h"
#include "workspace/working_copy_bases.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class COperationClient;
struct COperationItem;

// Which version a merge into a checked-out working copy starts from, for check in and get alike,
// and the records that decide it (CWorkingCopyBases, beside the connection's directory cache file).
//
// The base is the version the working copy was based on when it was checked out: the checked-out
// version, or the version of a modified copy that the check out kept. A get that writes the
// server's newest version into the copy (replacing or merging it) moves it to that version, and so
// does a check in that keeps the file checked out; an older version got into the working folder
// later does not, so going back to it and checking in sends it as it is. A newest version whose
// digest is that of the check in this client last sent for the copy, and never heard the answer to,
// is the user's own content: it is the base. Where the client holds no record of the check out (one
// made by another client), the base is the older of the checked-out version and the version the
// client last wrote into the working folder.
//
// Lives for one operation on its worker thread: the records are read once when it is made, the
// changes noted are seen by BaseOf at once and reach the file in one locked write at Save, or when
// it goes (a failure to write then changes nothing).
class CMergeBases
{
public:
    explicit CMergeBases(COperationClient& client);
    ~CMergeBases();
    CMergeBases(const CMergeBases&) = delete;
    CMergeBases& operator=(const CMergeBases&) = delete;

    // item: its local path, the server's version to merge in (and its digest), and the version the
    // check out started from as the server says it (0 when not asked for).
    uint64_t BaseOf(const COperationItem& item);

    // A check out made with the copy based on base.
    void NoteCheckedOut(const COperationItem& item, uint64_t checkedOutVersion, uint64_t base);
    // The server's newest version (item.version) was written or merged into the checked-out copy.
    void NoteNewestWritten(const COperationItem& item);
    // A check in of the copy is about to send content with this digest.
    void NoteSending(uint64_t itemId, const QString& localPath, const DigestBytes& digest);
    // The server answered the check in: newVersion when it made one (0 when it refused the file),
    // and whether the file stays checked out.
    void NoteCheckInAnswer(uint64_t itemId, uint64_t newVersion, bool keptCheckedOut);
    // The check out ended without a check in.
    void NoteCheckOutEnded(uint64_t itemId);

    // Writes the changes noted so far; false with the reason when the file could not be written.
    bool Save(QString& message);

private:
    void Note(const std::function<void(CWorkingCopyBases::Records&)>& change);

    COperationClient& m_client;
    CWorkingCopyBases m_file;
    CWorkingCopyBases::Records m_records;
    std::vector<std::function<void(CWorkingCopyBases::Records&)>> m_changes;
};
