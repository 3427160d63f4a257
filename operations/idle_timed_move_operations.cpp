// The idle-layer wrappers of rename, move, share and branch, merge branches, show differences, the web
// projects, the refreshes and the sub-items query.
#include "operations/idle_timed_client.h"

// Runs the base class's rename as a lambda inside RunTimed and returns the code it gives. The
// COperationClient:: prefix is essential: a plain RenameProject here would name this method again
// and recurse without end. The lambda captures by reference, so cancelled and message are written
// straight into the caller's variables, and it has to run before RunTimed returns. The other
// wrappers follow the same pattern.
int CIdleTimedClient::RenameProject(const QString& projectPath, uint64_t projectId, int idKnown,
    const QString& newName, int& cancelled, QString& message)
{
    return RunTimed([&] {
        return COperationClient::RenameProject(projectPath, projectId, idKnown, newName, cancelled, message);
    });
}

// paths and ids are handed on as given; this layer does not compare their lengths. The outcome
// comes back by three ways: the returned code, message, and the results array the base call
// receives by reference.
int CIdleTimedClient::MoveFiles(const QStringList& paths, const std::vector<uint64_t>& ids, int idKnown,
    const QString& targetPath, uint64_t targetId, int targetIdKnown, const QString& comment, int& cancelled,
    QString& message, COperationResultArray& results)
{
    return RunTimed([&] {
        return COperationClient::MoveFiles(
            paths, ids, idKnown, targetPath, targetId, targetIdKnown, comment, cancelled, message, results);
    });
}

// Takes one project with its id, where MoveFiles takes lists, so there is no results array and the
// outcome is just the code, cancelled and message.
int CIdleTimedClient::MoveProject(const QString& projectPath, uint64_t projectId, int idKnown,
    const QString& targetPath, uint64_t targetId, int targetIdKnown, const QString& comment, int& cancelled,
    QString& message)
{
    return RunTimed([&] {
        return COperationClient::MoveProject(projectPath, projectId, idKnown, targetPath, targetId,
            targetIdKnown, comment, cancelled, message);
    });
}

// Unlike MoveFiles this has no target, as the parameters name only the files themselves; results
// again goes through by reference.
int CIdleTimedClient::BranchFiles(const QStringList& paths, const std::vector<uint64_t>& ids, int idKnown,
    const QString& comment, int& cancelled, QString& message, COperationResultArray& results)
{
    return RunTimed([&] {
        return COperationClient::BranchFiles(paths, ids, idKnown, comment, cancelled, message, results);
    });
}

// The base method has another name, CheckAndShareProject, and whatever it does before the share
// itself also runs inside this one RunTimed call. The target's path, id and flag come before the
// source's. Both groups have the same types, so swapping them would still compile.
int CIdleTimedClient::ShareProject(const QString& name, const QString& targetPath, uint64_t targetId,
    int targetIdKnown, const QString& sourcePath, uint64_t sourceId, int sourceIdKnown, int branchAfterShare,
    int recursive, const QString& comment, int& cancelled, QString& message)
{
    return RunTimed([&] {
        return COperationClient::CheckAndShareProject(name, targetPath, targetId, targetIdKnown, sourcePath,
            sourceId, sourceIdKnown, branchAfterShare, recursive, comment, cancelled, message);
    });
}

// idKnown and recursive are neighbouring ints, so a call with the two exchanged compiles without a
// warning; keep the order the same here and in the base call.
int CIdleTimedClient::BranchProject(const QString& projectPath, uint64_t projectId, int idKnown,
    int recursive, const QString& comment, int& cancelled, QString& message)
{
    return RunTimed([&] {
        return COperationClient::BranchProject(
            projectPath, projectId, idKnown, recursive, comment, cancelled, message);
    });
}

// The source comes first here and the target second, the reverse of ShareProject. sourceVersion
// stands between newName and the target's path.
int CIdleTimedClient::BranchSharedProject(const QString& sourcePath, uint64_t sourceId, int sourceIdKnown,
    const QString& newName, uint64_t sourceVersion, const QString& targetPath, uint64_t targetId,
    int targetIdKnown, const QString& comment, int& cancelled, QString& message)
{
    return RunTimed([&] {
        return COperationClient::BranchSharedProject(sourcePath, sourceId, sourceIdKnown, newName,
            sourceVersion, targetPath, targetId, targetIdKnown, comment, cancelled, message);
    });
}

// Here newName sits between the target's path and its id, unlike in BranchSharedProject, where it
// precedes the target's path. The two label values are passed on unread.
int CIdleTimedClient::BranchTo(uint64_t labelValue1, uint64_t labelValue2, const QString& targetPath,
    const QString& newName, uint64_t targetId, int targetIdKnown, const QString& comment, int& cancelled,
    QString& message)
{
    return RunTimed([&] {
        return COperationClient::BranchTo(labelValue1, labelValue2, targetPath, newName, targetId,
            targetIdKnown, comment, cancelled, message);
    });
}

// One idsKnown flag covers currentId, otherId and baseId together, so a caller cannot mark just
// one of them as known. Only the base carries a version. The four ints after it share a type and
// must keep their order.
int CIdleTimedClient::MergeBranches(const QString& currentPath, uint64_t currentId, const QString& localPath,
    const QString& otherPath, uint64_t otherId, const QString& basePath, uint64_t baseId,
    uint64_t baseVersion, int idsKnown, int makeWritable, int eolStyle, int fileTimeMode, int& cancelled,
    QString& message)
{
    return RunTimed([&] {
        return COperationClient::CheckAndMergeBranches(currentPath, currentId, localPath, otherPath, otherId,
            basePath, baseId, baseVersion, idsKnown, makeWritable, eolStyle, fileTimeMode, cancelled,
            message);
    });
}

// messageWanted and identical are results, not options: they are non-const references the base
// call can fill, like cancelled and message. The returned code is a separate answer, so callers
// have to look at both.
int CIdleTimedClient::CompareWithServerVersion(const QString& localPath, const QString& serverPath,
    uint64_t itemId, uint64_t version, int idsKnown, const QString& program, int files, int recursive,
    int eolStyle, int compareMode, int fileTimeMode, int& messageWanted, int& identical, int& cancelled,
    QString& message)
{
    return RunTimed([&] {
        return COperationClient::CompareWithServerVersion(localPath, serverPath, itemId, version, idsKnown,
            program, files, recursive, eolStyle, compareMode, fileTimeMode, messageWanted, identical,
            cancelled, message);
    });
}

// Each side has its own path, id and version, but a single idsKnown speaks for both ids. There is
// no compareMode here, which CompareWithServerVersion does take, so the two argument lists are not
// interchangeable.
int CIdleTimedClient::CompareServerVersions(const QString& firstPath, uint64_t firstId, uint64_t firstVersion,
    const QString& secondPath, uint64_t secondId, uint64_t secondVersion, int idsKnown,
    const QString& program, int files, int recursive, int eolStyle, int fileTimeMode, int& messageWanted,
    int& identical, int& cancelled, QString& message)
{
    return RunTimed([&] {
        return COperationClient::CompareServerVersions(firstPath, firstId, firstVersion, secondPath, secondId,
            secondVersion, idsKnown, program, files, recursive, eolStyle, fileTimeMode, messageWanted,
            identical, cancelled, message);
    });
}

// The signature has no list to fill: besides the code, only cancelled and message come back to the
// caller.
int CIdleTimedClient::GetWebProjects(int& cancelled, QString& message)
{
    return RunTimed([&] { return COperationClient::CheckAndGetWebProjects(cancelled, message); });
}

// optionFlag and searchFlag are both passed through from the caller, while RefreshProject fixes
// its extra argument itself.
int CIdleTimedClient::RefreshProjectForSearch(const QString& projectPath, uint64_t projectId, int idKnown,
    int optionFlag, int searchFlag, int& cancelled, QString& message)
{
    return RunTimed([&] {
        return COperationClient::CheckAndRefreshProjectForSearch(
            projectPath, projectId, idKnown, optionFlag, searchFlag, cancelled, message);
    });
}

// items, exists and deleted are filled by the base call through the references, so they hold the
// reply as soon as this returns.
int CIdleTimedClient::GetSubItems(const QString& projectPath, uint64_t projectId, int idKnown,
    int projectFlag, int option1, int option2, CServerItemInfoArray& items, int& exists, int& deleted,
    int& cancelled, QString& message)
{
    return RunTimed([&] {
        return COperationClient::GetSubItems(projectPath, projectId, idKnown, projectFlag, option1, option2,
            items, exists, deleted, cancelled, message);
    });
}

// The 0 fills a parameter of the base method that this signature does not offer, so callers of
// this wrapper cannot choose it.
int CIdleTimedClient::RefreshProject(
    const QString& projectPath, uint64_t projectId, int idKnown, int& cancelled, QString& message)
{
    return RunTimed([&] {
        return COperationClient::CheckAndRefreshProject(
            projectPath, projectId, idKnown, 0, cancelled, message);
    });
}
