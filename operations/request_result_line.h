#pragma once

#include "operations/operation_client.h"
#include "operations/operation_result_codes.h"

// The result line of a single-request operation: the request's message as a normal line when the
// request succeeded (successLine in its place when given), else as an error line. A success that
// Cancel came too late for is kept (COperationClient::KeepServerSuccess). Returns the request's result.
inline int WriteRequestResult(COperationClient& client, int result, int& cancelled, QString& message,
    const QString& successLine = QString())
{
    result = client.KeepServerSuccess(result, cancelled, message);
    client.OutputStatusLine(
        result == 0 && !successLine.isNull() ? successLine : message, result == 0 ? 1 : 0);
    return result;
}

// How many items of a run went through and how many did not.
struct ItemTally
{
    size_t total = 0;
    size_t failed = 0;

    void Add(bool done)
    {
        ++total;
        failed += done ? 0 : 1;
    }
};

// The closing line of a run over items: the completion line only when every item went through; otherwise an
// error line that says how many failed, and the partial result's code, so that a run with failures
// never reads as a success.
inline int WriteRunClosing(
    COperationClient& client, const ItemTally& tally, const QString& completion = OperationText::Completed())
{
    if (tally.failed == 0) {
        client.OutputStatusLine(completion, 1);
        return 0;
    }
    client.OutputStatusLine(OperationText::ItemsFailed(tally.failed, tally.total), 0);
    return OperationResult::ItemsFailed;
}
