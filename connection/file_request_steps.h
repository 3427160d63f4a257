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

// The bodies to fetch after a check out: those of the rows the server accepted whose caller wants
// the local copy.
template<class RowArray> CTransferReceiveItemArray WantedCopies(const RowArray& rows)
{
    CTransferReceiveItemArray items;
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        if (row.result != 0 || row.getCopy == 0)
            continue;
        CTransferReceiveItem item;
        item.rowIndex = static_cast<int32_t>(i);
        item.localPath = row.localPath;
        item.size = row.size;
        item.eolStyle = row.eolStyle;
        item.fileTypeFlag = row.fileType;
        item.bodyName = row.bodyName;
        item.progressText
            = QStringLiteral("Receiving ") + row.serverPath + QStringLiteral(" from server to client");
        items.push_back(item);
    }
    return items;
}

// The bodies that Cancel, pressed once the server had made the check outs, kept from coming: each
// row fails with its own text, and the closing message gives the server those check outs back.
inline void LeaveUnreceived(CTransferReceiveItemArray& items)
{
    for (CTransferReceiveItem& item : items) {
        item.done = 0;
        item.statusText = QStringLiteral("Canceled before the file was received: it is not checked out");
    }
}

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
