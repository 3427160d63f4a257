#pragma once

#include "mainwindow/project_tree_model.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

class CDirectoryCache;
class QTreeView;

// Where a project tree reads its projects: the directory cache, the server read of a project whose
// sub-items the cache has not read yet, and whether it shows colours and icons. Without them the tree
// shows the plain project icon and the style's text colour (the pickers); with them, cloaked and web
// icons and the working-folder colours (the main tree).
struct CProjectTreeSource
{
    // The session's directory cache, or null while an operation runs (the cache is the worker's then).
    std::function<CDirectoryCache*()> cache;
    // Reads a project's sub-items from the server through the progress runner; 0 on success. Unset:
    // there is no server to ask.
    std::function<int(const QString& path, uint64_t projectId)> refreshProject;
    bool coloursAndIcons = false;
    // With colours: the option colours "Normal Text" and "Missing Text" as COLORREF values.
    std::function<std::pair<int, int>()> textColours;

    // A tree on a cache of its own that is never read from the server: it shows what the cache holds.
    static CProjectTreeSource OfCache(CDirectoryCache& cache);
};

// Keeps a tree view of projects in step with a directory cache: server path of a node and back,
// filling a subtree from the cache (the "$Temp$" placeholder of an unread project stays a collapsed,
// unexpanded node only while the project is unread), loading a node's sub-projects when it expands
// (asking the server first when the cache has not read them) and selecting the node of a path. The
// tree holds projects only; its first top-level node is the cache's root path. One instance serves
// one view; user-interface thread only.
class CProjectTreeHelpers
{
public:
    enum ImageBase { Plain = 0, Cloaked = 2, Web = 4, CloakedWeb = 6 };

    CProjectTreeHelpers(QTreeView& view, CProjectTreeModel& model, CProjectTreeSource source);

    CDirectoryCache* Cache() const { return m_source.cache ? m_source.cache() : nullptr; }
    CProjectTreeNode* RootItem() const { return m_model.TopNode(); }
    QString ItemPath(const CProjectTreeNode* item) const;
    CProjectTreeNode* FindItemByPath(const QString& path, bool ignoreCase) const;

    // Brings the tree in step with the cache for path and expands down to it; a different non-empty
    // oldPath names a node that is renamed to path's last name in place.
    void FillProjectTree(const QString& path, const QString& oldPath = QString());
    // The node of path (case ignored), expanding every node on the way down, the last one included;
    // null when the tree does not hold it.
    CProjectTreeNode* FindAndExpandTreeItemByPath(const QString& path);
    // Selects the node of path as found by FindAndExpandTreeItemByPath; no node when it is not there.
    void SelectTreePath(const QString& path);
    // Replaces the node's children by its project's sub-projects (each with its own sub-projects, so
    // that they show an expand button), reading them from the server first when the cache has not.
    // A failed or cancelled read leaves the node without children.
    void ExpandProjectTreeItem(CProjectTreeNode* item);
    // Reads a project's sub-items from the server; 0 on success.
    int ReadFromServer(const QString& path, uint64_t projectId);

    // While a fill runs, expansions and selection changes are the program's own, not the user's.
    bool FillInProgress() const { return m_filling; }
    // While an expansion deletes the node's old children (the selection may move off one of them).
    bool DeletingChildren() const { return m_deletingChildren; }
    const QString& ExpandingPath() const { return m_expandingPath; }
    bool ReadingFromServer() const { return m_readingFromServer; }

private:
    void SyncTreeChildren(CDirectoryCache& cache, const QString& path, CProjectTreeNode* item);
    CProjectTreeRow NewProjectRow(
        CDirectoryCache& cache, const QString& parentPath, const QString& name) const;
    int ImageBaseOf(CDirectoryCache& cache, const QString& path) const;
    std::optional<QColor> ColourOf(CDirectoryCache& cache, const QString& path) const;
    void Decorate(CDirectoryCache& cache, CProjectTreeNode* item, const QString& path);
    QString RootPath() const;

    QTreeView& m_view;
    CProjectTreeModel& m_model;
    CProjectTreeSource m_source;
    bool m_filling = false;
    bool m_deletingChildren = false;
    bool m_readingFromServer = false;
    QString m_expandingPath;
};
