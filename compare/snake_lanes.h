#pragma once

#include <cstdint>

// Several diagonals of one step of the middle-snake search at a time, where the processor has the
// instructions for it. Diagonal k = first + 2j of step d comes from its neighbours k - 1 and k + 1 of
// step d - 1, given as neighbours[j] and neighbours[j + 1], and then follows its snake while lines
// match. Every diagonal ends exactly where the one-at-a-time step would end it.
struct CSnakeRange
{
    const uint32_t* h1; // line hashes of the two files
    const uint32_t* h2;
    int lo1;
    int hi1;
    int lo2;
    int hi2;
};

// Follows the snake from x on diagonal k towards (hi1, hi2) while lines match; the x it ends at.
inline int FollowSnakeForward(const CSnakeRange& r, int x, int k)
{
    for (int y = x - k; x < r.hi1 && y < r.hi2 && r.h1[x] == r.h2[y]; ++y)
        ++x;
    return x;
}

// The same towards (lo1, lo2).
inline int FollowSnakeBackward(const CSnakeRange& r, int x, int k)
{
    for (int y = x - k; x > r.lo1 && y > r.lo2 && r.h1[x - 1] == r.h2[y - 1]; --y)
        --x;
    return x;
}

// Forward: x = max(neighbours[j] + 1, neighbours[j + 1]), the snake running towards (hi1, hi2).
// Writes reached[j] from j = from on, in whole groups below to; returns the first j not written
// (from itself where the processor cannot).
int ForwardSnakeLanes(
    const CSnakeRange& range, const int* neighbours, int* reached, int first, int from, int to);

// Backward: x = min(neighbours[j + 1] - 1, neighbours[j]), the snake running towards (lo1, lo2).
int BackwardSnakeLanes(
    const CSnakeRange& range, const int* neighbours, int* reached, int first, int from, int to);
