#pragma once

#include "mainwindow/pane_seams.h"
#include "mainwindow/project_tree_drop.h"
#include "mainwindow/project_tree_helpers.h"
#include "mainwindow/project_tree_model.h"

#include <QTreeView>

#include <cstdint>
#include <functional>
#include <memory>

class QMenu;

class CDirectoryCache;

// What the project tree needs of the main window; the frame wires them, tests fake them.
struct CProjectTreeServices
{
    // The session's directory cache, or null while an operation runs (the cache is the worker's then).
    std::function<CDirectoryCache*()> cache;
    std::function<bool()> loggedIn;
    // Reads a project's sub-items from the server through the progress runner; 0 on success.
    std::function<int(const QString& path, uint64_t projectId)> refreshProject;
    // The user selected a project: refill the file list, show its working folder and the path.
    std::function<void(const QString& path, const QString& workingFolder)> projectSelected;
    // Only the location bar follows (the selection moved while an expansion deleted children).
    std::function<void(const QString& path)> showLocation;
    // Only the working-folder caption follows (while the program itself fills the tree).
    std::function<void(const QString& workingFolder)> showWorkingFolder;
    // Focus or selection changed: the cached enable states are stale.
    std::function<void()> selectionStateChanged;
    std::function<void(const QString& text, int kind)> writeOutput;
    // The option colours "Normal Text" and "Missing Text" as COLORREF values.
    std::function<std::pair<int, int>()> textColours;
    // A click or the context menu made the tree the command target.
    std::function<void()> becameCommandTarget;
    // Runs a main-menu command against the command target; the icon a menu item shows.
    std::function<void(int commandId)> runCommand;
    std::function<QIcon(int commandId)> commandIcon;
    // Local folders and files dropped on a project: the Add dialogs, then the add operations for the
    // collected plan (target path and id).
    CDropDialogs dropDialogs;
    std::function<void(const QString& target, uint64_t targetId, const CDropPlan& plan)> addDropped;
};

// The "Project Tree" pane: the repository's projects as the directory cache holds them, from "$/" down.
// Nodes are built lazily: a node's children are read from the cache when it expands, after one server
// read the first time a project's sub-items are needed. Selecting a node makes its project the cache's
// current project and fills the file list. Nodes show plain, cloaked and web icons and are coloured by
// whether the project has a working folder. Names from the server are plain display text.
// User-interface thread; the cache is read only between operations.
class CProjectTreeView : public QTreeView, public IProjectTreePane
{
    Q_OBJECT
public:
    enum ImageBase {
        Plain = CProjectTreeHelpers::Plain,
        Cloaked = CProjectTreeHelpers::Cloaked,
        Web = CProjectTreeHelpers::Web,
        CloakedWeb = CProjectTreeHelpers::CloakedWeb
    };
    static constexpr int ImageBaseRole = CProjectTreeModel::ImageBaseRole;

    explicit CProjectTreeView(CProjectTreeServices services, QWidget* parent = nullptr);

    // IProjectTreePane
    QWidget* Widget() override { return this; }
    void FocusTree() override { setFocus(Qt::OtherFocusReason); }

    // Brings the tree in step with the cache for path and expands down to it; a different non-empty
    // oldPath names a node that is renamed to path's last name in place.
    void FillProjectTree(const QString& path, const QString& oldPath = QString());
    // Selects the node of path (case ignored); the selection handling follows.
    void SelectTreePath(const QString& path);
    // Fills down to path and selects it.
    void SelectProjectInTree(const QString& path) override;
    // After an operation changed these projects' listings: their nodes are brought in step with the
    // cache (the tree's own server reads fill their nodes themselves).
    void ProjectListingsChanged(const QStringList& projectPaths);
    // Empties the tree, keeping the cache's current project.
    void ClearTree() override;

    QString ItemPath(const CProjectTreeNode* item) const { return m_helpers.ItemPath(item); }
    CProjectTreeNode* FindItemByPath(const QString& path, bool ignoreCase) const
    {
        return m_helpers.FindItemByPath(path, ignoreCase);
    }
    CProjectTreeModel& Model() { return m_model; }
    // The context menu for the selected node, its items enabled by the current project's state; null
    // without a selected node.
    std::unique_ptr<QMenu> BuildContextMenu();
    // Adds local paths dropped on the project of item.
    void DropLocalPaths(CProjectTreeNode* item, const QStringList& paths);
    // The Add dialogs a drop asks and what adds the collected plan (they live in layers above).
    void SetDropHandlers(CDropDialogs dialogs,
        std::function<void(const QString& target, uint64_t targetId, const CDropPlan& plan)> addDropped)
    {
        m_services.dropDialogs = std::move(dialogs);
        m_services.addDropped = std::move(addDropped);
    }

protected:
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void OnExpanded(const QModelIndex& index);
    void OnCurrentChanged(const QModelIndex& current);
    CDirectoryCache* Cache() const { return m_helpers.Cache(); }

    CProjectTreeServices m_services;
    CProjectTreeModel m_model;
    CProjectTreeHelpers m_helpers;
    bool m_suppressSelection = false;
};
