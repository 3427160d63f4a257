/*
 * Runs the history commands from start to finish: options or server data are read first, a failed
 * read ends the command, and a window is then shown on the result. The constructor fills m_context
 * once, and explorers and the project view both receive it, so they share one m_requests.
 * ShowHistory also carries state from one call to the next, in m_remembered and in the
 * process-wide label choice.
 */
#include "dialogs/history/history_commands.h"

#include "dialogs/annotate/annotate_file.h"
#include "dialogs/history/history_explorer.h"
#include "dialogs/history/history_options_sheet.h"
#include "dialogs/history/view_project_dialog.h"
#include "dialogs/login/login_log_dialog.h"
#include "foundation/global_functions.h"
#include "foundation/message_service.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/output_pane.h"
#include "operations/operation_result_codes.h"
#include "operations/progress_runner.h"
#include "workspace/client_options.h"

CHistoryCommands::CHistoryCommands(CMainFrame& frame, CProgressRunner& runner, IHistoryWorkers& workers)
    : m_frame(frame)
    , m_runner(runner)
    , m_requests(runner)
{
    // Explorers copy this context with its pointers, so m_requests and the workers must stay alive
    // as long as an explorer is open.
    m_context.requests = &m_requests;
    m_context.workers = &workers;
    m_context.fileDialogs = frame.Services().fileDialogs;
    frame.AddCloseAllHook([] { CDialogHistory::CloseAll(); });
}

CHistoryCommands::~CHistoryCommands()
{
    // Open explorers still point to m_requests, so they have to go before this object's members
    // are destroyed.
    CDialogHistory::CloseAll();
}

int& CHistoryCommands::IncludeInheritedLabels()
{
    static int include = 1;
    return include;
}

bool CHistoryCommands::ShowHistory(const QString& path, uint64_t itemId, int isFile, QWidget* parent)
{
    CClientOptions options(m_frame.UserHive(), m_frame.Secrets());
    QString status;
    options.Load(status);
    CPropertySheetHistoryOption sheet(
        isFile, path, m_remembered, IncludeInheritedLabels(), options.GetRecursive(), m_requests, parent);
    if (sheet.exec() != QDialog::Accepted)
        return false;
    const CHistorySheetAnswers answers = sheet.Answers();
    // The merge comes before From, which builds the query from the remembered values together with
    // these answers. If the query then fails, no explorer opens but the answers stay remembered
    // for the next sheet.
    m_remembered.Merge(answers);
    IncludeInheritedLabels() = answers.includeInheritedLabels;
    const CHistoryExplorerQuery query = CHistoryExplorerQuery::From(m_remembered, answers, itemId);
    CHistoryEntryArray entries;
    if (!RunHistoryQuery(m_requests, query, entries))
        return false;
    CDialogHistory::Open(std::move(entries), query, m_context, IncludeInheritedLabels() != 0);
    return true;
}

void CHistoryCommands::AnnotateFile(const QString& path, uint64_t itemId, uint64_t version, QWidget* parent)
{
    CAnnotateFile annotate(m_runner, m_frame.GetOutputView());
    annotate.Run(path, itemId, version, parent);
}

bool CHistoryCommands::ViewProjectAtVersion(
    const QString& path, uint64_t projectId, uint64_t version, QWidget* parent)
{
    CServerItemInfoArray items;
    int status = 0;
    QString message;
    // A projectId of 0 is sent with 0 as the flag after it, any other id with 1.
    const int result = m_runner.GetSubItemsAtVersion(
        path, projectId, projectId != 0 ? 1 : 0, version, 0, 1, 1, items, status, message);
    if (!OperationSucceeded(result, status))
        return false;
    CDialogViewProject dialog(
        path, CGlobalFunctions::GetItemName(path), version, std::move(items), m_context, parent);
    dialog.exec();
    return true;
}

void CHistoryCommands::ShowLoginLog(QWidget* parent)
{
    CLoginLogEntryArray logins;
    int status = 0;
    QString message;
    if (!OperationSucceeded(m_runner.GetLoginInfo(logins, status, message), status)) {
        CGlobalFunctions::ShowMessageBox(
            nullptr, QStringLiteral("Failed to get login info."), MessageBoxStyle::IconInformation, 0);
        return;
    }
    CDialogLoginLog dialog(parent);
    dialog.SetLogins(0, std::move(logins));
    dialog.exec();
}
