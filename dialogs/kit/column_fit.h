#pragma once

class QTreeView;
class QWidget;

// A list designed wider than its window, which scrolls sideways, carries this property (true), so that
// the layout check does not count its columns beyond the window's edge as hidden.
inline constexpr char ScrollsSidewaysProperty[] = "scrollsSideways";
void MarkScrollsSideways(QWidget& list);

// Narrows every column of the list but the last to what its title and its rows need, never wider than
// it is now (its designed width), so that the columns after a generous one come into view at the
// window's default size. The last column keeps the header's stretch. Call once the rows are in.
// User-interface thread.
void NarrowColumnsToContent(QTreeView& list);
