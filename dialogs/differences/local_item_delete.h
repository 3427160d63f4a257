#pragma once

#include <QString>

// Deletes one local file or folder tree that a comparison found in a working folder. The item must lie
// below root (its folders resolved, so a linked folder cannot lead out of it) and must not be root
// itself; a symbolic link is removed as a link and its target is never touched, also inside a tree.
// true when the item is gone; otherwise false with the reason in error (an item already missing counts
// as gone). Any thread; it touches only the disk.
bool DeleteLocalItemUnder(const QString& root, const QString& path, QString& error);
