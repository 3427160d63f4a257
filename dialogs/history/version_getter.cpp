/*
 * Checks the names and lists it is given, turns server names into local paths, makes the target
 * folder and hands the get to the progress runner. Both gets keep that order, so a refused name
 * stops the work before a folder is made or the runner is called. Refused names and folders that
 * can't be made are written to the output window if there is one.
 */
#include "dialogs/history/version_getter.h"

#include "foundation/global_functions.h"
#include "operations/command_status_view.h"
#include "operations/local_path_routines.h"
#include "operations/operation_result_codes.h"
#include "operations/progress_runner.h"

#include <QFileInfo>

// "$/A" and "b.txt" give "$/A/b.txt", while "$/" and "b.txt" give "$/b.txt".
QString CVersionGetter::ServerPathOf(const QString& projectPath, const QString& fileName)
{
    return projectPath.endsWith(u'/') ? projectPath + fileName : projectPath + u'/' + fileName;
}

void CVersionGetter::WriteError(const QString& text)
{
    if (m_output != nullptr)
        m_output->WriteOutput(text, 0);
}

bool CVersionGetter::MakeFolder(const QString& folder)
{
    // A result other than zero counts as success here.
    if (CGlobalFunctions::CreateDirectoryChain(folder) != 0)
        return true;
    WriteError(QStringLiteral("Error creating local folder ") + folder);
    return false;
}

bool CVersionGetter::GetFileAtVersion(const QString& projectPath, const QString& fileName, uint64_t version,
    uint64_t itemId, const DigestBytes& digest, uint64_t firstTime, uint64_t secondTime,
    const QString& localFolder, const CGetOptions& options)
{
    if (localFolder.isEmpty())
        return false;
    QString localPath;
    if (!JoinServerNameToLocalFolder(localFolder, fileName, localPath)) {
        WriteError(QStringLiteral("Invalid file name: ") + fileName);
        return false;
    }
    if (!MakeFolder(localFolder))
        return false;
    int status = 0;
    QString message;
    // The argument after the item id is 1 when the id is known, that is, not zero.
    const int result = m_runner.GetFile(ServerPathOf(projectPath, fileName), itemId, itemId != 0 ? 1 : 0,
        localPath, digest, firstTime, secondTime, version, options, status, message);
    // The runner's result and the status it fills in are judged together.
    return OperationSucceeded(result, status);
}

bool CVersionGetter::GetFilesAtVersions(const QStringList& serverPaths, const QStringList& relativeNames,
    const std::vector<uint64_t>& itemIds, const std::vector<uint64_t>& versions, const QString& target,
    const CGetOptions& options, COperationResultArray& results)
{
    const auto count = static_cast<size_t>(serverPaths.size());
    // The lists are parallel: entry i of each one describes the same file. An empty request or a
    // list of another length is refused before anything is read by index.
    if (count == 0 || target.isEmpty() || static_cast<size_t>(relativeNames.size()) != count
        || itemIds.size() != count || versions.size() != count)
        return false;
    const bool several = count > 1;
    QStringList localPaths;
    if (several) {
        for (const QString& name : relativeNames) {
            QString path;
            // A relative name may name a sub-folder: each of its components must be a plain name.
            QString folder = target;
            // For "sub/a.txt" the first pass joins "sub" to the target and the second joins
            // "a.txt" to that result, so path ends as the file's full local path. One refused
            // component stops the whole get, not just that file.
            const QStringList parts = name.split(u'/');
            for (const QString& part : parts) {
                if (!JoinServerNameToLocalFolder(folder, part, path)) {
                    WriteError(QStringLiteral("Invalid file name: ") + name);
                    return false;
                }
                folder = path;
            }
            localPaths << path;
        }
    } else {
        localPaths << target;
    }
    // A single file's target is a file path, so its parent folder is made. For several files only
    // the target itself is made here, not the sub-folders in their relative names.
    if (!MakeFolder(several ? target : QFileInfo(target).path()))
        return false;
    int status = 0;
    QString message;
    // The get's flag says whether every item id is known, so it is taken from the ids.
    const int result = m_runner.GetFilesAtVersions(serverPaths, itemIds, versions,
        CGlobalFunctions::AreAllVersionsSet(itemIds), localPaths, options, status, message, results);
    return OperationSucceeded(result, status);
}
