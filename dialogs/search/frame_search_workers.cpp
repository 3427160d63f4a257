/*
 * Adapts the calls of the Search Result windows to the workers of the main window. Each method
 * forwards to one of the services given at construction, turning int flags into bool on the way in
 * and bool results into 1 or 0 on the way out. The object keeps no state besides those services.
 * The items, views, differences and viewer pointers and the compareServerVersions function are
 * used without a test, so they must be set before the first call; the other functions may be left
 * empty.
 */
#include "dialogs/search/frame_search_workers.h"

#include "commands/item_command_router.h"
#include "commands/item_workers.h"
#include "commands/show_differences_workers.h"
#include "commands/view_file_worker.h"

// Takes the service record over by value; the objects its pointers name stay owned by others.
CFrameSearchWorkers::CFrameSearchWorkers(CFrameSearchServices services)
    : m_services(std::move(services))
{ }

int CFrameSearchWorkers::GetLatestVersionOfFiles(
    const QString& projectPath, const QStringList& names, int fixedFolder, QWidget* parent)
{
    // Any nonzero fixedFolder counts as true, so 1 and 2 act alike here.
    return m_services.items->GetLatestVersionOfFiles(projectPath, names, fixedFolder != 0, parent) ? 1 : 0;
}

int CFrameSearchWorkers::GetLatestVersionOfItems(const QStringList& paths, int fixedFolder, QWidget* parent)
{
    return m_services.items->GetLatestVersionOfItems(paths, fixedFolder != 0, parent) ? 1 : 0;
}

int CFrameSearchWorkers::CheckOutFiles(const QString& projectPath, const QStringList& names,
    COperationResultArray& results, int targetFolderDisabled, QWidget* parent)
{
    // The constant false fills a choice of the item worker that this interface does not offer its
    // callers; CheckOutItems passes the same value.
    return m_services.items->CheckOutFiles(
               projectPath, names, results, false, targetFolderDisabled != 0, parent)
        ? 1
        : 0;
}

int CFrameSearchWorkers::CheckOutItems(
    const QStringList& paths, COperationResultArray& results, int targetFolderDisabled, QWidget* parent)
{
    return m_services.items->CheckOutItems(paths, results, false, targetFolderDisabled != 0, parent) ? 1 : 0;
}

int CFrameSearchWorkers::CheckInFiles(
    const QString& projectPath, const QStringList& names, int fixedFolder, QWidget* parent)
{
    return m_services.items->CheckInFiles(projectPath, names, fixedFolder != 0, parent) ? 1 : 0;
}

int CFrameSearchWorkers::CheckInItems(const QStringList& paths, int fixedFolder, QWidget* parent)
{
    return m_services.items->CheckInItems(paths, fixedFolder != 0, parent) ? 1 : 0;
}

int CFrameSearchWorkers::UndoCheckOutOfFiles(
    const QString& projectPath, const QStringList& names, QWidget* parent)
{
    return m_services.items->UndoCheckOutOfFiles(projectPath, names, parent) ? 1 : 0;
}

int CFrameSearchWorkers::UndoCheckOutOfItems(const QStringList& paths, QWidget* parent)
{
    return m_services.items->UndoCheckOutOfItems(paths, parent) ? 1 : 0;
}

int CFrameSearchWorkers::ViewFile(const QString& projectPath, const QString& fileName, uint64_t itemId,
    const DigestBytes& digest, uint64_t firstTime, uint64_t secondTime, QWidget* parent)
{
    // Version 0: the latest version.
    return m_services.viewer->ViewOrEditFile(
               true, false, false, projectPath, fileName, itemId, 0, digest, firstTime, secondTime, parent)
        ? 1
        : 0;
}

int CFrameSearchWorkers::ShowHistory(const QString& path, uint64_t itemId, int isFile, QWidget* parent)
{
    // The test comes first because calling an empty std::function throws; without a handler the
    // answer is 0, the same as when no explorer opened.
    return m_services.showHistory && m_services.showHistory(path, itemId, isFile, parent) ? 1 : 0;
}

int CFrameSearchWorkers::DeployFiles(const QStringList& paths, QWidget* parent)
{
    // The handler returns nothing, so 1 means the files were handed over, not that the deploy
    // succeeded.
    if (m_services.deployFiles) {
        m_services.deployFiles(paths, parent);
        return 1;
    }
    // The output function is optional too; without it the 0 is the one sign that nothing was
    // deployed.
    if (m_services.writeOutput)
        m_services.writeOutput(
            QStringLiteral("Web Deploy is not available in this version of the program."), 0);
    return 0;
}

int CFrameSearchWorkers::CompareVersionWithLatest(int isFile, const QString& path, QWidget* parent)
{
    m_services.differences->CompareVersionWithLatest(isFile != 0, path, parent);
    // The comparison reports no result, so callers get 1 in every case.
    return 1;
}

int CFrameSearchWorkers::CompareServerVersions(const QString& firstPath, uint64_t firstId,
    uint64_t firstVersion, const QString& secondPath, uint64_t secondId, uint64_t secondVersion,
    int bothIdsKnown, const QString& compareTool, int& settled, int& identical, int& getFailed,
    QString& message)
{
    // The runner's cancelled flag goes back to the caller as getFailed. A caller must look at it
    // as well as at the result, since a result of 0 alone does not rule out a cancel.
    int cancelled = 0;
    const int result = m_services.compareServerVersions(firstPath, firstId, firstVersion, secondPath,
        secondId, secondVersion, bothIdsKnown, compareTool, settled, identical, cancelled, message);
    getFailed = cancelled;
    return result;
}

QString CFrameSearchWorkers::DefaultCompareTool()
{
    // An empty string tells the caller that no default tool is known.
    return m_services.defaultCompareTool ? m_services.defaultCompareTool() : QString();
}

void CFrameSearchWorkers::SelectProjectInTree(const QString& path)
{
    m_services.views->SelectProjectInTree(path);
}

void CFrameSearchWorkers::RefreshFileList()
{
    m_services.views->RefreshFileList();
}
