/*
 * Builds a tree of row pairs and flattens it into two parallel arrays for display. AddPair fills
 * the tree from the root down, as a later pair needs the node of its folder as parent. GetRows
 * hands a RowCollector the filter and the caller's arrays; Collect groups a folder's pairs,
 * outputs the groups the filter shows and calls itself for folders on both sides. Rows leave only
 * through Output, which keeps the arrays aligned and counts the differences.
 */
#include "compare/diff_row_tree.h"

#include <algorithm>
#include <array>

namespace {

using Node = CDiffRowTree::Node;
using NodeList = std::vector<const Node*>;

// A pair whose A row has no text sorts under the name in its B record.
const QString& SortName(const Node& node)
{
    return node.rowA.text.isEmpty() ? node.rowB.record.name : node.rowA.record.name;
}

void SortByName(NodeList& nodes)
{
    std::stable_sort(nodes.begin(), nodes.end(), [](const Node* a, const Node* b) {
        return SortName(*a).compare(SortName(*b), Qt::CaseInsensitive) < 0;
    });
}

// Tested for folders only; a file with a non-zero number is still shown.
bool IsCloaked(const CFileRecord& record)
{
    return record.number != 0;
}

class RowCollector
{
public:
    RowCollector(const CDiffRowFilter& filter, CDiffRowArray& rowsA, CDiffRowArray& rowsB)
        : m_filter(filter)
        , m_rowsA(rowsA)
        , m_rowsB(rowsB)
    { }

    void Output(const Node& node, bool counted)
    {
        m_rowsA.push_back(node.rowA);
        m_rowsB.push_back(node.rowB);
        if (counted) {
            ++m_count;
        }
    }

    void Collect(const Node& pair)
    {
        std::array<NodeList, 4> files; // by status
        NodeList foldersOnlyInCompare;
        NodeList foldersOnlyInTo;
        NodeList foldersInBoth;
        for (const auto& child : pair.children) {
            const int32_t status = child->rowA.status;
            if (child->IsFile()) {
                // The status becomes an index into files, so a value outside 0 to 3 must be
                // dropped here.
                if (status >= 0 && status < static_cast<int32_t>(files.size())) {
                    files[static_cast<size_t>(status)].push_back(child.get());
                }
            } else if (status == DiffStatusOnlyInCompare) {
                foldersOnlyInCompare.push_back(child.get());
            } else if (status == DiffStatusOnlyInTo) {
                foldersOnlyInTo.push_back(child.get());
            } else if (status == DiffStatusSame) {
                foldersInBoth.push_back(child.get());
            }
        }
        // Entries follow the status values 0 to 3 so that they line up with files.
        const std::array<bool, 4> fileShown {
            m_filter.sameInBoth, m_filter.onlyInCompare, m_filter.onlyInTo, m_filter.differentInBoth};
        for (size_t status = 0; status < files.size(); ++status) {
            if (fileShown[status]) {
                OutputAll(files[status], status != 0); // same files are not differences
            }
        }
        // A folder on one side only is not entered: with ten files in it, it still gives one row
        // and adds one to the count.
        if (m_filter.onlyInCompare) {
            SortByName(foldersOnlyInCompare);
            for (const Node* node : foldersOnlyInCompare) {
                if (!IsCloaked(node->rowA.record)) {
                    Output(*node, true);
                }
            }
        }
        if (m_filter.onlyInTo) {
            SortByName(foldersOnlyInTo);
            for (const Node* node : foldersOnlyInTo) {
                if (!IsCloaked(node->rowB.record)) {
                    Output(*node, true);
                }
            }
        }
        // A recursive listing needs these folders above the rows of their contents, so they appear
        // even when sameInBoth is off. They are not counted as differences.
        if (m_filter.sameInBoth || m_filter.recursive) {
            SortByName(foldersInBoth);
            for (const Node* node : foldersInBoth) {
                if (IsCloaked(node->rowA.record) || IsCloaked(node->rowB.record)) {
                    continue;
                }
                Output(*node, false);
                if (m_filter.recursive) {
                    Collect(*node);
                }
            }
        }
    }

    int Count() const { return m_count; }

private:
    void OutputAll(NodeList& nodes, bool counted)
    {
        SortByName(nodes);
        for (const Node* node : nodes) {
            Output(*node, counted);
        }
    }

    const CDiffRowFilter& m_filter;
    CDiffRowArray& m_rowsA;
    CDiffRowArray& m_rowsB;
    int m_count = 0;
};

} // namespace

CDiffRowTree::Node* CDiffRowTree::AddPair(Node* parent, CDiffRow rowA, CDiffRow rowB)
{
    auto node = std::make_unique<Node>();
    node->rowA = std::move(rowA);
    node->rowB = std::move(rowB);
    // Taken before the move empties node. The pointer stays valid while the tree grows, as a
    // growing children vector moves only its unique_ptrs.
    Node* added = node.get();
    if (parent != nullptr) {
        parent->children.push_back(std::move(node));
    } else if (!m_root) {
        m_root = std::move(node);
    } else {
        return nullptr;
    }
    return added;
}

int CDiffRowTree::GetRows(const CDiffRowFilter& filter, CDiffRowArray& rowsA, CDiffRowArray& rowsB) const
{
    if (!m_root) {
        return 0;
    }
    RowCollector collector(filter, rowsA, rowsB);
    // Collect outputs only what lies below a node, so the root's own row has to be added first.
    if (filter.recursive) {
        collector.Output(*m_root, false);
    }
    collector.Collect(*m_root);
    return collector.Count();
}
