#pragma once

#include "foundation/request_item_records.h"

#include <QIcon>
#include <QString>

#include <cstddef>

class QTreeWidget;
class QTreeWidgetItem;

// The branch links of an item (the rows of the branch-links reply) as a tree. Used by the Merge
// Branches dialog and the file properties' Paths page. User-interface thread.
namespace VersionChangeTree {
// A node's text: the project of the row's path (the text before its last '/', "$" as "$/", empty
// for a path without '/'), or "** deleted **" for a deleted row, then the version range.
QString NodeText(const CBranchLink& row);

// How deep the tree nests: the tree widget itself lays out, expands and deletes its items one
// stack frame per level.
inline constexpr size_t MaxDepth = 256;

// Fills the tree: row 0 is the root item, each row's children are its first child and that child's
// next siblings (index 0 ends a chain). The indexes come from the server: a row is placed at most
// once and an index out of range ends its chain, so a bad reply cannot loop or read past the rows;
// rows below MaxDepth levels are placed beside the rows of the deepest level, so that a reply
// chaining a row per level cannot exhaust the stack here or in the widget.
// Each item's data (Qt::UserRole) is its row. Returns the root item; null when there are no rows.
QTreeWidgetItem* Insert(const CBranchLinkArray& rows, QTreeWidget* tree, const QIcon& icon = QIcon());
} // namespace VersionChangeTree
