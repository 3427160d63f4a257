#pragma once

#include <atomic>
#include <cstddef>

// The descriptors the receives of one client hold open from one use to the next, counted against
// one budget: new files waiting for their sync (in a batch or in the sync queue), and the folders
// the batches keep open. The budget is a share of the process's soft limit with no floor above that
// share, so that the workers together never crowd out what the process opens for a moment (its
// sockets, a package's temp file, the file being written): a holder that finds the budget spent
// syncs and closes what it holds instead of holding more.
//
// A descriptor's unit travels with it: a batch that hands its files to the sync queue hands their
// units too, and the queue gives each back when it closes the file. Any thread may take and give.
class COpenFileBudget
{
public:
    // Half the soft limit, at most kMostUnits (enough for every worker's batch and the sync queue to
    // hold all they ever hold); kMostUnits when the limit cannot be read or is unlimited.
    static size_t ShareOfThisProcess() noexcept;
    static constexpr size_t kLimitDivisor = 2;
    static constexpr size_t kMostUnits = 8192;

    explicit COpenFileBudget(size_t units = ShareOfThisProcess()) noexcept
        : m_units(units)
    { }
    COpenFileBudget(const COpenFileBudget&) = delete;
    COpenFileBudget& operator=(const COpenFileBudget&) = delete;

    // Takes one unit when at least keepFree more stay free after it (a holder of lesser need leaves
    // room for the others); false when the budget cannot spare it.
    bool TryTake(size_t keepFree = 0) noexcept;
    void Give(size_t count = 1) noexcept;

    size_t Units() const noexcept { return m_units; }
    size_t Held() const noexcept { return m_held.load(); }

private:
    const size_t m_units;
    std::atomic<size_t> m_held {0};
};
