#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <vector>

// The descriptors the receives of one client hold open from one use to the next, counted against
// one budget: new files waiting for their sync (in a batch or in the sync queue), and the folders
// the batches keep open. The budget is a share of the process's soft limit with no floor above that
// share, so that the workers together never crowd out what the process opens for a moment (its
// sockets, a package's temp file, the file being written): a holder that finds the budget spent
// syncs and closes what it holds instead of holding more. Should an open still find no descriptor
// free (the limit lowered meanwhile, or the process holding more besides), MakeRoom has every holder
// of the budget give back what it holds, not only the one whose open failed.
//
// A descriptor's unit travels with it: a batch that hands its files to the sync queue hands their
// units too, and the queue gives each back when it closes the file. Any thread may take, give, add
// or remove a holder and make room.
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

    // A holder of descriptors against the budget is reached by MakeRoom from AddHolder until
    // RemoveHolder, which waits while the holder gives back. Its GiveBack() noexcept syncs and closes
    // what it holds, but what a file being placed uses at that moment; it is called on any thread and
    // waits for nothing a caller of MakeRoom holds. AddHolder throws std::bad_alloc.
    template<class Holder> void AddHolder(Holder& holder)
    {
        AddGiveBack(&holder, [](void* added) noexcept { static_cast<Holder*>(added)->GiveBack(); });
    }
    void RemoveHolder(const void* holder) noexcept;
    // Has every holder give back what it holds: an open found no descriptor free.
    void MakeRoom() noexcept;

private:
    // Plain calls, no virtual ones: the sanitizers' check of a virtual call opens descriptors of its
    // own, and MakeRoom runs when there are none.
    using GiveBackCall = void (*)(void* holder) noexcept;
    struct CHolder
    {
        void* holder;
        GiveBackCall giveBack;
    };
    void AddGiveBack(void* holder, GiveBackCall giveBack);

    const size_t m_units;
    std::atomic<size_t> m_held {0};
    std::mutex m_holdersLock;
    std::vector<CHolder> m_holders;
};
