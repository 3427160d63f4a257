#pragma once

// Readers of the lists that the history, label, shelveset and deploy replies carry. Each count is
// checked against what the rest of the message can hold before anything is sized by it; a malformed
// reply throws CCancelableSocketBufferException.
#include "connection/request_records.h"
#include "foundation/shared_records.h"

#include <QString>

class CSocketReadBuffer;

CHistoryEntryArray ReadHistoryEntries(CSocketReadBuffer& in);
CLabelRecordArray ReadLabelRecords(CSocketReadBuffer& in);
CShelvesetRecordArray ReadShelvesets(CSocketReadBuffer& in);
// Pairs of error flag and text, with every trace of the FTP password masked (RedactSecret).
CRequestResultArray ReadOutputLines(CSocketReadBuffer& in, const QString& password);
