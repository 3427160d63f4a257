#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// What an item command acts on: the command target (0 the current project in the tree, 1 the rows
// selected in the file list), the current project and the selected rows' names in list order.
struct CItemSelection
{
    int commandTarget = 0;
    QString project;
    QStringList names;
};

// The views an item command brings up to date after its worker.
class IItemViews
{
public:
    virtual ~IItemViews() = default;
    // Fills the tree down to the project and selects it (the file list follows the selection).
    virtual void SelectProjectInTree(const QString& project) = 0;
    virtual void RefreshFileList() = 0;
};

// One item command's two worker forms and its file-list reload rule.
struct CItemCommandRoute
{
    enum class ListReload { Always, OnSuccess };
    std::function<bool(const QString& project)> projectForm;
    std::function<bool(const QString& project, const QStringList& names)> fileForm;
    ListReload listReload = ListReload::Always;
};

// Routes an item command by its target: the tree runs the project form and, when it succeeded,
// re-selects the project and reloads the file list; the file list runs the file form with the
// selected names and reloads the list always or only on success, as the route says. Returns the
// worker's result. User-interface thread.
bool RouteItemCommand(const CItemSelection& selection, const CItemCommandRoute& route, IItemViews& views);
