#pragma once

#include <vector>

// The Project Difference lists stretch their last column so that the columns end 4 pixels inside the
// list's outer width. A one-column list always takes that width (never below 0); in a list of several
// columns the last one grows or shrinks only while the others leave room for it, else it keeps its
// width (-1 here).
int FittedLastColumnWidth(const std::vector<int>& columnWidths, int listWidth);
