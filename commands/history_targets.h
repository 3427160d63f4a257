#pragma once

#include "commands/item_command_router.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

// The item a history command works on: its server path, its id (0 when the cache does not know it)
// and whether it is a file.
struct CHistoryTarget
{
    QString path;
    uint64_t itemId = 0;
    bool isFile = false;
};

// The ids the directory cache holds for a server path (0 when unknown).
struct CHistoryIdLookup
{
    std::function<uint64_t(const QString& path)> fileId;
    std::function<uint64_t(const QString& path)> projectId;
};

// Show History's item: the current project when the tree is the target, the one selected file when
// the file list is; nothing when the list has no or several rows selected.
std::optional<CHistoryTarget> ShowHistoryTarget(const CItemSelection& selection, const CHistoryIdLookup& ids);

// Annotate's item: the first selected file of the file list; nothing from the tree or without a row.
std::optional<CHistoryTarget> AnnotateTarget(const CItemSelection& selection, const CHistoryIdLookup& ids);
