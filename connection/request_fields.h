#pragma once

// Field helpers shared by the request families: arguments written in a chain that stops at the first
// failure, item references, row lists, and the lists of server paths the change replies return.
#include "connection/socket_send_buffer.h"

#include <QString>
#include <QStringList>

#include <cstdint>

class CSocketReadBuffer;

// Writes fields in order; after the first failure (out of memory) it writes nothing more and Result()
// returns that code.
class CRequestArgs
{
public:
    explicit CRequestArgs(CSocketSendBuffer& out)
        : m_out(out)
    { }
    CRequestArgs& Int32(int32_t value)
    {
        return Step([&] { return m_out.WriteInt32(value); });
    }
    CRequestArgs& Bool(bool value)
    {
        return Step([&] { return m_out.WriteBool(value); });
    }
    CRequestArgs& UInt64(uint64_t value)
    {
        return Step([&] { return m_out.WriteUInt64(value); });
    }
    CRequestArgs& String(const QString& text)
    {
        return Step([&] { return m_out.WriteString(text); });
    }
    CRequestArgs& Time(uint64_t fileTime)
    {
        return Step([&] { return m_out.WriteFileTime(fileTime); });
    }
    // A 16-byte digest as raw bytes.
    template<class Digest> CRequestArgs& Digest16(const Digest& digest)
    {
        static_assert(sizeof(digest) == 16);
        return Step([&] { return m_out.WriteBytes(digest.data(), 16); });
    }
    // Server path, item id and the id flag.
    CRequestArgs& ItemRef(const QString& path, uint64_t itemId, bool idFlag)
    {
        return String(path).UInt64(itemId).Bool(idFlag);
    }
    CRequestArgs& Count(size_t count) { return Int32(static_cast<int32_t>(count)); }
    CRequestArgs& Strings(const QStringList& list);
    // The count, then each row's item reference.
    template<class Rows> CRequestArgs& RowRefs(const Rows& rows)
    {
        Count(rows.size());
        for (const auto& row : rows)
            ItemRef(row.path, row.itemId, row.idFlag != 0);
        return *this;
    }
    int Result() const { return m_rc; }

private:
    template<class Write> CRequestArgs& Step(Write write)
    {
        if (m_rc == 0)
            m_rc = write();
        return *this;
    }

    CSocketSendBuffer& m_out;
    int m_rc = 0;
};

// The server paths of shared copies that the change requests return: an int32 count and that many
// texts, kept as the server groups them (each group: the item worked on, then its other copies, closed
// by an empty text). One reader for every reply that carries such a list.
QStringList ReadServerPathGroups(CSocketReadBuffer& in);

// Refuses a per-row count of a reply that is negative or names more rows than the request sent.
int32_t ReadRowCount(CSocketReadBuffer& in, size_t rowsSent);
