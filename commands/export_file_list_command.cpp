/*
 * Writes the rows of the file list view to a file picked in a save dialog. Export finds the view
 * and its model before it asks for a path, then hands the model to the writer, with IsCsvPath
 * choosing the format.
 */
#include "commands/export_file_list_command.h"

#include "commands/file_list_rows.h"
#include "foundation/message_service.h"
#include "mainwindow/list_export.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/pane_seams.h"
#include "platform/app_folders.h"
#include "resources/command_ids.h"

#include <QAbstractItemView>
#include <QFileInfo>

void CExportFileListCommand::Install()
{
    m_frame.SetCommandHandler(CommandId::ExportFileList, [this] { Export(); });
}

bool CExportFileListCommand::IsCsvPath(const QString& path)
{
    // suffix() is the part after the last dot: "list.CSV" counts as CSV, while "list.csv.txt"
    // gives "txt" and does not.
    return QFileInfo(path).suffix().compare(QStringLiteral("csv"), Qt::CaseInsensitive) == 0;
}

void CExportFileListCommand::Export()
{
    IFileListPane* list = m_frame.GetListFormView();
    IFileDialogs* dialogs = m_frame.Services().fileDialogs;
    if (list == nullptr || list->Widget() == nullptr || dialogs == nullptr)
        return;
    const QAbstractItemView* view = FileListRowView(*list->Widget());
    // Tested before the dialog opens, so the user is not asked for a name when there is no model
    // to write from.
    if (view == nullptr || view->model() == nullptr)
        return;
    // The dialog itself puts the extension on, so that it asks before replacing "name.csv".
    const QString path
        = dialogs->GetSaveFileNameWithSuffix(&m_frame, QStringLiteral("Save As"), QStringLiteral("FileList"),
            QStringLiteral("CSV Format File (*.csv);;Text Documents (*.txt);;All Files (*)"),
            QStringLiteral("csv"));
    // An empty path is taken as a cancelled dialog, so it ends quietly without an error box.
    if (path.isEmpty())
        return;
    QString message;
    // A return of 0 means failure, and message then holds the text to show.
    if (ListExport::WriteListToFile(*view->model(), path, IsCsvPath(path), message) == 0)
        MessageService().ShowMessageBox(&m_frame, QString::fromUtf8(AppIdentity::MessageCaption), message,
            MessageBoxStyle::Ok | MessageBoxStyle::IconError, 0);
}
