#pragma once

// Steps the per-item runs of the get, check-out and undo check-out cores share.
#include "operations/operation_records.h"

#include <QString>

// Server paths in the order the server lists them: letters A-Z folded to lower case, then code unit by
// code unit.
bool ServerPathLess(const COperationItem& a, const COperationItem& b);
// Sorts items by ServerPathLess, keeping the order of equal paths, with a buffer of one index per
// item instead of half the items: a project of many files is not held one and a half times.
void SortByServerPath(COperationItemArray& items);

// A local path a run may write: absolute, without "." or ".." components, without NUL.
bool IsUsableLocalPath(const QString& path);

// A run that stops leaves no item without its own result reading as done: every item that has none
// takes the code that stopped the run and its text. Returns code.
int MarkUnfinishedItems(COperationItemArray& items, int code, const QString& text);
