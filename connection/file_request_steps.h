#pragma once

// Row steps the body-moving requests share, over their different row types.
#include "connection/file_transfer_manager.h"
#include "foundation/local_file_ops.h"

#include <cstdint>

// Per row: the server accepted the file but its body did not travel.
inline constexpr int32_t BodyNotTransferred = 19000;

// Gives the memory-resident bodies of the rows' local files back when the request ends, on every path.
template<class RowArray> class CBodyRelease
{
public:
    explicit CBodyRelease(const RowArray& rows)
        : m_rows(rows)
    { }
    ~CBodyRelease()
    {
        for (const auto& row : m_rows)
            ReleaseMemoryFileNoThrow(row.localPath);
    }
    CBodyRelease(const CBodyRelease&) = delete;
    CBodyRelease& operator=(const CBodyRelease&) = delete;

private:
    const RowArray& m_rows;
};

// Each fetched row's outcome from its transfer item: 0 when the body arrived, else 19000 with the
// transfer's text.
template<class RowArray> void TakeReceiveResults(const CTransferReceiveItemArray& items, RowArray& rows)
{
    for (const CTransferReceiveItem& item : items) {
        auto& row = rows[static_cast<size_t>(item.rowIndex)];
        row.result = item.done == 1 ? 0 : BodyNotTransferred;
        row.message = item.statusText;
    }
}
