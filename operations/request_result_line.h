#pragma once

#include "operations/operation_client.h"

// The result line of a single-request operation: the request's message (or the given text) as a
// normal line only when the request succeeded and was not cancelled, else as an error line. Returns
// the request's result unchanged.
inline int WriteRequestResult(COperationClient& client, int result, int cancelled, const QString& line)
{
    client.OutputStatusLine(line, result == 0 && cancelled == 0 ? 1 : 0);
    return result;
}
