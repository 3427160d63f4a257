// Bringing a project's part of the directory cache up to date from the server, the web projects that
// travel with the cached project records, and the sub-items query of the file-list export.
#include "operations/operation_client.h"
#include "operations/operation_result_codes.h"

int COperationClient::GetWebProjects(int& cancelled, QString& message)
{
    CWebProjectEntryArray entries;
    const int result = CClientSession::GetWebProjects(entries, cancelled, message);
    if (result != 0 || cancelled != 0) {
        OutputStatusLine(QStringLiteral("Getting web projects..."), 1);
        OutputStatusLine(message, 0);
        return result;
    }
    m_webProjects.RemoveAllObjects();
    for (const CWebProjectEntry& entry : entries)
        AddWebProject(entry);

    CDirectoryCache& cache = GetDirectoryCache();
    QString lastProject;
    for (const CWebProjectEntry& entry : entries) {
        if (entry.projectPath.compare(lastProject, Qt::CaseInsensitive) == 0)
            continue;
        lastProject = entry.projectPath;
        if (!cache.ProjectExists(entry.projectPath))
            continue;
        CCachedProjectInfo record = cache.GetProjectInfo(entry.projectPath);
        m_webProjects.LookupArray(entry.projectPath, record.webProjects);
        record.webProjectFlag = record.webProjects.empty() ? 0 : 1;
        cache.SetProjectInfo(entry.projectPath, record);
    }
    return 0;
}

int COperationClient::CheckAndGetWebProjects(int& cancelled, QString& message)
{
    CheckConnection();
    ClearCancel();
    return GetWebProjects(cancelled, message);
}

int COperationClient::CheckAndRefreshProject(const QString& projectPath, uint64_t projectId, int idKnown,
    int optionFlag, int& cancelled, QString& message)
{
    return CheckAndRefreshProjectForSearch(
        projectPath, projectId, idKnown, optionFlag, 0, cancelled, message);
}

int COperationClient::CheckAndRefreshProjectForSearch(const QString& projectPath, uint64_t projectId,
    int idKnown, int optionFlag, int searchFlag, int& cancelled, QString& message)
{
    CheckConnection();
    ClearCancel();
    // The web projects only decorate the project records; the refresh goes on without them.
    GetWebProjects(cancelled, message);
    // The option flag and the search flag both ask for the whole tree below the project.
    const int recursive = optionFlag != 0 || searchFlag != 0 ? 1 : 0;
    cancelled = 0;
    const int result = RefreshProject(projectPath, projectId, idKnown, recursive, cancelled, message);
    if (result != 0 || cancelled != 0) {
        // Read again next time rather than shown half read.
        CDirectoryCache& cache = GetDirectoryCache();
        cache.RemoveAllFiles(projectPath);
        RemoveSubProjectsFromCache(projectPath, cache);
        cache.ClearItemsRead(projectPath);
        NoteProjectListingChanged(projectPath);
    }
    return result;
}

int COperationClient::GetSubItems(const QString& projectPath, uint64_t projectId, int idKnown,
    int projectFlag, int option1, int option2, CServerItemInfoArray& items, int& exists, int& deleted,
    int& cancelled, QString& message)
{
    BeginOperation(QStringLiteral("Getting sub items ...: "));
    uint64_t id = projectId;
    if (idKnown == 0) {
        if (const int looked = GetProjectId(projectPath, id, message); looked != 0) {
            OutputStatusLine(message, 0);
            return looked;
        }
    }
    const int result = CClientSession::GetSubItems(projectPath, id, projectFlag != 0, option1 != 0,
        option2 != 0, items, exists, deleted, cancelled, message);
    OutputStatusLine(message, result == 0 && cancelled == 0 ? 1 : 0);
    if (result == 0)
        RefreshPendingCheckinsAndReport(false);
    return result;
}

void COperationClient::CopyCachedProjectTree(
    const QString& sourcePath, const QString& targetPath, const QString& name, int recursive)
{
    CDirectoryCache& cache = GetDirectoryCache();
    if (!cache.ProjectExists(sourcePath))
        return;
    if (cache.FindSubProject(targetPath, name) == nullptr && !cache.AddProject(targetPath, name))
        return;
    const QString copyPath = CDirectoryCache::JoinPath(targetPath, name);
    CCachedProjectInfo record = cache.GetProjectInfo(sourcePath);
    record.name = name; // another name would move the new node
    record.itemsRead = 0; // its files are read when it is shown
    m_webProjects.LookupArray(copyPath, record.webProjects);
    record.webProjectFlag = record.webProjects.empty() ? 0 : 1;
    cache.SetProjectInfo(copyPath, record);
    if (recursive == 0)
        return;
    CCachedProjectInfoArray subProjects;
    cache.GetSubProjectList(sourcePath, &subProjects);
    for (const CCachedProjectInfo& sub : subProjects)
        CopyCachedProjectTree(CDirectoryCache::JoinPath(sourcePath, sub.name), copyPath, sub.name, 1);
}
