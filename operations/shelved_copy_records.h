#pragma once

#include "connection/file_request_records.h"
#include "operations/merge_bases.h"

#include <QString>

#include <cstdint>
#include <optional>

class COperationClient;

// What a shelved copy was based on, carried from the shelve to the unshelve that brings the copy
// back, so that a check in after others changed the file merges over the right version.
//
// A shelve records each body that reached the server with the base a check in of its copy would
// take and the shelveset's name (CShelvedCopyBases beside the directory cache file); the records of an
// item shelved many times are trimmed of shelvesets the server no longer lists. An unshelve finds the
// base of the body it brought down by the item and the body's digest. A body this client has no
// record of (shelved on another computer or account, the record not written or not readable) has a
// base not known: what the shelveset listing names is not taken for it.
//
// Worker thread of the operation. A record that cannot be read or written is named on the Output
// pane.
namespace ShelvedCopyRecords {

// After request 518: the rows whose bodies arrived, with their copies' bases, under the shelveset's name.
void NoteShelved(COperationClient& client, const QString& shelvesetName, const CShelveRowArray& rows);

// The base of the copy an unshelve wrote at localPath, as this client recorded it when it shelved
// that body; none when it is not known by content.
std::optional<CKnownVersion> UnshelvedBase(
    COperationClient& client, uint64_t itemId, const QString& localPath);

} // namespace ShelvedCopyRecords
