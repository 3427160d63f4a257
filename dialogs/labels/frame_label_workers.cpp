/*
 * Passes the requests of the label windows on to the main window's workers, which arrive together
 * in one CFrameLabelServices value. Most of the work is matching argument orders and turning
 * outcomes into 1 or 0. Comparison and branch calls return 1 once the request was handed over,
 * while views, gets and the tool check report what the worker answered. Caption texts for a
 * project comparison are stored by one call and used by a later one, so that pair has an order.
 */
#include "dialogs/labels/frame_label_workers.h"

#include "commands/branch_version_workers.h"
#include "commands/item_command_router.h"
#include "commands/item_workers.h"
#include "commands/show_differences_workers.h"
#include "commands/view_file_worker.h"
#include "compare/compare_side.h"

namespace {

// Builds one side of a project comparison. The root id goes into labelProjectId beside the label
// id, and the kind marks the side as a label on the server.
CCompareSide LabelSide(const QString& path, uint64_t labelId, uint64_t rootId)
{
    CCompareSide side;
    side.path = path;
    side.kind = CompareSideServerLabel;
    side.labelId = labelId;
    side.labelProjectId = rootId;
    return side;
}

} // namespace

CFrameLabelWorkers::CFrameLabelWorkers(CFrameLabelServices services)
    : m_services(std::move(services))
{ }

int CFrameLabelWorkers::NotAvailable(const QString& what)
{
    // Calling an empty std::function throws, so the line is written only when an output was
    // supplied; the result is 0 either way.
    if (m_services.writeOutput)
        m_services.writeOutput(
            QStringLiteral("%1 is not available in this version of the program.").arg(what), 0);
    return 0;
}

int CFrameLabelWorkers::ViewFileAtVersion(const QString& projectPath, const QString& fileName,
    uint64_t itemId, uint64_t version, const DigestBytes& digest, uint64_t firstTime, uint64_t secondTime,
    QWidget* parent)
{
    // A labelled version is viewed only: it cannot be edited.
    return m_services.viewer->ViewOrEditFile(true, false, true, projectPath, fileName, itemId, version,
               digest, firstTime, secondTime, parent)
        ? 1
        : 0;
}

// The version comes before the item id here, the reverse of ViewFileAtVersion. Both are uint64_t,
// so swapped arguments would still compile and would ask for the wrong item.
int CFrameLabelWorkers::GetFileAtVersion(const QString& projectPath, const QString& fileName,
    uint64_t version, uint64_t itemId, const DigestBytes& digest, uint64_t firstTime, uint64_t secondTime,
    QWidget* parent)
{
    return m_services.items->GetFileAtVersion(
               projectPath, fileName, version, itemId, digest, firstTime, secondTime, false, parent)
        ? 1
        : 0;
}

int CFrameLabelWorkers::GetProjectAtLabel(
    const QString& projectPath, uint64_t itemId, uint64_t labelId, uint64_t rootId, QWidget* parent)
{
    // The item workers take the label's two values in the order the project-by-label get takes them:
    // the root id first, then the label id.
    return m_services.items->GetProjectAtLabel(projectPath, itemId, rootId, labelId, false, parent) ? 1 : 0;
}

int CFrameLabelWorkers::BranchFileVersion(const QString& path, uint64_t itemId, uint64_t version,
    uint64_t size, uint64_t firstTime, uint64_t secondTime, QWidget* parent)
{
    // The branch workers can be set after construction through SetBranchWorkers, so the pointer is
    // tested at each call and not once in the constructor.
    if (m_services.branches == nullptr)
        return NotAvailable(QStringLiteral("Branch"));
    // The label windows count the dialog's opening as done, whatever it ended with.
    m_services.branches->BranchFileVersion(path, itemId, version, size, firstTime, secondTime, parent);
    return 1;
}

int CFrameLabelWorkers::BranchFromLabel(
    const QString& projectPath, uint64_t labelId, uint64_t rootId, QWidget* parent)
{
    if (m_services.branches == nullptr)
        return NotAvailable(QStringLiteral("Branch"));
    m_services.branches->BranchFromLabel(projectPath, labelId, rootId, parent);
    return 1;
}

int CFrameLabelWorkers::CompareVersions(
    const QString& path, uint64_t itemId, uint64_t version, QWidget* parent)
{
    m_services.differences->CompareVersions(true, path, itemId, version, parent);
    return 1;
}

int CFrameLabelWorkers::CompareWithLabel(
    const QString& path, uint64_t itemId, const QString& labelName, QWidget* parent)
{
    m_services.differences->CompareWithLabel(path, itemId, labelName, parent);
    return 1;
}

// Lets a caller find out about the compare tool before it starts a comparison; CompareServerFiles
// does not repeat the check.
int CFrameLabelWorkers::CheckCompareTool()
{
    return m_services.differences->CheckCompareToolExists() ? 1 : 0;
}

int CFrameLabelWorkers::CompareServerFiles(const QString& firstPath, uint64_t firstId, uint64_t firstVersion,
    const QString& secondPath, uint64_t secondId, uint64_t secondVersion, QWidget* parent)
{
    m_services.differences->CompareServerFiles(
        firstPath, firstId, firstVersion, secondPath, secondId, secondVersion, true, parent);
    return 1;
}

// Keeps the two captions for ShowProjectDifference, so this has to be called first. They stay
// until the next call replaces them; CompareWithLabel does not read them, as it gets its label
// name as an argument.
void CFrameLabelWorkers::SetComparisonLabels(const QString& first, const QString& second)
{
    m_firstLabel = first;
    m_secondLabel = second;
}

int CFrameLabelWorkers::ShowProjectDifference(uint64_t firstLabelId, uint64_t firstRootId,
    const QString& firstPath, uint64_t secondLabelId, uint64_t secondRootId, const QString& secondPath,
    QWidget* parent)
{
    if (!m_services.projectDifference)
        return NotAvailable(QStringLiteral("Project Difference"));
    m_services.projectDifference(LabelSide(firstPath, firstLabelId, firstRootId), m_firstLabel,
        LabelSide(secondPath, secondLabelId, secondRootId), m_secondLabel, parent);
    return 1;
}

// The item views are used without a null test, here and in RefreshFileList, so they must be set in
// the services before either is called.
void CFrameLabelWorkers::SelectProjectInTree(const QString& path)
{
    m_services.views->SelectProjectInTree(path);
}

void CFrameLabelWorkers::RefreshFileList()
{
    m_services.views->RefreshFileList();
}
