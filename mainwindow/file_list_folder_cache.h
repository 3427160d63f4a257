#pragma once

#include <QString>

class CMainFrame;

// The per-folder cache ("bvtk.scc") of the project shown in the file list, kept in step with the
// directory cache after a refresh: entries of files the project no longer holds are marked deleted
// and the cache is updated. Nothing happens when the project has no working folder or is not cached.
// Entries the session's cache still had to write are written before it turns to another folder.
//
// User-interface thread, between operations only (the session's caches belong to the worker while an
// operation runs).
void PruneFolderCacheEntries(CMainFrame& frame, const QString& projectPath);
