#pragma once

#include <QString>

#include <cstdint>
#include <vector>

class CMainFrame;

// The per-folder cache ("bvtk.scc") of the project shown in the file list, kept in step with the
// directory cache after a refresh: entries of files the project held before the refresh (heldBefore,
// their item ids) and no longer holds are marked deleted and the cache is updated. Only the
// project's own entries go: another project may keep its files in the same working folder. Nothing
// happens when the project has no working folder or is not cached. Entries the session's cache still
// had to write are written before it turns to another folder.
//
// User-interface thread, between operations only (the session's caches belong to the worker while an
// operation runs).
void PruneFolderCacheEntries(
    CMainFrame& frame, const QString& projectPath, const std::vector<uint64_t>& heldBefore);

// The item ids of the project's cached files, as PruneFolderCacheEntries takes them.
std::vector<uint64_t> CachedFileIds(CMainFrame& frame, const QString& projectPath);
