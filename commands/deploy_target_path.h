#pragma once

#include <QString>

#include <optional>

// Where a deploy puts an item: the deploy path followed by the item's path below the web root, its
// names joined with '/' (a local folder and an FTP folder alike); the web root itself goes to the
// deploy path unchanged. The names come from the server, so each must be a usable name (not empty, ".", "..",
// no '/', '\\', NUL or line break) and the item must lie below the web root (case ignored): otherwise nothing
// (the item is not deployed), which keeps every target under its deploy path.
std::optional<QString> ComputeDeployTargetPath(
    const QString& webRoot, const QString& itemPath, const QString& deployPath);
