#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <list>
#include <utility>
#include <vector>

// One item of a grouped list: a server path split into its project and name, with the id and the
// version that came with it (0 when none did).
struct CItemEntry
{
    QString path;
    QString project;
    QString name;
    // Set only in a group's first entry, once one local folder was resolved for the whole group.
    QString localFolder;
    uint64_t firstValue = 0;
    uint64_t secondValue = 0;
};

using CItemEntryArray = std::vector<CItemEntry>;

// Server paths grouped by their project (the lower-cased project path is the key). Groups are visited
// in a fixed order that every runner call built from groups inherits: 17 hash buckets in turn, within
// a bucket the key added last first, within a group the order the items were given. The hash is
// h = h * 33 + unit over the key's UTF-16 code units (unsigned 32-bit), bucket = h mod 17.
class CItemGroupMap
{
public:
    static constexpr int BucketCount = 17;
    static uint32_t HashKey(const QString& key);

    void Clear();
    bool IsEmpty() const;
    int GroupCount() const;
    // The group of the key (lower-cased project path), made at the front of its bucket when new.
    CItemEntryArray& Group(const QString& key);
    // Every group in the map's order.
    void ForEach(const std::function<void(const QString& key, const CItemEntryArray& group)>& visit) const;
    void ForEach(const std::function<void(const QString& key, CItemEntryArray& group)>& visit);

private:
    std::array<std::list<std::pair<QString, CItemEntryArray>>, BucketCount> m_buckets;
};

// Empties groups and adds every non-empty path i with value i of each non-empty value array (value
// arrays are empty or as long as paths, so that value i always stays with path i).
void GroupItemsByProject(const QStringList& serverPaths, const std::vector<uint64_t>& firstValues,
    const std::vector<uint64_t>& secondValues, CItemGroupMap& groups);
