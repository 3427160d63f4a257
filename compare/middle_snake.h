#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

class ICancelSource;

// Marks the changed lines of two files given as line hashes with Myers' linear-space middle-snake
// search (his O(ND) algorithm): divide at the middle snake, handle the first half by recursion and
// the second by looping. Where the processor can, a step follows eight diagonals at a time
// (snake_lanes.h). The marks are exactly those of the plain one-thread search.
//
// Threading: the two halves of a split mark disjoint lines with their own diagonal vectors, so a
// first half that still holds many differences is searched on a thread of its own while the calling
// thread goes on with the second: up to three threads besides the caller, never more in all than
// there are processors. MarkChangedLines returns once every part is done. One matcher belongs to one
// thread.
//
// Failure: a cancel seen during the search throws CDiffCanceled, an allocation failure
// std::bad_alloc; either only after every part has stopped, with the marks partly set.
class CMiddleSnakeMatcher
{
public:
    // The files, the mark arrays (one entry per line, 0 on entry) and cancel must outlive the matcher.
    CMiddleSnakeMatcher(const std::vector<uint32_t>& hashes1, const std::vector<uint32_t>& hashes2,
        std::vector<uint8_t>& changed1, std::vector<uint8_t>& changed2, const ICancelSource* cancel);

    void MarkChangedLines();

    // Tests lower the number of differences a half needs to get a thread, to reach it with small files.
    void SetSplitFromForTesting(int differences) { m_shared.splitFrom = differences; }

private:
    struct Point
    {
        int x;
        int y;
        int d; // the edit count at which the two directions met
    };
    // What the parts of one comparison share. The parts write marks of disjoint lines and take and
    // give back threads through the counter; nothing else changes.
    struct Shared
    {
        const uint32_t* h1;
        const uint32_t* h2;
        uint8_t* changed1;
        uint8_t* changed2;
        const ICancelSource* cancel;
        int max; // lines of both files + 1: the diagonal vectors' half size
        int splitFrom;
        std::atomic<int> sparePartThreads;
    };

    class CPart;

    Shared m_shared;
    int m_n;
    int m_m;
};
