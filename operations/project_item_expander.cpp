#include "operations/project_item_expander.h"

#include "operations/local_path_routines.h"
#include "operations/operation_client.h"
#include "operations/operation_result_codes.h"
#include "workspace/directory_cache.h"

namespace {

// The place the current user checked the file out to, as the check-out test compares it with the
// file's local path.
QString CheckOutFilePath(const QString& folder, const QString& name)
{
    if (folder.endsWith(u'/') || folder.endsWith(u'\\'))
        return folder + name;
    return folder + u'/' + name;
}

// The item of a cached file without its local path.
COperationItem ItemFromCachedFile(const QString& projectPath, const CCachedFileInfo& file)
{
    COperationItem item;
    item.serverPath = CDirectoryCache::JoinPath(projectPath, file.name);
    item.rowPath = CItemPath(projectPath, file.name);
    item.itemId = file.itemId;
    item.version = file.serverVersion;
    item.size = file.size;
    item.lockStatus = file.type;
    item.checkOutUsers = file.CheckOutUsers();
    item.modificationTime = file.remoteDate;
    item.checkInTime = file.checkInDate;
    item.fileType = file.flag;
    item.digest = file.digest;
    item.checkOutMachine = file.CheckOutMachine();
    item.checkOutProject = file.Text();
    // Only a check out has a place; a file nobody holds needs none (and a project of many files
    // would keep one per file).
    if (!file.CheckOutUsers().isEmpty() || !file.CheckOutFolder().isEmpty())
        item.checkOutFolder = CheckOutFilePath(file.CheckOutFolder(), file.name);
    return item;
}

// folderLink: the symbolic link on the way down to localFolder, or "" when there is none.
void SetLocalPath(
    COperationItem& item, const QString& localFolder, const QString& folderLink, const QString& name)
{
    if (!JoinServerNameToLocalFolder(localFolder, name, item.localPath)) {
        item.result = OperationResult::BadLocalName;
        item.message = OperationText::UnusableServerName();
    } else if (!folderLink.isEmpty()) {
        item.result = OperationResult::BadLocalName;
        item.message = OperationText::FolderIsSymbolicLink(folderLink, item.localPath);
    }
}

} // namespace

CProjectItemExpander::CProjectItemExpander(COperationClient& client, CDirectoryCache& cache,
    const QString& projectPath, const QString& localFolder, const Options& options,
    const QString& workingFolder)
    : m_client(client)
    , m_cache(cache)
    , m_options(options)
    , m_exists(cache.ProjectExists(projectPath))
{
    if (m_exists)
        m_pending.push_back(
            {projectPath, QString(), localFolder, workingFolder.isEmpty() ? localFolder : workingFolder, 0});
}

bool CProjectItemExpander::Expand(COperationItemArray& items, size_t minimum)
{
    if (m_pending.empty())
        return false;
    while (!m_pending.empty() && items.size() < minimum) {
        const Pending next = std::move(m_pending.back());
        m_pending.pop_back();
        if (next.name.isEmpty()) {
            ExpandProject(next.path, next.folder, next.root, items);
            continue;
        }
        const QString folder = FolderOfSubProject(next);
        if (!folder.isEmpty())
            // In the tree the sub-project stays under this working folder; else its own is the root.
            ExpandProject(next.path, folder, m_options.buildTree != 0 ? next.root : folder, items);
    }
    return true;
}

QString CProjectItemExpander::FolderOfSubProject(const Pending& sub)
{
    if (m_options.includeCloaked == 0 && sub.cloaked != 0) {
        m_client.OutputStatusLine(QStringLiteral("Project ") + sub.path + QStringLiteral(" is cloaked"), 0);
        return QString();
    }
    QString folder;
    if (m_options.buildTree != 0)
        JoinServerNameToLocalFolder(sub.folder, sub.name, folder);
    else
        folder = m_cache.GetWorkingFolder(sub.path);
    // Never a path made from an empty folder: such files would land in "/" or the current folder.
    if (folder.isEmpty())
        m_client.OutputStatusLine(
            QStringLiteral("Project ") + sub.path + QStringLiteral(" has no working folder and is skipped"),
            0);
    return folder;
}

void CProjectItemExpander::ExpandProject(
    const QString& path, const QString& folder, const QString& root, COperationItemArray& items)
{
    // A link below the working folder may lead anywhere: nothing is made or written through it.
    const QString folderLink = FindSymbolicLinkBelow(root, folder);
    if (m_options.createFolders != 0 && folderLink.isEmpty())
        COperationClient::EnsureLocalFolder(folder, m_made);
    m_cache.VisitFiles(path, [&](const CCachedFileInfo& file) {
        items.push_back(ItemFromCachedFile(path, file));
        SetLocalPath(items.back(), folder, folderLink, file.name);
    });
    if (m_options.recursive == 0)
        return;
    CCachedProjectInfoArray subProjects;
    m_cache.GetSubProjectList(path, &subProjects);
    // Taken from the back: the first sub-project goes on last.
    for (auto sub = subProjects.rbegin(); sub != subProjects.rend(); ++sub)
        m_pending.push_back(
            {CDirectoryCache::JoinPath(path, sub->name), sub->name, folder, root, sub->cloaked});
}
