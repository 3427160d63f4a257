/*
 * Orders items by server path, tests local paths and gives unfinished items the code that stopped
 * a run.
 */
#include "operations/item_run_steps.h"

#include "workspace/session_file_helpers.h"

#include <QDir>

#include <algorithm>
#include <numeric>
#include <vector>

bool ServerPathLess(const COperationItem& a, const COperationItem& b)
{
    return CSessionFileHelpers::CompareByFirstText(a.serverPath, b.serverPath) < 0;
}

// With order {2, 0, 1}, item 0 is held, item 2 moves to 0, item 1 to 2, and the held item lands at
// 1. Setting order[at] to at marks a place as done, so later starts skip it.
void SortByServerPath(COperationItemArray& items)
{
    std::vector<size_t> order(items.size());
    std::iota(order.begin(), order.end(), size_t {0});
    std::stable_sort(order.begin(), order.end(),
        [&items](size_t a, size_t b) { return ServerPathLess(items[a], items[b]); });
    // order[i] names the item that belongs at i; each cycle of the permutation is moved round once.
    for (size_t start = 0; start < order.size(); ++start) {
        if (order[start] == start)
            continue;
        COperationItem held = std::move(items[start]);
        size_t at = start;
        while (order[at] != start) {
            const size_t from = order[at];
            items[at] = std::move(items[from]);
            order[at] = at;
            at = from;
        }
        items[at] = std::move(held);
        order[at] = at;
    }
}

// The comparison with cleanPath also refuses doubled and trailing slashes: "/a//b" and "/a/" fail,
// "/a/b" passes.
bool IsUsableLocalPath(const QString& path)
{
    return path.startsWith(u'/') && QDir::cleanPath(path) == path && !path.contains(QChar(0));
}

int MarkUnfinishedItems(COperationItemArray& items, int code, const QString& text)
{
    for (COperationItem& item : items) {
        if (item.result == 0) {
            item.result = code;
            item.message = text;
        }
    }
    return code;
}
