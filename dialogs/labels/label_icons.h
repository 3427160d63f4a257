#pragma once

#include <QIcon>

// The pictures of label rows, by the index CLabelHelper::GetLabelIconIndex gives (0 file, 1 pinned
// file, 2 project, 3 inherited label, 4 inherited label of a pinned item).
namespace LabelIconKind {
inline constexpr int File = 0;
inline constexpr int PinnedFile = 1;
inline constexpr int Project = 2;
inline constexpr int Inherited = 3;
inline constexpr int InheritedPinned = 4;
} // namespace LabelIconKind

// The icon of an index; a null icon for -1 or an unknown index.
QIcon LabelRowIcon(int index);
