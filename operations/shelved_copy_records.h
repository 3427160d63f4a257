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
// take (CShelvedCopyBases beside the directory cache file). An unshelve finds the base of the body it
// brought down by the item and the body's digest. A body this client has no record of (shelved on
// another computer, or the records lost) is based on the version the shelveset listing names for it,
// known by the digest the server gives for that version now.
//
// Worker thread of the operation. A record that cannot be written is named on the Output pane; the
// unshelve then falls back to the listing.
namespace ShelvedCopyRecords {

// After request 518: the rows whose bodies arrived, with their copies' bases.
void NoteShelved(COperationClient& client, const CShelveRowArray& rows);

// The base of the copy an unshelve wrote at localPath: the recorded one, else listed (none when
// the listing named no version). None when it is not known by content.
std::optional<CKnownVersion> UnshelvedBase(COperationClient& client, uint64_t itemId,
    const QString& localPath, const std::optional<CKnownVersion>& listed);

} // namespace ShelvedCopyRecords
