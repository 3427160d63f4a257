#pragma once

#include <QString>

#include <cstdint>

// The space available to this user on the file system that holds path (which need not exist yet: its
// folder is asked). false when the query fails.
bool QueryFreeDiskSpace(const QString& path, uint64_t& freeBytes);
