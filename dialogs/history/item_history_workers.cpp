#include "dialogs/history/item_history_workers.h"

#include "commands/item_command_router.h"
#include "commands/item_workers.h"
#include "dialogs/history/history_commands.h"
#include "dialogs/history/version_getter.h"

CItemHistoryWorkers::CItemHistoryWorkers(CItemWorkers& workers, IItemViews& views, OutputLine writeOutput)
    : m_workers(workers)
    , m_views(views)
    , m_writeOutput(std::move(writeOutput))
{ }

bool CItemHistoryWorkers::NotAvailable(const QString& what)
{
    WriteErrorLine(QStringLiteral("%1 is not available in this version of the program.").arg(what));
    return false;
}

bool CItemHistoryWorkers::ViewOrEditFile(int view, int, int, const QString&, const QString&, uint64_t,
    uint64_t, const DigestBytes&, uint64_t, uint64_t, QWidget*)
{
    return NotAvailable(view != 0 ? QStringLiteral("View File") : QStringLiteral("Edit File"));
}

bool CItemHistoryWorkers::GetFileAtVersion(const QString& projectPath, const QString& fileName,
    uint64_t version, uint64_t itemId, const DigestBytes&, uint64_t, uint64_t, QWidget* parent, int)
{
    // The item workers decide about the Get dialog by the show-dialog rule.
    return m_workers.GetItemsAtVersions(
        {CVersionGetter::ServerPathOf(projectPath, fileName)}, {itemId}, {version}, false, parent);
}

bool CItemHistoryWorkers::GetProjectAtVersion(
    const QString& projectPath, uint64_t projectId, uint64_t version, int flag, QWidget* parent)
{
    return m_workers.GetProjectAtVersion(projectPath, projectId, version, flag != 0, parent);
}

bool CItemHistoryWorkers::GetProjectAtLabel(
    const QString& projectPath, uint64_t itemId, uint64_t labelId, uint64_t rootId, int flag, QWidget* parent)
{
    return m_workers.GetProjectAtLabel(projectPath, itemId, labelId, rootId, flag != 0, parent);
}

bool CItemHistoryWorkers::ViewProjectAtVersion(
    const QString& projectPath, uint64_t projectId, uint64_t version, QWidget* parent)
{
    if (m_history == nullptr)
        return NotAvailable(QStringLiteral("View Project"));
    return m_history->ViewProjectAtVersion(projectPath, projectId, version, parent);
}

bool CItemHistoryWorkers::CheckCompareTool()
{
    return NotAvailable(QStringLiteral("Show Differences"));
}

void CItemHistoryWorkers::CompareVersions(int, const QString&, uint64_t, uint64_t, QWidget*)
{
    NotAvailable(QStringLiteral("Show Differences"));
}

void CItemHistoryWorkers::CompareWithLabel(const QString&, uint64_t, const QString&, QWidget*)
{
    NotAvailable(QStringLiteral("Show Differences"));
}

void CItemHistoryWorkers::CompareServerFiles(
    const QString&, uint64_t, uint64_t, const QString&, uint64_t, uint64_t, int, QWidget*)
{
    NotAvailable(QStringLiteral("Show Differences"));
}

void CItemHistoryWorkers::ShowProjectDifference(
    const CCompareSide&, const QString&, const CCompareSide&, const QString&, QWidget*)
{
    NotAvailable(QStringLiteral("Project Difference"));
}

void CItemHistoryWorkers::ShowBranchDialogForFileVersion(
    const QString&, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, QWidget*)
{
    NotAvailable(QStringLiteral("Branch"));
}

void CItemHistoryWorkers::ShowBranchDialogForProjectVersion(const QString&, uint64_t, uint64_t, QWidget*)
{
    NotAvailable(QStringLiteral("Branch"));
}

void CItemHistoryWorkers::ShowBranchDialogForLabel(const QString&, uint64_t, uint64_t, QWidget*)
{
    NotAvailable(QStringLiteral("Branch"));
}

bool CItemHistoryWorkers::ShowLabelDialogForVersion(
    const QString&, uint64_t, uint64_t, int, uint64_t, QWidget*)
{
    return NotAvailable(QStringLiteral("Label"));
}

void CItemHistoryWorkers::AnnotateFile(
    const QString& path, uint64_t itemId, uint64_t version, QWidget* parent)
{
    if (m_history == nullptr) {
        NotAvailable(QStringLiteral("Annotate"));
        return;
    }
    m_history->AnnotateFile(path, itemId, version, parent);
}

bool CItemHistoryWorkers::AskRollbackComment(const QString&, uint64_t, QWidget*, QString&)
{
    return NotAvailable(QStringLiteral("Rollback"));
}

void CItemHistoryWorkers::SelectProjectInTree(const QString& path)
{
    m_views.SelectProjectInTree(path);
}

void CItemHistoryWorkers::RefreshFileList()
{
    m_views.RefreshFileList();
}

void CItemHistoryWorkers::WriteErrorLine(const QString& text)
{
    if (m_writeOutput)
        m_writeOutput(text, 0);
}
