#pragma once

#include "foundation/shared_records.h"

// How the transfer manager reports into the running operation: message lines ({error flag, text}: a
// non-zero result marks an error line) and the percentage of the current transfer.
class CTransferProgressSink
{
public:
    virtual ~CTransferProgressSink() = default;
    virtual void TransferOutputMessages(const CRequestResultArray& messages) = 0;
    virtual void TransferProgress(int percent) = 0;
};
