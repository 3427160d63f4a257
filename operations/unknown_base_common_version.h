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
// Only the client's own record proves what the copy descends from: the version it names as the
// copy's base, known by content (provenBase), which the server no longer holds as recorded, as a roll
// back gave its number out again or took it away. A number from the server (the version a check out
// or an unshelve started from, a colleague's version) proves nothing: the copy may hold changes to an
// older version, and a program started from a newer one shows the colleagues' changes since as the
// user's deletions. The copy descends from every version its base descends from: after a roll back
// below the base, the version rolled back to, as the History lists it under any path of the file
// (the lowest of them, where several are listed, which no roll back has taken away since; a roll back
// from before the base was recorded is taken the same way, which shows more of each side as changed
// but never one side's change as the other's). Without a proven base, or without a roll back below
// it, there is none.
namespace UnknownBaseCommonVersion {

// The choice, from the versions the History lists as rolled back to.
uint64_t Choose(uint64_t provenBase, uint64_t theirsVersion, const std::vector<uint64_t>& rolledBackTo);

// The versions the server's History lists the file (item's server path and id) as rolled back to,
// under its own path and under every path its share links name (a roll back through any of them
// takes the versions of all). Returns 0, or the code of the request for the links or a history that
// failed or was cancelled (its line written, message holding its text).
int RolledBackTo(
    COperationClient& client, const COperationItem& item, std::vector<uint64_t>& versions, QString& message);

// The choice for item (the server's newest in version), asking the server for the file's roll backs
// when there is a proven base (0: none, and nothing is asked). Returns 0, or the code of the history
// request that failed or was cancelled (its line written, message holding its text).
int Find(COperationClient& client, const COperationItem& item, uint64_t provenBase, uint64_t& common,
    QString& message);

} // namespace UnknownBaseCommonVersion
