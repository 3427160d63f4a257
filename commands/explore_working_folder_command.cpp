/*
 * Opens a local folder through the launcher. One private lookup serves both the command and its
 * enabled state, so the folder is checked again at the press, and one removed since the last
 * update is not opened.
 */
#include "commands/explore_working_folder_command.h"

#include "mainwindow/main_frame.h"
#include "operations/interactive_session.h"
#include "operations/progress_runner.h"
#include "resources/command_ids.h"
#include "workspace/directory_cache.h"

#include <QFileInfo>
#include <QUrl>

void CExploreWorkingFolderCommand::Install()
{
    m_frame.SetCommandHandler(
        CommandId::ExploreWorkingFolder,
        [this] {
            const QString folder = ExistingWorkingFolder();
            if (!folder.isEmpty() && m_frame.Services().launcher != nullptr)
                m_frame.Services().launcher->OpenUrl(QUrl::fromLocalFile(folder));
        },
        [this] {
            CCommandUpdater::CommandState state;
            // The login test comes first, so neither the session's cache nor the disk is touched
            // while logged out.
            state.enabled = m_frame.IsLoggedIn() && !ExistingWorkingFolder().isEmpty();
            return state;
        });
}

QString CExploreWorkingFolderCommand::ExistingWorkingFolder() const
{
    // While an operation runs the cache is the worker's.
    if (m_frame.GetProgressRunner().IsBusy())
        return {};
    CDirectoryCache& cache = m_frame.GetSession().GetDirectoryCache();
    const QString project = cache.GetCurrentProject();
    if (project.isEmpty() || !cache.ProjectExists(project))
        return {};
    const QString folder = cache.GetWorkingFolder(project);
    // isDir() follows links, so a link to a folder counts as one, while a plain file at that path
    // gives an empty result.
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}
