/*
 * Decides which items of the file list's context menu are enabled and builds that menu.
 * ReadFileListMenuState first copies what the rules need out of the directory cache, so
 * IsFileListMenuItemEnabled works on plain values; BuildFileListMenu then walks the menu resource
 * and applies the rule to each command item. Running a command and finding its icon are left to
 * the caller's functions.
 */
#include "mainwindow/file_list_menu.h"

#include "mainwindow/project_tree_menu.h"
#include "resources/command_ids.h"
#include "resources/menu_resources.h"
#include "workspace/directory_cache.h"
#include "workspace/directory_cache_functions.h"

#include <QMenu>

#include <algorithm>

namespace {
// The root already ends in a slash: a.txt in $/ gives $/a.txt, and in $/src it gives $/src/a.txt.
QString FilePathInProject(const QString& project, const QString& name)
{
    return project == QLatin1String("$/") ? project + name : project + u'/' + name;
}

// False for an empty selection, so rules built on this need no separate count check.
template<class Predicate> bool AnySelected(const CFileListMenuState& state, Predicate predicate)
{
    return std::any_of(state.selected.begin(), state.selected.end(), predicate);
}
} // namespace

CFileListMenuState ReadFileListMenuState(CDirectoryCache* cache, bool loggedIn, int rowCount,
    const QStringList& selectedNames, const QString& userName)
{
    CFileListMenuState state;
    state.loggedIn = loggedIn;
    state.rowCount = rowCount;
    if (cache == nullptr) {
        // One default entry per selected name keeps the count right, so rules that look only at
        // the number of rows still work without a cache.
        state.selected.resize(selectedNames.size());
        return state;
    }
    state.currentProject = cache->GetCurrentProject();
    state.underWebProject = ReadProjectTreeMenuState(cache, loggedIn).underWebProject;
    for (const QString& name : selectedNames) {
        int checkedOut = 0;
        int mine = 0;
        // The state is asked by full project path, and the entries are pushed in the order of the
        // selected names.
        CDirectoryCacheFunctions::GetCheckOutState(
            *cache, FilePathInProject(state.currentProject, name), userName, checkedOut, mine);
        state.selected.push_back({checkedOut != 0, mine != 0});
    }
    return state;
}

bool IsFileListMenuItemEnabled(int commandId, const CFileListMenuState& state)
{
    using namespace CommandId;
    if (!state.loggedIn)
        return false;
    const auto selected = static_cast<int>(state.selected.size());
    switch (commandId) {
    case Delete:
    case Label:
    case GetLatestVersion:
    case UnshelvePendingCheckins:
        return selected >= 1;
    case Rename:
        // The count is tested first because front() must not be called on an empty vector. A
        // check-out by anyone blocks the rename.
        return selected == 1 && !state.selected.front().checkedOut;
    case ViewFile:
    case EditFile:
    case Properties:
    case Annotate:
    case ShowLabels:
        return selected == 1;
    case CheckOut:
        // One fitting row is enough. With two rows selected, one checked out by this user and one
        // not, both CheckOut and CheckIn are enabled.
        return AnySelected(state, [](const CFileRowCheckOut& row) { return !row.checkedOutByMe; });
    case CheckIn:
    case ShelvePendingCheckins:
        return AnySelected(state, [](const CFileRowCheckOut& row) { return row.checkedOutByMe; });
    case UndoCheckOut:
        // This looks at check-outs by anyone, whereas CheckIn above asks for the user's own.
        return AnySelected(state, [](const CFileRowCheckOut& row) { return row.checkedOut; });
    case ShowHistory:
        return state.rowCount > 0 && selected == 1;
    case ShowDifferences:
        return !state.currentProject.isEmpty() && (selected == 1 || selected == 2);
    case WebDeploy:
        return state.underWebProject;
    default:
        return false;
    }
}

std::unique_ptr<QMenu> BuildFileListMenu(const CFileListMenuState& state, QWidget* parent,
    const std::function<void(int commandId)>& runCommand, const std::function<QIcon(int commandId)>& icon)
{
    const MenuResourceItem& resource = MenuResource(ResourceId::FileListMenu);
    // The resource's first pop-up holds the items, so an empty resource has to be caught before
    // front() is used; the caller then gets null.
    if (resource.items.empty())
        return nullptr;
    auto menu = std::make_unique<QMenu>(parent);
    for (const MenuResourceItem& item : resource.items.front().items) {
        if (item.IsSeparator()) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(item.text);
        // The name is the letter m followed by the command id, so id 120 would give m120 and the
        // action can be found by name.
        action->setObjectName(QStringLiteral("m%1").arg(item.id));
        if (icon)
            action->setIcon(icon(item.id));
        // The state is fixed when the menu is built, so a new menu is needed for each showing. An
        // id without a rule stays visible but disabled.
        action->setEnabled(IsFileListMenuItemEnabled(item.id, state));
        const int commandId = item.id;
        // The function and the id are captured by value because the menu outlives this call. The
        // menu as context object ends the connection when it is deleted.
        QObject::connect(action, &QAction::triggered, menu.get(), [runCommand, commandId] {
            if (runCommand)
                runCommand(commandId);
        });
    }
    return menu;
}
