/*
 * Works out the pixel width that makes a list's last column fill the space its other columns
 * leave, or -1 for no change.
 */
#include "dialogs/differences/difference_column_fit.h"

#include <algorithm>
#include <numeric>

int FittedLastColumnWidth(const std::vector<int>& columnWidths, int listWidth)
{
    constexpr int inset = 4;
    if (columnWidths.empty())
        return -1;
    if (columnWidths.size() == 1)
        return std::max(0, listWidth - inset);
    const int others = std::accumulate(columnWidths.begin(), columnWidths.end() - 1, 0);
    // Widths {100, 80, 50} in a 300 pixel list: others = 180 and 184 < 300, so the last column
    // becomes 116.
    return others + inset < listWidth ? listWidth - others - inset : -1;
}
