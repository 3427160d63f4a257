// The idle-layer wrappers of add files and folders, create project, pending check-ins, check in, shelve and
// unshelve.
#include "operations/idle_timed_client.h"

// There is no results array, unlike in AddFolders: the outcome comes back through the return
// value, cancelled and message only.
int CIdleTimedClient::AddFiles(const QString& projectPath, uint64_t projectId, int idKnown,
    const QStringList& localPaths, int fileType, int readOnlyOption, const QString& comment, int compareMode,
    int fileTimeMode, int removeLocal, int& cancelled, QString& message)
{
    return RunTimed([&] {
        return COperationClient::AddFiles(projectPath, projectId, idKnown, localPaths, fileType,
            readOnlyOption, comment, compareMode, fileTimeMode, removeLocal, cancelled, message);
    });
}

// readOnlyOption comes before fileType here, while AddFiles takes fileType first. Both are ints,
// so arguments copied from one call to the other compile with the two exchanged.
int CIdleTimedClient::AddFolders(const QString& projectPath, uint64_t projectId, int idKnown,
    const QString& localFolder, int recursive, const QString& comment, int readOnlyOption, int fileType,
    int compareMode, int fileTimeMode, int removeLocal, int& cancelled, QString& message,
    COperationResultArray& results)
{
    return RunTimed([&] {
        return COperationClient::AddFolders(projectPath, projectId, idKnown, localFolder, recursive, comment,
            readOnlyOption, fileType, compareMode, fileTimeMode, removeLocal, cancelled, message, results);
    });
}

int CIdleTimedClient::CreateProject(const QString& parentPath, uint64_t parentId, int idKnown,
    const QString& name, const QString& comment, int& cancelled, QString& message)
{
    return RunTimed([&] {
        return COperationClient::CreateProject(
            parentPath, parentId, idKnown, name, comment, cancelled, message);
    });
}

// No list comes back through the parameters; the caller gets only the return value, cancelled and
// message.
int CIdleTimedClient::GetPendingCheckins(int& cancelled, QString& message)
{
    return RunTimed([&] { return COperationClient::GetPendingCheckins(cancelled, message); });
}

// Takes compareMode, eolStyle and fileTimeMode singly rather than in a CGetOptions. Seven ints
// stand in a row from keepCheckedOut to unchangedOption, so a new one must go to the same place in
// the signature and in the base call.
int CIdleTimedClient::CheckInFiles(const QStringList& serverPaths, const std::vector<uint64_t>& itemIds,
    int idsKnown, const QStringList& localPaths, int keepCheckedOut, int removeLocal, int compareMode,
    int eolStyle, int readOnlyOption, int fileTimeMode, int unchangedOption, const QString& comment,
    int& cancelled, QString& message, COperationResultArray& results, const QString& chosenFolder)
{
    return RunTimed([&] {
        return COperationClient::CheckInFiles(serverPaths, itemIds, idsKnown, localPaths, keepCheckedOut,
            removeLocal, compareMode, eolStyle, readOnlyOption, fileTimeMode, unchangedOption, comment,
            cancelled, message, results, chosenFolder);
    });
}

// recursive and overrideWorkingFolders stand before the seven settings of CheckInFiles, which then
// follow in the same order.
int CIdleTimedClient::CheckInProject(const QString& projectPath, uint64_t projectId, int idKnown,
    const QString& localFolder, int recursive, int overrideWorkingFolders, int keepCheckedOut,
    int removeLocal, int compareMode, int eolStyle, int readOnlyOption, int fileTimeMode, int unchangedOption,
    const QString& comment, int& cancelled, QString& message, COperationResultArray& results)
{
    return RunTimed([&] {
        return COperationClient::CheckInProject(projectPath, projectId, idKnown, localFolder, recursive,
            overrideWorkingFolders, keepCheckedOut, removeLocal, compareMode, eolStyle, readOnlyOption,
            fileTimeMode, unchangedOption, comment, cancelled, message, results);
    });
}

// serverPaths and localPaths are neighbours of the same type here, whereas CheckInFiles has the
// ids between them, so exchanging them would compile. idsKnown does not follow itemIds either: it
// comes after comment and preserve.
int CIdleTimedClient::ShelveFiles(const QString& shelvesetName, const QStringList& serverPaths,
    const QStringList& localPaths, const std::vector<uint64_t>& itemIds, const QString& comment, int preserve,
    int idsKnown, int localCopy, int changedFileStart, int compareMode, int eolStyle, int readOnlyOption,
    int fileTimeMode, int& cancelled, QString& message, COperationResultArray& results)
{
    return RunTimed([&] {
        return COperationClient::ShelveFiles(shelvesetName, serverPaths, localPaths, itemIds, comment,
            preserve, idsKnown, localCopy, changedFileStart, compareMode, eolStyle, readOnlyOption,
            fileTimeMode, cancelled, message, results);
    });
}

// The local paths come as a CKeyedTextArray instead of a list beside the files, so this call does
// not pair the two by position in its signature. It takes modifiedAction as a plain int and has no
// readOnlyOption, unlike ShelveFiles.
int CIdleTimedClient::UnshelveFiles(int32_t shelvesetId, const CShelvedItemRecordArray& shelvedFiles,
    const CKeyedTextArray& localPathsByKey, int preserveShelveset, int modifiedAction, int compareMode,
    int eolStyle, int fileTimeMode, int& cancelled, QString& message, COperationResultArray& results)
{
    return RunTimed([&] {
        return COperationClient::UnshelveFiles(shelvesetId, shelvedFiles, localPathsByKey, preserveShelveset,
            modifiedAction, compareMode, eolStyle, fileTimeMode, cancelled, message, results);
    });
}
