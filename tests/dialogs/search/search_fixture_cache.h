#pragma once

// A directory cache of 100,000 files for the searches: projects p0..p9 under the root, each with ten
// files "top0.txt".."top9.txt" and sub-projects s0..s9 of 999 files "f000.txt".."f998.txt". Every
// 100th leaf file is checked out by alice (one user), every 250th by "bob,Carol" (several users).
// Names are zero-padded, so the cache's name order is the numeric order.

#include "workspace/directory_cache.h"

#include <QString>

#include <memory>

namespace searchfixture {

inline constexpr int Projects = 10;
inline constexpr int TopFiles = 10;
inline constexpr int SubProjects = 10;
inline constexpr int LeafFiles = 999;

inline QString ProjectPath(int p)
{
    return QStringLiteral("$/p%1").arg(p);
}

inline QString SubPath(int p, int s)
{
    return ProjectPath(p) + QStringLiteral("/s%1").arg(s);
}

inline QString LeafName(int n)
{
    return QStringLiteral("f%1.txt").arg(n, 3, 10, QLatin1Char('0'));
}

inline int LeafState(int n)
{
    if (n % 250 == 0)
        return 5;
    return n % 100 == 0 ? 3 : 0;
}

inline void AddFile(
    CDirectoryCache& cache, const QString& project, const QString& name, int state, uint64_t size)
{
    cache.AddFile(project, name);
    CCachedFileInfo record;
    record.name = name;
    record.itemId = 1;
    record.type = state;
    record.size = size;
    record.SetCheckOutUsers(state == 3 ? QStringLiteral("alice")
            : state == 5               ? QStringLiteral("bob,Carol")
                                       : QString());
    cache.SetFileRecord(project, name, record);
}

inline std::unique_ptr<CDirectoryCache> BuildCache()
{
    auto cache = std::make_unique<CDirectoryCache>(QStringLiteral("$/"));
    for (int p = 0; p < Projects; ++p) {
        cache->AddProject(QStringLiteral("$/"), QStringLiteral("p%1").arg(p));
        for (int t = 0; t < TopFiles; ++t)
            AddFile(*cache, ProjectPath(p), QStringLiteral("top%1.txt").arg(t), 0, 100);
        for (int s = 0; s < SubProjects; ++s) {
            cache->AddProject(ProjectPath(p), QStringLiteral("s%1").arg(s));
            for (int n = 0; n < LeafFiles; ++n)
                AddFile(*cache, SubPath(p, s), LeafName(n), LeafState(n), static_cast<uint64_t>(n) * 1024);
        }
    }
    return cache;
}

} // namespace searchfixture
