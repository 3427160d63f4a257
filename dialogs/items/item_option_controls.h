#pragma once

#include <QStringList>

class QComboBox;

// The drop-down lists the item option dialogs share, in the options' own scales.
namespace ItemOptionLists {
QStringList ReplaceWritable(); // "Ask", "Replace", "Skip", "Merge": "File Modified" 1-4 at index 0-3
QStringList SetFileTime(); // "Current", "Modification", "Check In"
QStringList EndOfLine(); // "Native", "Windows(\r\n)", "Unix(\n)", "Mac(\r)"
QStringList LocalCopy(); // "Leave", "Replace", "Delete"
} // namespace ItemOptionLists

// Selects index in the list; an index outside it leaves the list without a selection.
void SelectListIndex(QComboBox* list, int index);
