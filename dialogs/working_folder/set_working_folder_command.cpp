/*
 * Connects the menu command to its dialog. The handler does nothing while the progress runner is
 * busy.
 */
#include "dialogs/working_folder/set_working_folder_command.h"

#include "dialogs/working_folder/set_working_folder_dialog.h"
#include "mainwindow/main_frame.h"
#include "operations/interactive_session.h"
#include "operations/progress_runner.h"
#include "resources/command_ids.h"
#include "workspace/directory_cache.h"

void CSetWorkingFolderCommand::Install()
{
    // The handler captures this, so the command object must live as long as it can be called.
    m_frame.SetCommandHandler(CommandId::SetWorkingFolder, [this] {
        if (m_frame.GetProgressRunner().IsBusy())
            return;
        // Looked up at each call, as the current project changes.
        const QString project = m_frame.GetSession().GetDirectoryCache().GetCurrentProject();
        CDialogSetWorkingFolder dialog(m_frame, project, &m_frame);
        dialog.exec();
    });
}
