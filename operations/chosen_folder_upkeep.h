#pragma once

#include "operations/operation_records.h"

class COperationClient;

// The copies a check out put into folders the user chose outside the items' working folders are
// the only files there that local paths from the server may reach later (RecordedChosenFolderCopy):
// each is admitted by the client's record of it (CChosenFolderCopies) together with its entry in
// the control file of its folder. These keep both in step with the copies the client looks after:
// a copy it no longer looks after loses both, so that a file the user puts at its path later is
// never taken for it. Run on an operation's worker thread; a record that cannot be read or written
// is named on the Output pane (a copy then stays refused on those roads, never another file
// admitted). The control files are written by the operation's next update of its caches.

// Checked-out copies the run put on disk: those outside their working folders are recorded; an item
// recorded in another folder before loses that record and that folder's control-file entry.
void RecordChosenFolderCopies(COperationClient& client, const COperationItemArray& copies);

// Copies whose check out ended with the copy deleted: each that is the recorded copy of its item
// loses its record and its control-file entry.
void ForgetChosenFolderCopies(COperationClient& client, const COperationItemArray& copies);
