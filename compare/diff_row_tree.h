#pragma once

#include "foundation/comparison_records.h"

#include <memory>
#include <vector>

// Statuses of a comparison row pair besides DiffStatusSame and DiffStatusDifferent.
inline constexpr int32_t DiffStatusOnlyInCompare = 1;
inline constexpr int32_t DiffStatusOnlyInTo = 2;

// Which rows a comparison result shows.
struct CDiffRowFilter
{
    bool recursive = false;
    bool onlyInCompare = false;
    bool onlyInTo = false;
    bool differentInBoth = false;
    bool sameInBoth = false;
};

// The row pairs of a comparison in a tree that mirrors the compared folders: each folder pair holds
// the pairs of its items. Row A belongs to the compare side, row B to the to side; both carry the
// same status.
class CDiffRowTree
{
public:
    struct Node
    {
        CDiffRow rowA;
        CDiffRow rowB;
        std::vector<std::unique_ptr<Node>> children;

        bool IsFile() const { return rowA.record.kind != 0; }
    };

    // Files the pair under parent; the first pair, given without a parent, becomes the root.
    // Returns the new node, or null when the pair has nowhere to go.
    Node* AddPair(Node* parent, CDiffRow rowA, CDiffRow rowB);
    void RemoveAll() { m_root.reset(); }
    bool HasRoot() const { return m_root != nullptr; }

    // Appends the rows the filter shows, side A to rowsA and side B to rowsB, so that the two arrays
    // stay aligned. Returns the number of difference rows among them.
    int GetRows(const CDiffRowFilter& filter, CDiffRowArray& rowsA, CDiffRowArray& rowsB) const;

private:
    std::unique_ptr<Node> m_root;
};
