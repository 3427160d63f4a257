#pragma once

#include "connection/transport_result.h"
#include "foundation/kv_exception.h"

#include <QString>

#include <cstdint>
#include <functional>

// Whether the user cancelled the running transfer; asked by the delta engine between slices of
// its long loops. An empty query never cancels.
using DeltaCancelQuery = std::function<bool()>;

// Polls a cancel query once a loop has done Interval units of work (bytes hashed, copied or
// stepped over), so that a loop over single bytes pays for the query on few of them. A cancel seen
// throws CKVException with the socket layer's code and text for a cancel, which the body exchange
// reports like any cancelled transfer.
class CDeltaCancelCheck
{
public:
    static constexpr uint64_t Interval = uint64_t(1) << 20;

    explicit CDeltaCancelCheck(const DeltaCancelQuery& query)
        : m_query(query)
    { }

    void Tick(uint64_t work = 1)
    {
        m_work += work;
        if (m_work >= Interval) {
            m_work = 0;
            Now();
        }
    }

    void Now() const
    {
        if (m_query && m_query())
            throw CKVException(QStringLiteral("Canceled"), TransportResult::Canceled);
    }

private:
    const DeltaCancelQuery& m_query;
    uint64_t m_work = 0;
};
