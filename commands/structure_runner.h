/*
 * Puts an interface between the structure commands and the progress runner, so that the workers
 * can be driven without real operations. A caller looks up paths and ids, passes them with flags
 * telling whether the ids are known, and gets back a result code plus a cancelled flag and a
 * message through reference parameters. Operations on several items may also fill an array of
 * results. The forwarding class keeps only a reference to the progress runner and holds no state
 * of its own between calls.
 */
#pragma once

#include "foundation/digest_bytes.h"
#include "foundation/shared_records.h"
#include "operations/get_options.h"
#include "operations/operation_records.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// A forward declaration is enough because the header only stores a reference; code that calls the
// runner needs its full definition.
class CProgressRunner;

// The runner's structure operations (delete, rename, move, share, branch, pin) as the structure
// commands call them, one method each with the runner's own parameters. The program forwards them to
// the progress runner (CProgressStructureRunner); tests record them. Every method returns the
// operation's result (0 success). User-interface thread; each call blocks while the operation runs.
class IStructureRunner
{
public:
    // Virtual because the commands own their runner through a pointer to this interface, and
    // deleting it must reach the derived class.
    virtual ~IStructureRunner() = default;

    // The ids run parallel to the paths, one id for each path at the same index. The single flag
    // idsKnown covers the whole list, so the workers pass 1 only when no id is 0. They take
    // removeLocal from the user's options and destroyPermanently from the Delete dialog.
    virtual int DeleteFiles(const QStringList& paths, const std::vector<uint64_t>& ids, int idsKnown,
        int destroyPermanently, int removeLocal, int& cancelled, QString& message,
        COperationResultArray& results)
        = 0;
    // Takes lists like the file form, though the workers pass exactly one project with its one id.
    // There is no removeLocal here.
    virtual int DeleteProject(const QStringList& paths, const std::vector<uint64_t>& ids, int idsKnown,
        int destroyPermanently, int& cancelled, QString& message, COperationResultArray& results)
        = 0;
    // The new name is a bare name, not a path; the workers trim and validate it before the call.
    // The id goes with idKnown 0 when it is 0.
    virtual int RenameFile(const QString& path, uint64_t itemId, int idKnown, const QString& newName,
        int& cancelled, QString& message)
        = 0;
    // The project's path changes with its name, so the caller has to set the current project and
    // the tree selection to the new path after success.
    virtual int RenameProject(const QString& path, uint64_t projectId, int idKnown, const QString& newName,
        int& cancelled, QString& message)
        = 0;
    // Source ids and target id carry separate flags, so an unknown target id does not affect how
    // the source ids are marked, and the reverse.
    virtual int MoveFiles(const QStringList& paths, const std::vector<uint64_t>& ids, int idsKnown,
        const QString& targetPath, uint64_t targetId, int targetIdKnown, const QString& comment,
        int& cancelled, QString& message, COperationResultArray& results)
        = 0;
    // The target is the project to move into, not the new full path: moving a project b into "$/c"
    // passes "$/c", and the caller builds "$/c/b" itself afterwards.
    virtual int MoveProject(const QString& path, uint64_t projectId, int idKnown, const QString& targetPath,
        uint64_t targetId, int targetIdKnown, const QString& comment, int& cancelled, QString& message)
        = 0;
    // Target parameters come before the sources here, the reverse of MoveFiles. Both orders hold a
    // path, an id and a flag, so check the positions when adding a call. There is no results
    // array; failure shows only in the return value, the cancelled flag and the message.
    virtual int ShareFiles(const QString& targetPath, uint64_t targetId, int targetIdKnown,
        int branchAfterShare, const QStringList& paths, const std::vector<uint64_t>& ids, int idsKnown,
        const QString& comment, int& cancelled, QString& message)
        = 0;
    // The name is what the shared project is called under the target, asked from the user
    // beforehand. The workers refuse a recursive share into a descendant of the source before they
    // get here.
    virtual int ShareProject(const QString& name, const QString& targetPath, uint64_t targetId,
        int targetIdKnown, const QString& sourcePath, uint64_t sourceId, int sourceIdKnown,
        int branchAfterShare, int recursive, const QString& comment, int& cancelled, QString& message)
        = 0;
    // Has no recursive parameter, since it works on files alone; the project form below takes one.
    virtual int BranchFiles(const QStringList& paths, const std::vector<uint64_t>& ids, int idsKnown,
        const QString& comment, int& cancelled, QString& message, COperationResultArray& results)
        = 0;
    virtual int BranchProject(const QString& path, uint64_t projectId, int idKnown, int recursive,
        const QString& comment, int& cancelled, QString& message)
        = 0;
    // A file at a version branched into the target project (it keeps its name there).
    virtual int BranchSharedFiles(const QString& sourcePath, uint64_t sourceId, int sourceIdKnown,
        uint64_t version, const QString& targetPath, uint64_t targetId, int targetIdKnown,
        const QString& comment, uint64_t size, uint64_t modificationTime, uint64_t checkInTime,
        int& cancelled, QString& message)
        = 0;
    // A project at a version branched into the target project under a new name.
    virtual int BranchSharedProject(const QString& sourcePath, uint64_t sourceId, int sourceIdKnown,
        const QString& newName, uint64_t sourceVersion, const QString& targetPath, uint64_t targetId,
        int targetIdKnown, const QString& comment, int& cancelled, QString& message)
        = 0;
    // A project as a label holds it branched into the target project under a new name.
    virtual int BranchTo(uint64_t labelValue1, uint64_t labelValue2, const QString& targetPath,
        const QString& newName, uint64_t targetId, int targetIdKnown, const QString& comment, int& cancelled,
        QString& message)
        = 0;
    // The workers pass version 0 when pinning from the file list.
    virtual int PinItem(
        const QString& path, uint64_t itemId, int idKnown, uint64_t version, int& cancelled, QString& message)
        = 0;
    // Needs no version, unlike PinItem; the workers choose between the two by the file's type in
    // the cache.
    virtual int UnpinItem(const QString& path, uint64_t itemId, int idKnown, int& cancelled, QString& message)
        = 0;
    // Serves files and projects alike: the path and id may be of either kind. The labels are
    // handed back through the reference and are meant to be read only after success.
    virtual int GetItemLabels(const QString& path, uint64_t itemId, int idKnown, CLabelRecordArray& labels,
        int& cancelled, QString& message)
        = 0;
    virtual int GetFile(const QString& serverPath, uint64_t itemId, int idKnown, const QString& localPath,
        const DigestBytes& digest, uint64_t modificationTime, uint64_t checkInTime, uint64_t version,
        const CGetOptions& options, int& cancelled, QString& message)
        = 0;
};

// Forwards to the program's progress runner.
class CProgressStructureRunner : public IStructureRunner
{
public:
    // Explicit, so a progress runner is not silently converted into a structure runner where one
    // is expected.
    explicit CProgressStructureRunner(CProgressRunner& runner)
        : m_runner(runner)
    { }

    // Each override repeats the interface's parameter list exactly; a signature changed in one
    // place only stops compiling because of the override keyword.
    int DeleteFiles(const QStringList& paths, const std::vector<uint64_t>& ids, int idsKnown,
        int destroyPermanently, int removeLocal, int& cancelled, QString& message,
        COperationResultArray& results) override;
    int DeleteProject(const QStringList& paths, const std::vector<uint64_t>& ids, int idsKnown,
        int destroyPermanently, int& cancelled, QString& message, COperationResultArray& results) override;
    int RenameFile(const QString& path, uint64_t itemId, int idKnown, const QString& newName, int& cancelled,
        QString& message) override;
    int RenameProject(const QString& path, uint64_t projectId, int idKnown, const QString& newName,
        int& cancelled, QString& message) override;
    int MoveFiles(const QStringList& paths, const std::vector<uint64_t>& ids, int idsKnown,
        const QString& targetPath, uint64_t targetId, int targetIdKnown, const QString& comment,
        int& cancelled, QString& message, COperationResultArray& results) override;
    int MoveProject(const QString& path, uint64_t projectId, int idKnown, const QString& targetPath,
        uint64_t targetId, int targetIdKnown, const QString& comment, int& cancelled,
        QString& message) override;
    int ShareFiles(const QString& targetPath, uint64_t targetId, int targetIdKnown, int branchAfterShare,
        const QStringList& paths, const std::vector<uint64_t>& ids, int idsKnown, const QString& comment,
        int& cancelled, QString& message) override;
    int ShareProject(const QString& name, const QString& targetPath, uint64_t targetId, int targetIdKnown,
        const QString& sourcePath, uint64_t sourceId, int sourceIdKnown, int branchAfterShare, int recursive,
        const QString& comment, int& cancelled, QString& message) override;
    int BranchFiles(const QStringList& paths, const std::vector<uint64_t>& ids, int idsKnown,
        const QString& comment, int& cancelled, QString& message, COperationResultArray& results) override;
    int BranchProject(const QString& path, uint64_t projectId, int idKnown, int recursive,
        const QString& comment, int& cancelled, QString& message) override;
    int BranchSharedFiles(const QString& sourcePath, uint64_t sourceId, int sourceIdKnown, uint64_t version,
        const QString& targetPath, uint64_t targetId, int targetIdKnown, const QString& comment,
        uint64_t size, uint64_t modificationTime, uint64_t checkInTime, int& cancelled,
        QString& message) override;
    int BranchSharedProject(const QString& sourcePath, uint64_t sourceId, int sourceIdKnown,
        const QString& newName, uint64_t sourceVersion, const QString& targetPath, uint64_t targetId,
        int targetIdKnown, const QString& comment, int& cancelled, QString& message) override;
    int BranchTo(uint64_t labelValue1, uint64_t labelValue2, const QString& targetPath,
        const QString& newName, uint64_t targetId, int targetIdKnown, const QString& comment, int& cancelled,
        QString& message) override;
    int PinItem(const QString& path, uint64_t itemId, int idKnown, uint64_t version, int& cancelled,
        QString& message) override;
    int UnpinItem(
        const QString& path, uint64_t itemId, int idKnown, int& cancelled, QString& message) override;
    int GetItemLabels(const QString& path, uint64_t itemId, int idKnown, CLabelRecordArray& labels,
        int& cancelled, QString& message) override;
    int GetFile(const QString& serverPath, uint64_t itemId, int idKnown, const QString& localPath,
        const DigestBytes& digest, uint64_t modificationTime, uint64_t checkInTime, uint64_t version,
        const CGetOptions& options, int& cancelled, QString& message) override;

private:
    // Not owned: the progress runner must outlive this object.
    CProgressRunner& m_runner;
};
