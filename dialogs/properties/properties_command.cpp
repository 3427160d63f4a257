/*
 * Shows the property sheet of one file or one project and carries out what the user changed there.
 * Both entry points follow the same path: look the path up in the directory cache, fetch the
 * general data through the runner, build the sheet from it and run it modally. Changes are applied
 * after the sheet returns, from the page objects the functions kept pointers to. The command
 * handler picks the item from the frame's command target and leaves at once while the runner is
 * busy.
 */
#include "dialogs/properties/properties_command.h"

#include "dialogs/properties/file_property_pages.h"
#include "dialogs/properties/item_property_sheets.h"
#include "dialogs/properties/project_property_pages.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/pane_seams.h"
#include "operations/interactive_session.h"
#include "operations/operation_result_codes.h"
#include "operations/progress_runner.h"
#include "platform/computer_name.h"
#include "resources/command_ids.h"
#include "workspace/directory_cache.h"
#include "workspace/session_cache_helpers.h"

namespace {

// Kept without a full stop because one of its uses prints it bare; the lookups in the cache add
// the stop themselves.
const QString kNotFound = QStringLiteral("File or project not found");

// Bundles what the pages need to send requests and update the main window. The context holds plain
// pointers and references into frame and runner, so it must not outlive either of them. The two
// callbacks ask the frame for its pane each time they run, so a pane that does not exist at that
// moment is skipped.
CItemPropertyContext ContextOf(CMainFrame& frame, CProgressRunner& runner)
{
    CItemPropertyContext context;
    context.runner = &runner;
    context.cache = &frame.GetSession().GetDirectoryCache();
    context.userName = frame.GetUserName();
    context.computerName = GetLocalComputerName();
    context.refreshFileList = [&frame] {
        if (IFileListPane* list = frame.GetListFormView())
            list->Refill();
    };
    context.selectProjectInTree = [&frame](const QString& project) {
        if (IProjectTreePane* tree = frame.GetTreeView())
            tree->SelectProjectInTree(project);
    };
    return context;
}

QString FilePathInProject(const QString& project, const QString& name)
{
    // The root already ends in a slash: "$/" and "a.txt" give "$/a.txt", while "$/Src" and "a.txt"
    // give "$/Src/a.txt".
    return project == QLatin1String("$/") ? project + name : project + u'/' + name;
}

} // namespace

bool ShowFileProperties(CMainFrame& frame, CProgressRunner& runner, const QString& filePath, QWidget* parent)
{
    CDirectoryCache& cache = frame.GetSession().GetDirectoryCache();
    if (cache.FindFileByPath(filePath) == nullptr) {
        frame.WriteOutputLine(kNotFound + u'.', 0);
        return false;
    }
    const uint64_t id = cache.GetFileId(filePath);
    // An id of 0 means the cache has none, and the request is told so by this flag.
    const int idKnown = id != 0 ? 1 : 0;
    CFileGeneralInfo info;
    int cancelled = 0;
    QString message;
    const int result = runner.GetFileGeneralInfo(filePath, id, idKnown, info.mergeable, info.version,
        info.date, info.size, info.comment, cancelled, message);
    // A failed or cancelled request ends here, before a sheet is built on data that was not filled
    // in.
    if (!OperationSucceeded(result, cancelled))
        return false;

    const CItemPropertyContext context = ContextOf(frame, runner);
    CFilePropertyPropertySheet sheet(QStringLiteral("Properties of ") + filePath, parent);
    auto* general = new CPageFilePropertyGeneral(filePath, info, context);
    sheet.AddPage(general);
    sheet.AddPage(new CPageFilePropertyCheckOutStatus(filePath, id, context));
    sheet.AddPage(new CPageFilePropertyLinks(filePath, id, context));
    sheet.AddPage(new CPageFilePropertyPaths(filePath, id, context));
    if (sheet.exec() != QDialog::Accepted)
        return false;
    // The page takes over the values of its controls first; the questions about the type below
    // depend on that.
    general->ReadControls();
    if (general->TypeChanged())
        runner.SetFileType(filePath, id, idKnown, general->TypeChoice(), cancelled, message);
    // True reports that the sheet was accepted; it says nothing about the outcome of the type
    // change.
    return true;
}

CProjectPropertiesResult ShowProjectProperties(
    CMainFrame& frame, CProgressRunner& runner, const QString& projectPath, QWidget* parent, bool applyCloak)
{
    CProjectPropertiesResult outcome;
    CDirectoryCache& cache = frame.GetSession().GetDirectoryCache();
    if (!cache.ProjectExists(projectPath)) {
        frame.WriteOutputLine(kNotFound + u'.', 0);
        // Each early exit returns the outcome with both flags still false.
        return outcome;
    }
    const uint64_t id = cache.GetProjectId(projectPath);
    CProjectGeneralInfo info;
    int notFound = 0;
    int cancelled = 0;
    QString message;
    const int result = runner.GetProjectGeneralInfo(projectPath, id, id != 0 ? 1 : 0, notFound,
        info.subProjects, info.deletedSubProjects, info.files, info.deletedFiles, info.version, info.date,
        info.comment, info.deletedItems, cancelled, message);
    if (!OperationSucceeded(result, cancelled))
        return outcome;
    // The request itself can succeed and still report that the project is missing, so this is
    // tested apart from the result.
    if (notFound != 0) {
        frame.WriteOutputLine(kNotFound, 0);
        return outcome;
    }

    const CItemPropertyContext context = ContextOf(frame, runner);
    CProjectPropertyPropertySheet sheet(QStringLiteral("Project Properties"), parent);
    auto* general = new CPageProjectPropertyGeneral(projectPath, info, context);
    sheet.AddPage(general);
    auto* deletedItems = new CPageProjectPropertyDeletedItems(projectPath, info.deletedItems, context);
    sheet.AddPage(deletedItems);
    sheet.AddPage(new CPageProjectPropertyRight(projectPath, id, context));
    outcome.accepted = sheet.exec() == QDialog::Accepted;
    // Read whatever button closed the sheet, because a recover is carried out while the sheet is
    // still open.
    outcome.recovered = deletedItems->Recovered();
    if (outcome.accepted && applyCloak && general->CloakChanged()) {
        if (general->Cloaked())
            CSessionCacheHelpers::CloakProject(projectPath, cache);
        else
            CSessionCacheHelpers::UncloakProject(projectPath, cache);
        // Runs after the cloak change, so the tree selects the project in its new state.
        context.selectProjectInTree(projectPath);
    }
    return outcome;
}

void CPropertiesCommand::Install()
{
    m_frame.SetCommandHandler(CommandId::Properties, [this] { OnProperties(); });
}

void CPropertiesCommand::OnProperties()
{
    CProgressRunner& runner = m_frame.GetProgressRunner();
    if (runner.IsBusy())
        return;
    const QString project = m_frame.GetSession().GetDirectoryCache().GetCurrentProject();
    // Target 1 is the file list. With nothing selected there, or no list at all, the command ends
    // without falling back to the project.
    if (m_frame.GetCommandTarget() == 1) {
        IFileListPane* list = m_frame.GetListFormView();
        const QStringList names = list != nullptr ? list->SelectedNames() : QStringList();
        if (!names.isEmpty())
            ShowFileProperties(m_frame, runner, FilePathInProject(project, names.first()), &m_frame);
        return;
    }
    ShowProjectProperties(m_frame, runner, project, &m_frame);
}
