/*
 * Sorts server paths into groups by project, held in a small hash table whose visiting order is
 * fixed. GroupItemsByProject fills the table, and ForEach hands the groups out in that order.
 */
#include "commands/item_groups.h"

#include "workspace/directory_cache.h"

uint32_t CItemGroupMap::HashKey(const QString& key)
{
    uint32_t hash = 0;
    // For "ab" this gives 97 * 33 + 98 = 3299, which is bucket 1 (3299 mod 17). Overflow wraps, as
    // the type is unsigned.
    for (const QChar unit : key)
        hash = hash * 33u + unit.unicode();
    return hash;
}

void CItemGroupMap::Clear()
{
    for (auto& bucket : m_buckets)
        bucket.clear();
}

bool CItemGroupMap::IsEmpty() const
{
    return GroupCount() == 0;
}

int CItemGroupMap::GroupCount() const
{
    int count = 0;
    for (const auto& bucket : m_buckets)
        count += static_cast<int>(bucket.size());
    return count;
}

CItemEntryArray& CItemGroupMap::Group(const QString& key)
{
    auto& bucket = m_buckets[HashKey(key) % BucketCount];
    for (auto& [groupKey, group] : bucket)
        if (groupKey == key)
            return group;
    // List nodes do not move, so references to other groups stay valid when one is added.
    bucket.emplace_front(key, CItemEntryArray {});
    return bucket.front().second;
}

void CItemGroupMap::ForEach(
    const std::function<void(const QString& key, const CItemEntryArray& group)>& visit) const
{
    for (const auto& bucket : m_buckets)
        for (const auto& [key, group] : bucket)
            visit(key, group);
}

void CItemGroupMap::ForEach(const std::function<void(const QString& key, CItemEntryArray& group)>& visit)
{
    // The key stays const for the visitor, since a changed key could belong in another bucket.
    for (auto& bucket : m_buckets)
        for (auto& [key, group] : bucket)
            visit(key, group);
}

void GroupItemsByProject(const QStringList& serverPaths, const std::vector<uint64_t>& firstValues,
    const std::vector<uint64_t>& secondValues, CItemGroupMap& groups)
{
    groups.Clear();
    for (qsizetype i = 0; i < serverPaths.size(); ++i) {
        const QString& path = serverPaths[i];
        if (path.isEmpty())
            continue;
        CItemEntry entry;
        entry.path = path;
        CDirectoryCache::SplitPath(path, entry.project, entry.name);
        // A skipped empty path still uses up its position: paths {"", "p/a"} with values {5, 7}
        // give the entry 7.
        const auto index = static_cast<size_t>(i);
        entry.firstValue = index < firstValues.size() ? firstValues[index] : 0;
        entry.secondValue = index < secondValues.size() ? secondValues[index] : 0;
        // Paths that differ only in the project's letter case share a group, while each entry
        // keeps its own spelling.
        groups.Group(entry.project.toLower()).push_back(std::move(entry));
    }
}
