/*
 * Keeps records in a map from path to node, with the tree shape held as paths: a node names its
 * parent and the set of its children. AddRoot comes first, since AddChildren needs its parent in
 * the map; GetChildren then reads one level at a time. Detach keeps a path from staying listed
 * under a former parent when its item is added again.
 */
#include "compare/directory_struct.h"

#include <algorithm>

namespace {

// Case-insensitive name order, with an exact comparison to order names that differ only in case.
bool NameLess(const CFileRecord& a, const CFileRecord& b)
{
    // "A.txt" and "a.txt" tie when case is ignored; the exact comparison then puts "A.txt" first.
    const int folded = a.name.compare(b.name, Qt::CaseInsensitive);
    if (folded != 0) {
        return folded < 0;
    }
    return a.name.compare(b.name, Qt::CaseSensitive) < 0;
}

} // namespace

int DirectoryStruct::AddRoot(const CFileRecord& record, QString& error)
{
    if (m_hasRoot) {
        error = QStringLiteral("DirectoryStruct Error when adding ") + record.path;
        return 1;
    }
    auto node = std::make_unique<Node>();
    node->record = record;
    m_nodes[record.path] = std::move(node);
    m_rootPath = record.path;
    m_hasRoot = true;
    return 0;
}

int DirectoryStruct::AddChildren(const QString& parentPath, const CFileRecordArray& records, QString& error)
{
    const auto parent = m_nodes.find(parentPath);
    if (parent == m_nodes.end()) {
        error = QStringLiteral("Can not find item ") + parentPath + QStringLiteral("in DirectoryStruct!");
        return 1;
    }
    // Inserting below may rehash the map and invalidate the iterator, but the node itself stays
    // where it is on the heap. It is not replaced in the loop either, as a record with the
    // parent's own path is skipped.
    Node& parentNode = *parent->second;
    for (const CFileRecord& record : records) {
        // An item cannot be its own child; taking it would tie the tree into a loop.
        if (record.path == parentPath) {
            continue;
        }
        // A replaced item starts without children, so no addition can close a loop.
        Detach(record.path);
        auto node = std::make_unique<Node>();
        node->record = record;
        node->parentPath = parentPath;
        m_nodes[record.path] = std::move(node);
        parentNode.children.insert(record.path);
    }
    return 0;
}

// Only unlinks the path from its parent's set. The node stays in the map until the caller
// overwrites it.
void DirectoryStruct::Detach(const QString& path)
{
    const auto existing = m_nodes.find(path);
    if (existing == m_nodes.end()) {
        return;
    }
    const auto formerParent = m_nodes.find(existing->second->parentPath);
    if (formerParent != m_nodes.end()) {
        formerParent->second->children.erase(path);
    }
}

int DirectoryStruct::GetRoot(CFileRecord& record, QString& error) const
{
    if (!m_hasRoot) {
        error = QStringLiteral("DirectoryStruct Error when GetRoot!");
        return 1;
    }
    record = m_nodes.at(m_rootPath)->record;
    return 0;
}

int DirectoryStruct::GetChildren(const QString& path, CFileRecordArray& records, QString& error) const
{
    const auto found = m_nodes.find(path);
    if (found == m_nodes.end()) {
        error = QStringLiteral("DirectoryStruct Error when finding item ") + path;
        return 1;
    }
    // Records already in the array keep their places: with three on entry, sorting starts at index
    // 3.
    const size_t first = records.size();
    for (const QString& childPath : found->second->children) {
        records.push_back(m_nodes.at(childPath)->record);
    }
    std::stable_sort(records.begin() + static_cast<std::ptrdiff_t>(first), records.end(), NameLess);
    return 0;
}

int DirectoryStruct::RemoveAll()
{
    m_nodes.clear();
    m_rootPath.clear();
    // Without this reset AddRoot would refuse the next root.
    m_hasRoot = false;
    return 0;
}
