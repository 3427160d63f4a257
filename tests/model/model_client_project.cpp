// The project's roads of a model client, run as the windows run them: the project get and check in of
// the tree's commands (recursive, into the project's working folder or a folder the user chose), the
// Pending Checkins pane's check in of the rows it lists for this user (from the client's own list,
// read anew as its Refresh does), the Add Files dialog's add, and the file list's delete and the
// properties' recover.
#include "tests/model/model_client.h"

#include "operations/get_options.h"
#include "operations/operation_client.h"
#include "operations/operation_result_codes.h"
#include "platform/computer_name.h"

#include <QDir>
#include <QFileInfo>

namespace model {

namespace {

const QString kProject = QStringLiteral("$/Sample");

// What a run that reports no rows of its own came to: a cancel without a code of its own fails as -4.
Outcome Plain(int result, int cancelled, const QString& message)
{
    return {OperationSucceeded(result, cancelled) ? 0 : (result != 0 ? result : -4), message, {}};
}

} // namespace

// Get Latest Version of the project, recursive, into its working folder or the folder chosen; bit 1 of
// choice builds the tree of sub-projects below it.
Outcome ModelClient::RunProjectGet(const Action& action)
{
    CGetOptions options;
    options.compareMode = action.compareMode;
    options.modifiedFileAction = ModifiedFileAction::Ask;
    const QString folder = action.folder.isEmpty() ? m_spec.home + QStringLiteral("/w") : action.folder;
    QDir().mkpath(folder);
    const uint64_t projectId = Session().GetDirectoryCache().GetProjectId(kProject);
    int cancelled = 0;
    QString message;
    COperationResultArray rows;
    const int result = Session().GetProject(kProject, projectId, projectId != 0 ? 1 : 0, folder, 1,
        (action.choice & 2) != 0 ? 1 : 0, options, cancelled, message, rows);
    return OutcomeOfRows(result, message, rows);
}

// choice as a check in of files: bit 0 keeps the files checked out; bit 1 undoes an unchanged file;
// bit 3 takes the sub-projects too (the user's "Recursive" option).
Outcome ModelClient::RunProjectCheckIn(const Action& action)
{
    const uint64_t projectId = Session().GetDirectoryCache().GetProjectId(kProject);
    int cancelled = 0;
    QString message;
    COperationResultArray rows;
    const int result = Session().CheckInProject(kProject, projectId, projectId != 0 ? 1 : 0,
        m_spec.home + QStringLiteral("/w"), (action.choice & 8) != 0 ? 1 : 0, 0, action.choice & 1, 0,
        action.compareMode, 0, 1, 0, (action.choice & 2) != 0 ? 3 : 2, QStringLiteral("model"), cancelled,
        message, rows);
    return OutcomeOfRows(result, message, rows);
}

// The pane's list read anew, and every row it lets the user check (the files checked out on this
// computer, whichever of the user's folders they are in), or with bit 2 of choice only those the user
// checked in this client's working folder.
Outcome ModelClient::RunPendingCheckIn(const Action& action)
{
    int cancelled = 0;
    QString message;
    if (const int result = Session().GetPendingCheckins(cancelled, message); result != 0 || cancelled != 0)
        return Plain(result, cancelled, message);
    const QString here = GetLocalComputerName();
    const QString folder = m_spec.home + QStringLiteral("/w/");
    QStringList serverPaths;
    std::vector<uint64_t> ids;
    QStringList localPaths;
    for (const CPendingCheckin& row : Session().GetPendingCheckinList()) {
        const QString machine = row.checkOutMachine.trimmed();
        if (!machine.isEmpty() && machine.compare(here, Qt::CaseInsensitive) != 0)
            continue;
        if ((action.choice & 4) != 0 && !row.localPath.startsWith(folder))
            continue;
        serverPaths << row.serverPath;
        ids.push_back(row.itemId);
        localPaths << row.localPath;
    }
    if (serverPaths.isEmpty())
        return {0, QStringLiteral("no pending check ins"), {}};
    bool idsKnown = true;
    for (uint64_t id : ids)
        idsKnown = idsKnown && id != 0;
    COperationResultArray rows;
    const int result = Session().CheckInFiles(serverPaths, ids, idsKnown ? 1 : 0, localPaths,
        action.choice & 1, 0, action.compareMode, 0, 1, 0, (action.choice & 2) != 0 ? 3 : 2,
        QStringLiteral("model"), cancelled, message, rows);
    return OutcomeOfRows(result, message, rows);
}

// Get Latest Version of the files named into the folder the user chose (bit 0 of choice: of the
// project).
Outcome ModelClient::RunChosenFolderGet(const Action& action)
{
    if ((action.choice & 1) != 0)
        return RunProjectGet(action);
    CGetOptions options;
    options.compareMode = action.compareMode;
    options.modifiedFileAction = ModifiedFileAction::Ask;
    QDir().mkpath(action.folder);
    QStringList paths;
    QStringList locals;
    for (const QString& name : action.Names()) {
        paths << kProject + u'/' + name;
        locals << action.folder + u'/' + name;
    }
    int cancelled = 0;
    QString message;
    COperationResultArray rows;
    const int result = Session().GetFiles(paths, {}, 0, locals, options, cancelled, message, rows);
    return OutcomeOfRows(result, message, rows);
}

// Adds the working copy of the new file to $/Sample, as a mergeable file, the copy left where it is.
Outcome ModelClient::RunAdd(const Action& action)
{
    const uint64_t projectId = Session().GetDirectoryCache().GetProjectId(kProject);
    int cancelled = 0;
    QString message;
    const int result = Session().AddFiles(kProject, projectId, projectId != 0 ? 1 : 0,
        {WorkPath(action.name)}, 1, 1, QStringLiteral("model"), action.compareMode, 0, 0, cancelled, message);
    return Plain(result, cancelled, message);
}

// Deletes the file from $/Sample, as the file list does it after a refresh; bit 0 of choice: the local
// copy is offered for removal (the user answers replaceAnswer).
Outcome ModelClient::RunDelete(const Action& action)
{
    CDirectoryCache& cache = Session().GetDirectoryCache();
    const uint64_t projectId = cache.GetProjectId(kProject);
    int cancelled = 0;
    QString message;
    int result = Session().RefreshProject(kProject, projectId, projectId != 0 ? 1 : 0, cancelled, message);
    if (!OperationSucceeded(result, cancelled))
        return Plain(result, cancelled, message);
    const QString path = kProject + u'/' + action.name;
    const uint64_t id = cache.GetFileId(path);
    COperationResultArray rows;
    result = Session().DeleteFiles(
        {path}, {id}, id != 0 ? 1 : 0, 0, action.choice & 1, cancelled, message, rows);
    Outcome out = OutcomeOfRows(result, message, rows);
    if (cancelled != 0 && out.result == 0)
        out.result = -4;
    return out;
}

Outcome ModelClient::RunRecover(const Action& action)
{
    int cancelled = 0;
    QString message;
    COperationResultArray rows;
    const int result = Session().RecoverItems(
        {kProject + u'/' + action.name}, {action.itemId}, 1, cancelled, message, rows);
    Outcome out = OutcomeOfRows(result, message, rows);
    if (cancelled != 0 && out.result == 0)
        out.result = -4;
    return out;
}

} // namespace model
