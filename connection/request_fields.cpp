#include "connection/request_fields.h"

#include "connection/reply_readers.h"
#include "connection/socket_read_buffer.h"

CRequestArgs& CRequestArgs::Strings(const QStringList& list)
{
    Count(static_cast<size_t>(list.size()));
    for (const QString& text : list)
        String(text);
    return *this;
}

QStringList ReadServerPathGroups(CSocketReadBuffer& in)
{
    return ReadStringList(in);
}

int32_t ReadRowCount(CSocketReadBuffer& in, size_t rowsSent)
{
    const int32_t count = in.ReadInt32();
    if (count < 0 || static_cast<size_t>(count) > rowsSent)
        ThrowMalformedReply(
            QStringLiteral("%1 row results for a request of %2 rows").arg(count).arg(rowsSent));
    return count;
}
