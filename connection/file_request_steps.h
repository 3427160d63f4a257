#pragma once

// Row steps the body-moving requests share, over their different row types.
#include "connection/file_transfer_manager.h"
#include "foundation/completed_message.h"
#include "foundation/local_file_ops.h"

#include <cstdint>

// Per row: the server accepted the file but its body did not travel.
inline constexpr int32_t BodyNotTransferred = 19000;
// Per row of a check out: Cancel stopped the body once the server had made the check out, and the
// exchange ended without its closing message, so the server keeps the check out.
inline constexpr int32_t CheckedOutBodyNotReceived = 19002;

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

// A line of its own for each body LeaveUnreceived kept from coming, written only once the closing
// message has given their check outs back: a Cancel pressed again before that leaves the check outs
// with the server, and the rows say so instead (KeepCheckOutsOfUnreceived).
inline void PostUnreceivedLines(CFileTransferManager& manager, const CTransferReceiveItemArray& items)
{
    CRequestResultArray lines;
    for (const CTransferReceiveItem& item : items)
        lines.push_back({BodyNotTransferred, item.progressText + QStringLiteral(" : ") + item.statusText});
    if (!lines.empty())
        manager.PostMessages(lines);
}

// The text of a row whose body Cancel kept from coming while the server kept its check out.
inline QString CanceledCheckOutKeptText()
{
    return QStringLiteral("Canceled before the file was received: it stays checked out");
}

// The text of a row whose body did not arrive when the connection failed before the closing message
// went through: the server keeps the check out.
inline QString LostConnectionCheckOutKeptText()
{
    return QStringLiteral("The file was not received before the connection to the server failed: it stays "
                          "checked out");
}

// Cancel came while the bodies of a check out travelled, or the connection failed before the closing
// message went through: it can no longer follow on the exchange, so the server keeps every check out
// it made. The rows whose bodies did not arrive say so with text; those that arrived keep their
// success.
template<class RowArray>
void KeepCheckOutsOfUnreceived(
    const CTransferReceiveItemArray& items, RowArray& rows, const QString& text = CanceledCheckOutKeptText())
{
    for (const CTransferReceiveItem& item : items) {
        if (item.done == 1)
            continue;
        auto& row = rows[static_cast<size_t>(item.rowIndex)];
        row.result = CheckedOutBodyNotReceived;
        row.message = text;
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

// The line that ends a step over files: "<step> completed" when every file went through, else an
// error line with the count of failed files, so that no completion line stands for a file that did
// not go.
inline CRequestResult StepEndLine(const QString& step, size_t failed, size_t total)
{
    if (failed == 0)
        return {0, step + QStringLiteral(" completed")};
    return {1, ItemsFailedMessage(step, static_cast<qsizetype>(failed), static_cast<qsizetype>(total))};
}

// How many of the rows the server refused.
template<class RowArray> size_t CountFailedRows(const RowArray& rows)
{
    size_t failed = 0;
    for (const auto& row : rows)
        failed += row.result != 0 ? 1 : 0;
    return failed;
}

// How many of the bodies did not arrive.
inline size_t CountUnreceived(const CTransferReceiveItemArray& items)
{
    size_t failed = 0;
    for (const CTransferReceiveItem& item : items)
        failed += item.done == 1 ? 0 : 1;
    return failed;
}
