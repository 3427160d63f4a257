#pragma once

#include "foundation/shared_records.h"

#include <QString>

#include <optional>

class CDirectoryCache;

// A web project as the directory cache records it: its root path and its deploy locations.
struct CWebProject
{
    QString root;
    CWebProjectEntryArray locations;
};

// The web project a project lies in: the project itself or the nearest project above it that the
// server marks as a web project; nothing when a project on the way up is not cached or the root is
// reached without one. Reads the cache only.
std::optional<CWebProject> FindWebProject(CDirectoryCache& cache, const QString& project);
