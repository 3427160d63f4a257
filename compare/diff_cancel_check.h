#pragma once

#include "connection/cancel_source.h"

#include <cstdint>

// Thrown out of a line search when the user cancelled.
struct CDiffCanceled
{ };

// Asks the cancel source every so many units of search work: often enough to stop within a
// fraction of a second, seldom enough to cost nothing. Belongs to the searching thread.
class CDiffCancelCheck
{
public:
    explicit CDiffCancelCheck(const ICancelSource* source)
        : m_source(source)
    { }

    // Throws CDiffCanceled once the source is cancelled.
    void Work(int64_t units)
    {
        m_work += units;
        if (m_work >= kCheckEvery) {
            m_work = 0;
            if (m_source && m_source->IsCanceled())
                throw CDiffCanceled();
        }
    }

private:
    static constexpr int64_t kCheckEvery = 1 << 20;
    const ICancelSource* m_source;
    int64_t m_work = 0;
};
