#pragma once

#include <QString>

#include <span>

// The program's icons, each a picture of our own painted at build time (tools/paint_icons.cpp) and
// compiled into the resources under ":/icons/<id>.png".
QString IconResourcePath(int iconId);

// The menu image lists of the main window: list A gives the toolbar buttons their images 0 to 18 and
// most menu items theirs; list B holds the Rename item's icon.
std::span<const int> MenuImageListA();
std::span<const int> MenuImageListB();

// The file list's nine file-state images, by image index (the icon kind of a cached file, 0-8).
std::span<const int> FileListImageIds();

// The icon of a docking pane (PaneId in command_ids.h); 0 for an unknown pane.
int PaneIconId(int paneId);

namespace IconId {
inline constexpr int Application = 128;
inline constexpr int PendingCheckins = 441;
inline constexpr int Output = 568;
inline constexpr int ProjectTree = 569;
} // namespace IconId
