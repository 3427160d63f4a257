#pragma once

#include "foundation/comparison_records.h"

#include <QHashFunctions>
#include <QString>

#include <memory>
#include <set>
#include <unordered_map>

// The items of one comparison side as a tree keyed by full path: a local path for a local side, a
// server path beginning "$/" for a server side. Every node carries a copy of its item's record; paths
// are looked up exactly as given (no case folding). Results: 0 success, 1 failure with a message in
// error, the tree left as it was.
class DirectoryStruct
{
public:
    DirectoryStruct() = default;
    DirectoryStruct(const DirectoryStruct&) = delete;
    DirectoryStruct& operator=(const DirectoryStruct&) = delete;

    // Makes the record the root; fails when the tree has a root already.
    int AddRoot(const CFileRecord& record, QString& error);
    // Adds the records, in order, as children of the item at parentPath. A record whose path is in
    // the tree already replaces the earlier item, which then leaves its former parent.
    int AddChildren(const QString& parentPath, const CFileRecordArray& records, QString& error);
    int GetRoot(CFileRecord& record, QString& error) const;
    // Appends copies of the children's records sorted by name, case-insensitively (names that differ
    // only in case keep a fixed order among themselves).
    int GetChildren(const QString& path, CFileRecordArray& records, QString& error) const;
    int RemoveAll();

    bool IsEmpty() const { return m_nodes.empty(); }

private:
    struct Node
    {
        CFileRecord record;
        QString parentPath;
        std::set<QString> children; // paths of the child nodes
    };
    struct PathHash
    {
        size_t operator()(const QString& path) const { return qHash(path); }
    };

    void Detach(const QString& path);

    std::unordered_map<QString, std::unique_ptr<Node>, PathHash> m_nodes;
    QString m_rootPath;
    bool m_hasRoot = false;
};
