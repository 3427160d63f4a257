#pragma once

#include <QString>

#include <cstdint>
#include <vector>

class COperationClient;
struct COperationItem;

// The version a merge into a working copy whose base the client does not know starts from: one that
// both the copy and the server's newest version descend from, so that neither side's change shows as
// the other's, or none (0), in which case the program shows both sides whole.
//
// The copy descends from the version the user's check out started from, as the server says it
// (checkedOutVersion). The server's newest descends from it only while no roll back took it away: a
// roll back to an older version gives its number out again, and the server's version of that number
// may be another user's. After such a roll back the common version is the one rolled back to, as the
// History lists it (the lowest of them, where several are listed); a roll back from before the check
// out cannot be told apart and is taken the same way, which shows more of each side as changed but
// never one side's change as the other's. Without a roll back in the History, a check out that
// started above the server's newest (or at a number the server did not give) leaves none.
namespace UnknownBaseCommonVersion {

// The choice, from the versions the History lists as rolled back to.
uint64_t Choose(
    uint64_t checkedOutVersion, uint64_t theirsVersion, const std::vector<uint64_t>& rolledBackTo);

// The versions the server's History lists the file (item's server path and id) as rolled back to.
// Returns 0, or the code of the history request that failed or was cancelled (its line written,
// message holding its text).
int RolledBackTo(
    COperationClient& client, const COperationItem& item, std::vector<uint64_t>& versions, QString& message);

// The choice for item (the server's newest in version), asking the server for the file's roll backs.
// Returns 0, or the code of the history request that failed or was cancelled (its line written,
// message holding its text).
int Find(COperationClient& client, const COperationItem& item, uint64_t& common, QString& message);

} // namespace UnknownBaseCommonVersion
