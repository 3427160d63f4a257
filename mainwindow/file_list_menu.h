#pragma once

#include <QString>
#include <QStringList>

#include <QIcon>

#include <functional>
#include <memory>
#include <vector>

class CDirectoryCache;
class QMenu;
class QWidget;

// The check-out state of one selected file-list row.
struct CFileRowCheckOut
{
    bool checkedOut = false; // by anybody
    bool checkedOutByMe = false; // by the logged-in user
};

// What the enable rules of the file list's context menu look at.
struct CFileListMenuState
{
    bool loggedIn = false;
    int rowCount = 0;
    QString currentProject;
    bool underWebProject = false;
    // The selected rows in list order.
    std::vector<CFileRowCheckOut> selected;
};

// Reads the state of the selected rows (their names, in list order) from the cache's current project.
CFileListMenuState ReadFileListMenuState(CDirectoryCache* cache, bool loggedIn, int rowCount,
    const QStringList& selectedNames, const QString& userName);
// Whether an item of the file list's context menu (a main-menu command id) is enabled.
bool IsFileListMenuItemEnabled(int commandId, const CFileListMenuState& state);

// Builds the file list's context menu with each item enabled by its rule; runCommand gets the chosen
// main-menu command, icon the command's icon.
std::unique_ptr<QMenu> BuildFileListMenu(const CFileListMenuState& state, QWidget* parent,
    const std::function<void(int commandId)>& runCommand, const std::function<QIcon(int commandId)>& icon);
