// The progress runner's entries for add files and folders, create project, pending check-ins, check
// in, shelve and unshelve.
#include "operations/progress_runner.h"

// Hands the request to the session that Run supplies and returns what Run returns. Nothing is
// checked or converted on the way, so the session sees the arguments just as the caller passed
// them. The other entries here work the same way and differ mainly in argument order.
int CProgressRunner::AddFiles(const QString& projectPath, uint64_t projectId, int idKnown,
    const QStringList& localPaths, int fileType, int readOnlyOption, const QString& comment, int compareMode,
    int fileTimeMode, int removeLocal, int& cancelled, QString& message)
{
    // The lambda captures by reference, the caller's cancelled and message included, so it must
    // have finished by the time Run returns. Kept and called later, it would read and write
    // variables that may be gone.
    return Run([&](COperationClient& session) {
        return session.AddFiles(projectPath, projectId, idKnown, localPaths, fileType, readOnlyOption,
            comment, compareMode, fileTimeMode, removeLocal, cancelled, message);
    });
}

// Here comment, readOnlyOption and fileType come in that order, while AddFiles takes fileType,
// readOnlyOption and then comment. Both options are plain ints, so swapping them compiles
// silently.
int CProgressRunner::AddFolders(const QString& projectPath, uint64_t projectId, int idKnown,
    const QString& localFolder, int recursive, const QString& comment, int readOnlyOption, int fileType,
    int compareMode, int fileTimeMode, int removeLocal, int& cancelled, QString& message,
    COperationResultArray& results)
{
    return Run([&](COperationClient& session) {
        return session.AddFolders(projectPath, projectId, idKnown, localFolder, recursive, comment,
            readOnlyOption, fileType, compareMode, fileTimeMode, removeLocal, cancelled, message, results);
    });
}

// There is no results array: the outcome comes back only through the return value, cancelled and
// message.
int CProgressRunner::CreateProject(const QString& parentPath, uint64_t parentId, int idKnown,
    const QString& name, const QString& comment, int& cancelled, QString& message)
{
    return Run([&](COperationClient& session) {
        return session.CreateProject(parentPath, parentId, idKnown, name, comment, cancelled, message);
    });
}

// The pending check-ins themselves are not among the outputs; the caller gets a result code,
// cancelled and message.
int CProgressRunner::GetPendingCheckins(int& cancelled, QString& message)
{
    return Run([&](COperationClient& session) { return session.GetPendingCheckins(cancelled, message); });
}

// itemIds and idsKnown stand between the two path lists, and chosenFolder comes after the outputs.
int CProgressRunner::CheckInFiles(const QStringList& serverPaths, const std::vector<uint64_t>& itemIds,
    int idsKnown, const QStringList& localPaths, int keepCheckedOut, int removeLocal, int compareMode,
    int eolStyle, int readOnlyOption, int fileTimeMode, int unchangedOption, const QString& comment,
    int& cancelled, QString& message, COperationResultArray& results, const QString& chosenFolder)
{
    return Run([&](COperationClient& session) {
        return session.CheckInFiles(serverPaths, itemIds, idsKnown, localPaths, keepCheckedOut, removeLocal,
            compareMode, eolStyle, readOnlyOption, fileTimeMode, unchangedOption, comment, cancelled, message,
            results, chosenFolder);
    });
}

// Nine ints run from recursive to unchangedOption. The last seven keep the order of CheckInFiles,
// so a change to that run has to be made in the signature and in the forwarded call alike.
int CProgressRunner::CheckInProject(const QString& projectPath, uint64_t projectId, int idKnown,
    const QString& localFolder, int recursive, int overrideWorkingFolders, int keepCheckedOut,
    int removeLocal, int compareMode, int eolStyle, int readOnlyOption, int fileTimeMode, int unchangedOption,
    const QString& comment, int& cancelled, QString& message, COperationResultArray& results)
{
    return Run([&](COperationClient& session) {
        return session.CheckInProject(projectPath, projectId, idKnown, localFolder, recursive,
            overrideWorkingFolders, keepCheckedOut, removeLocal, compareMode, eolStyle, readOnlyOption,
            fileTimeMode, unchangedOption, comment, cancelled, message, results);
    });
}

// The two path lists are neighbours of the same type, so exchanging them compiles silently.
// idsKnown stands apart from the itemIds it belongs to, after preserve.
int CProgressRunner::ShelveFiles(const QString& shelvesetName, const QStringList& serverPaths,
    const QStringList& localPaths, const std::vector<uint64_t>& itemIds, const QString& comment, int preserve,
    int idsKnown, int localCopy, int changedFileStart, int compareMode, int eolStyle, int readOnlyOption,
    int fileTimeMode, int& cancelled, QString& message, COperationResultArray& results)
{
    return Run([&](COperationClient& session) {
        return session.ShelveFiles(shelvesetName, serverPaths, localPaths, itemIds, comment, preserve,
            idsKnown, localCopy, changedFileStart, compareMode, eolStyle, readOnlyOption, fileTimeMode,
            cancelled, message, results);
    });
}

// Unlike check in and shelve, there is no read-only option between eolStyle and fileTimeMode.
int CProgressRunner::UnshelveFiles(int32_t shelvesetId, const CShelvedItemRecordArray& shelvedFiles,
    const CKeyedTextArray& localPathsByKey, int preserveShelveset, int modifiedAction, int compareMode,
    int eolStyle, int fileTimeMode, int& cancelled, QString& message, COperationResultArray& results)
{
    return Run([&](COperationClient& session) {
        return session.UnshelveFiles(shelvesetId, shelvedFiles, localPathsByKey, preserveShelveset,
            modifiedAction, compareMode, eolStyle, fileTimeMode, cancelled, message, results);
    });
}
