/*
 * Hands the structure commands (delete, rename, move, share, branch, pin and label reading) to the
 * progress runner. Each method makes one call of the same name and returns its result unchanged,
 * keeping no state of its own between calls. Cancellation, message and any per-item results come
 * back through the caller's references. Since many neighbouring parameters share a type, the
 * argument order is the main thing to preserve.
 */
#include "commands/structure_runner.h"

#include "operations/progress_runner.h"

// The two integers after idsKnown are separate choices: destroyPermanently concerns the deletion
// itself, removeLocal the local copies.
int CProgressStructureRunner::DeleteFiles(const QStringList& paths, const std::vector<uint64_t>& ids,
    int idsKnown, int destroyPermanently, int removeLocal, int& cancelled, QString& message,
    COperationResultArray& results)
{
    return m_runner.DeleteFiles(
        paths, ids, idsKnown, destroyPermanently, removeLocal, cancelled, message, results);
}

// Takes lists like DeleteFiles, despite the singular name, but has no removeLocal choice to pass.
int CProgressStructureRunner::DeleteProject(const QStringList& paths, const std::vector<uint64_t>& ids,
    int idsKnown, int destroyPermanently, int& cancelled, QString& message, COperationResultArray& results)
{
    return m_runner.DeleteProject(paths, ids, idsKnown, destroyPermanently, cancelled, message, results);
}

// A single item needs no results list, so the return code and message carry the whole outcome.
int CProgressStructureRunner::RenameFile(const QString& path, uint64_t itemId, int idKnown,
    const QString& newName, int& cancelled, QString& message)
{
    return m_runner.RenameFile(path, itemId, idKnown, newName, cancelled, message);
}

int CProgressStructureRunner::RenameProject(const QString& path, uint64_t projectId, int idKnown,
    const QString& newName, int& cancelled, QString& message)
{
    return m_runner.RenameProject(path, projectId, idKnown, newName, cancelled, message);
}

// The sources share one idsKnown flag while the target has its own, so a target with an unknown id
// doesn't affect how the sources are identified.
int CProgressStructureRunner::MoveFiles(const QStringList& paths, const std::vector<uint64_t>& ids,
    int idsKnown, const QString& targetPath, uint64_t targetId, int targetIdKnown, const QString& comment,
    int& cancelled, QString& message, COperationResultArray& results)
{
    return m_runner.MoveFiles(
        paths, ids, idsKnown, targetPath, targetId, targetIdKnown, comment, cancelled, message, results);
}

// Moves one project per call, unlike MoveFiles, and so reports no per-item results.
int CProgressStructureRunner::MoveProject(const QString& path, uint64_t projectId, int idKnown,
    const QString& targetPath, uint64_t targetId, int targetIdKnown, const QString& comment, int& cancelled,
    QString& message)
{
    return m_runner.MoveProject(
        path, projectId, idKnown, targetPath, targetId, targetIdKnown, comment, cancelled, message);
}

// Here the target comes before the sources, the reverse of MoveFiles. Although it takes a list of
// files, it has no results list; the outcome is one code and message for the whole list.
int CProgressStructureRunner::ShareFiles(const QString& targetPath, uint64_t targetId, int targetIdKnown,
    int branchAfterShare, const QStringList& paths, const std::vector<uint64_t>& ids, int idsKnown,
    const QString& comment, int& cancelled, QString& message)
{
    return m_runner.ShareFiles(targetPath, targetId, targetIdKnown, branchAfterShare, paths, ids, idsKnown,
        comment, cancelled, message);
}

// Target path, id and flag come before the source's three, and both groups have the same types:
// exchanging them would compile and share in the wrong direction.
int CProgressStructureRunner::ShareProject(const QString& name, const QString& targetPath, uint64_t targetId,
    int targetIdKnown, const QString& sourcePath, uint64_t sourceId, int sourceIdKnown, int branchAfterShare,
    int recursive, const QString& comment, int& cancelled, QString& message)
{
    return m_runner.ShareProject(name, targetPath, targetId, targetIdKnown, sourcePath, sourceId,
        sourceIdKnown, branchAfterShare, recursive, comment, cancelled, message);
}

// Reports per file through results, whereas BranchProject below has only its return code and
// message.
int CProgressStructureRunner::BranchFiles(const QStringList& paths, const std::vector<uint64_t>& ids,
    int idsKnown, const QString& comment, int& cancelled, QString& message, COperationResultArray& results)
{
    return m_runner.BranchFiles(paths, ids, idsKnown, comment, cancelled, message, results);
}

int CProgressStructureRunner::BranchProject(const QString& path, uint64_t projectId, int idKnown,
    int recursive, const QString& comment, int& cancelled, QString& message)
{
    return m_runner.BranchProject(path, projectId, idKnown, recursive, comment, cancelled, message);
}

// Here the source comes first, the reverse of ShareProject. Size, modificationTime and checkInTime
// are three values of one type in a row, so a mix-up between them would go unnoticed by the
// compiler.
int CProgressStructureRunner::BranchSharedFiles(const QString& sourcePath, uint64_t sourceId,
    int sourceIdKnown, uint64_t version, const QString& targetPath, uint64_t targetId, int targetIdKnown,
    const QString& comment, uint64_t size, uint64_t modificationTime, uint64_t checkInTime, int& cancelled,
    QString& message)
{
    return m_runner.BranchSharedFiles(sourcePath, sourceId, sourceIdKnown, version, targetPath, targetId,
        targetIdKnown, comment, size, modificationTime, checkInTime, cancelled, message);
}

// The new name sits between the source's flag and its version, not beside the target path as in
// BranchTo.
int CProgressStructureRunner::BranchSharedProject(const QString& sourcePath, uint64_t sourceId,
    int sourceIdKnown, const QString& newName, uint64_t sourceVersion, const QString& targetPath,
    uint64_t targetId, int targetIdKnown, const QString& comment, int& cancelled, QString& message)
{
    return m_runner.BranchSharedProject(sourcePath, sourceId, sourceIdKnown, newName, sourceVersion,
        targetPath, targetId, targetIdKnown, comment, cancelled, message);
}

// The source is given by two label values alone, with no source path or id; their order matters,
// as both have the same type.
int CProgressStructureRunner::BranchTo(uint64_t labelValue1, uint64_t labelValue2, const QString& targetPath,
    const QString& newName, uint64_t targetId, int targetIdKnown, const QString& comment, int& cancelled,
    QString& message)
{
    return m_runner.BranchTo(
        labelValue1, labelValue2, targetPath, newName, targetId, targetIdKnown, comment, cancelled, message);
}

// Needs a version to pin to; UnpinItem takes the same item arguments without one.
int CProgressStructureRunner::PinItem(
    const QString& path, uint64_t itemId, int idKnown, uint64_t version, int& cancelled, QString& message)
{
    return m_runner.PinItem(path, itemId, idKnown, version, cancelled, message);
}

int CProgressStructureRunner::UnpinItem(
    const QString& path, uint64_t itemId, int idKnown, int& cancelled, QString& message)
{
    return m_runner.UnpinItem(path, itemId, idKnown, cancelled, message);
}

// The labels come back through the reference, so the caller should look at the return code before
// using them.
int CProgressStructureRunner::GetItemLabels(const QString& path, uint64_t itemId, int idKnown,
    CLabelRecordArray& labels, int& cancelled, QString& message)
{
    return m_runner.GetItemLabels(path, itemId, idKnown, labels, cancelled, message);
}

// Takes the same arguments in the same order as the item runner's GetFile, so a change to the
// progress runner's signature has to be made in both.
int CProgressStructureRunner::GetFile(const QString& serverPath, uint64_t itemId, int idKnown,
    const QString& localPath, const DigestBytes& digest, uint64_t modificationTime, uint64_t checkInTime,
    uint64_t version, const CGetOptions& options, int& cancelled, QString& message)
{
    return m_runner.GetFile(serverPath, itemId, idKnown, localPath, digest, modificationTime, checkInTime,
        version, options, cancelled, message);
}
