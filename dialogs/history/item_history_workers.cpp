/*
 * Carries out what the history windows ask for by passing each request to the part of the program
 * that can do it, turning the interface's int flags into bools on the way. Gets, labelling,
 * rollback and the tree and file-list calls work as soon as the object is built. The others depend
 * on targets set later through the setters, so each of those methods tests its target before using
 * it. A missing target leads through NotAvailable to WriteErrorLine, the one place that calls
 * m_writeOutput.
 */
#include "dialogs/history/item_history_workers.h"

#include "commands/branch_version_workers.h"
#include "commands/item_command_router.h"
#include "commands/item_workers.h"
#include "commands/show_differences_workers.h"
#include "commands/view_file_worker.h"
#include "compare/compare_side.h"
#include "dialogs/history/history_commands.h"
#include "dialogs/labels/label_dialog.h"
#include "dialogs/structure/rollback_dialog.h"

// The history commands are built over this object, so they cannot be an argument here and come
// later through SetHistoryCommands. writeOutput may be empty; WriteErrorLine then drops its text.
CItemHistoryWorkers::CItemHistoryWorkers(CItemWorkers& workers, IItemViews& views, OutputLine writeOutput)
    : m_workers(workers)
    , m_views(views)
    , m_writeOutput(std::move(writeOutput))
{ }

// Returns false in every case so that a bool worker can report and fail in one return statement.
// The void workers ignore the result and must return by themselves, or they would go on to call
// through the null pointer.
bool CItemHistoryWorkers::NotAvailable(const QString& what)
{
    WriteErrorLine(QStringLiteral("%1 is not available in this version of the program.").arg(what));
    return false;
}

bool CItemHistoryWorkers::ViewOrEditFile(int view, int forceDialog, int atVersion, const QString& projectPath,
    const QString& fileName, uint64_t itemId, uint64_t version, const DigestBytes& digest, uint64_t firstTime,
    uint64_t secondTime, QWidget* parent)
{
    // One worker does both viewing and editing, so a single test covers both, and view only picks
    // the name shown in the error line.
    if (m_windows.viewer == nullptr)
        return NotAvailable(view != 0 ? QStringLiteral("View File") : QStringLiteral("Edit File"));
    // A given version is viewed only: it cannot be edited.
    return m_windows.viewer->ViewOrEditFile(view != 0, forceDialog != 0, atVersion != 0, projectPath,
        fileName, itemId, version, digest, firstTime, secondTime, parent);
}

bool CItemHistoryWorkers::GetFileAtVersion(const QString& projectPath, const QString& fileName,
    uint64_t version, uint64_t itemId, const DigestBytes& digest, uint64_t firstTime, uint64_t secondTime,
    QWidget* parent, int suppressDialog)
{
    // The order changes here: suppressDialog follows parent in the history interface but comes
    // before it in the item workers.
    return m_workers.GetFileAtVersion(
        projectPath, fileName, version, itemId, digest, firstTime, secondTime, suppressDialog != 0, parent);
}

bool CItemHistoryWorkers::GetProjectAtVersion(
    const QString& projectPath, uint64_t projectId, uint64_t version, int flag, QWidget* parent)
{
    return m_workers.GetProjectAtVersion(projectPath, projectId, version, flag != 0, parent);
}

bool CItemHistoryWorkers::GetProjectAtLabel(
    const QString& projectPath, uint64_t itemId, uint64_t labelId, uint64_t rootId, int flag, QWidget* parent)
{
    // The item workers take the root id first, then the label id, as the project-by-label get does.
    return m_workers.GetProjectAtLabel(projectPath, itemId, rootId, labelId, flag != 0, parent);
}

bool CItemHistoryWorkers::ViewProjectAtVersion(
    const QString& projectPath, uint64_t projectId, uint64_t version, QWidget* parent)
{
    // Until SetHistoryCommands has been called, a request to view a project ends here with a line
    // in the output.
    if (m_history == nullptr)
        return NotAvailable(QStringLiteral("View Project"));
    return m_history->ViewProjectAtVersion(projectPath, projectId, version, parent);
}

// False covers two cases, no Show Differences workers and a failed check of the compare tool; only
// the first writes an error line here.
bool CItemHistoryWorkers::CheckCompareTool()
{
    if (m_windows.differences == nullptr)
        return NotAvailable(QStringLiteral("Show Differences"));
    return m_windows.differences->CheckCompareToolExists();
}

void CItemHistoryWorkers::CompareVersions(
    int isFile, const QString& path, uint64_t itemId, uint64_t version, QWidget* parent)
{
    if (m_windows.differences == nullptr) {
        NotAvailable(QStringLiteral("Show Differences"));
        return;
    }
    m_windows.differences->CompareVersions(isFile != 0, path, itemId, version, parent);
}

void CItemHistoryWorkers::CompareWithLabel(
    const QString& path, uint64_t itemId, const QString& labelName, QWidget* parent)
{
    if (m_windows.differences == nullptr) {
        NotAvailable(QStringLiteral("Show Differences"));
        return;
    }
    m_windows.differences->CompareWithLabel(path, itemId, labelName, parent);
}

// Each side has its own path, id and version, so the two may be different items or two versions of
// one item.
void CItemHistoryWorkers::CompareServerFiles(const QString& firstPath, uint64_t firstId,
    uint64_t firstVersion, const QString& secondPath, uint64_t secondId, uint64_t secondVersion, int isFile,
    QWidget* parent)
{
    if (m_windows.differences == nullptr) {
        NotAvailable(QStringLiteral("Show Differences"));
        return;
    }
    m_windows.differences->CompareServerFiles(
        firstPath, firstId, firstVersion, secondPath, secondId, secondVersion, isFile != 0, parent);
}

void CItemHistoryWorkers::ShowProjectDifference(const CCompareSide& first, const QString& firstLabel,
    const CCompareSide& second, const QString& secondLabel, QWidget* parent)
{
    // projectDifference is a std::function, and calling an empty one throws
    // std::bad_function_call. It is tested on its own because a set differences pointer says
    // nothing about it.
    if (!m_windows.projectDifference) {
        NotAvailable(QStringLiteral("Project Difference"));
        return;
    }
    m_windows.projectDifference(first, firstLabel, second, secondLabel, parent);
}

void CItemHistoryWorkers::ShowBranchDialogForFileVersion(const QString& path, uint64_t itemId,
    uint64_t version, uint64_t size, uint64_t firstTime, uint64_t secondTime, QWidget* parent)
{
    // m_branches has its own setter, so branching can be ready while the comparison windows are
    // not, and the other way round.
    if (m_branches == nullptr) {
        NotAvailable(QStringLiteral("Branch"));
        return;
    }
    m_branches->BranchFileVersion(path, itemId, version, size, firstTime, secondTime, parent);
}

void CItemHistoryWorkers::ShowBranchDialogForProjectVersion(
    const QString& path, uint64_t projectId, uint64_t version, QWidget* parent)
{
    if (m_branches == nullptr) {
        NotAvailable(QStringLiteral("Branch"));
        return;
    }
    m_branches->BranchProjectVersion(path, projectId, version, parent);
}

void CItemHistoryWorkers::ShowBranchDialogForLabel(
    const QString& path, uint64_t labelId, uint64_t rootId, QWidget* parent)
{
    if (m_branches == nullptr) {
        NotAvailable(QStringLiteral("Branch"));
        return;
    }
    m_branches->BranchFromLabel(path, labelId, rootId, parent);
}

// Passes the version as a list with a single target. A result of 0 from LabelItems becomes false
// and any other number true.
bool CItemHistoryWorkers::ShowLabelDialogForVersion(const QString& name, uint64_t itemId, uint64_t version,
    int actionCode, uint64_t versionKey, QWidget* parent)
{
    return LabelItems({LabelTargetForVersion(name, itemId, version, actionCode, versionKey)}, parent) != 0;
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

// The answer comes from the last call of rollback, not from the dialog's result code: closing the
// window without a try gives false, and a failed try followed by a successful one gives true.
// exec() blocks until the window closes, so the lambda can hold references to rolledBack and
// rollback, which both outlive the dialog.
bool CItemHistoryWorkers::ShowRollbackDialog(const QString& path, uint64_t version, QWidget* parent,
    const std::function<bool(const QString& comment)>& rollback)
{
    bool rolledBack = false;
    CDialogRollback dialog(
        path, version,
        [&](const QString& comment) {
            rolledBack = rollback(comment);
            return rolledBack;
        },
        parent);
    dialog.exec();
    return rolledBack;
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
    // With no output function set the text is dropped, since calling an empty one would throw.
    // Every line written from here has kind 0.
    if (m_writeOutput)
        m_writeOutput(text, 0);
}
