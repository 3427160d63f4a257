/*
 * Abstract interface between the item commands and the code that runs get, check-out, undo and
 * check-in operations. The file forms take parallel lists, while the project forms take one path
 * with one local folder and a recursive switch. Inputs go in by value or const reference; the
 * cancelled flag, the message and, except for the single-file get, the result rows come back
 * through references. Many neighbouring parameters are plain ints, so the compiler does not notice
 * two of them swapped.
 */
#pragma once

#include "foundation/shared_records.h"
#include "operations/get_options.h"
#include "operations/operation_records.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class CProgressRunner;

// The runner's file operations as the item commands call them, one method each with the runner's own
// parameters. The program forwards them to the progress runner (CProgressItemRunner); tests record
// them. Every method returns the operation's result; the caller judges it with OperationSucceeded
// together with the cancelled flag. User-interface thread; each call blocks while the operation runs.
class IItemRunner
{
public:
    // Virtual so that an implementation can be destroyed through a pointer to this interface.
    virtual ~IItemRunner() = default;

    // Entry N of serverPaths, itemIds and localPaths belongs to one item, so the lists must have
    // equal length and order. idsKnown covers the whole list: a single id of 0 makes it 0, as
    // CRunnerItemLists::IdsKnown computes it.
    virtual int GetFiles(const QStringList& serverPaths, const std::vector<uint64_t>& itemIds, int idsKnown,
        const QStringList& localPaths, const CGetOptions& options, int& cancelled, QString& message,
        COperationResultArray& results)
        = 0;
    // versions is one more parallel list, with the version wanted for entry N.
    virtual int GetFilesAtVersions(const QStringList& serverPaths, const std::vector<uint64_t>& itemIds,
        const std::vector<uint64_t>& versions, int idsKnown, const QStringList& localPaths,
        const CGetOptions& options, int& cancelled, QString& message, COperationResultArray& results)
        = 0;
    // The one operation without a result array: its outcome is the return value, cancelled and
    // message. The digest and the two times describe the version being fetched.
    virtual int GetFile(const QString& serverPath, uint64_t itemId, int idKnown, const QString& localPath,
        const DigestBytes& digest, uint64_t modificationTime, uint64_t checkInTime, uint64_t version,
        const CGetOptions& options, int& cancelled, QString& message)
        = 0;
    virtual int GetProject(const QString& projectPath, uint64_t projectId, int idKnown,
        const QString& localFolder, int recursive, int buildTree, const CGetOptions& options, int& cancelled,
        QString& message, COperationResultArray& results)
        = 0;
    // One version applies to the whole project, unlike the list form, where each file has its own.
    virtual int GetProjectAtVersion(const QString& projectPath, uint64_t projectId, int idKnown,
        const QString& localFolder, uint64_t version, int recursive, const CGetOptions& options,
        int& cancelled, QString& message, COperationResultArray& results)
        = 0;
    // The label's root project id comes first and the label id second; both are uint64_t, so a
    // swapped pair would still compile. No separate project id is passed.
    virtual int GetProjectByLabel(uint64_t firstLabelValue, uint64_t secondLabelValue,
        const QString& projectPath, const QString& localFolder, int recursive, const CGetOptions& options,
        int& cancelled, QString& message, COperationResultArray& results)
        = 0;
    virtual int CheckOutFiles(const QStringList& serverPaths, const std::vector<uint64_t>& itemIds,
        int idsKnown, const QStringList& localPaths, int exclusive, const QString& comment,
        int dontGetLocalCopy, const CGetOptions& options, int& cancelled, QString& message,
        COperationResultArray& results)
        = 0;
    // The order differs from CheckOutFiles: here comment comes before exclusive, there exclusive
    // comes before comment.
    virtual int CheckOutProject(const QString& projectPath, uint64_t projectId, int idKnown,
        const QString& localFolder, const QString& comment, int exclusive, int dontGetLocalCopy,
        int recursive, int buildTree, const CGetOptions& options, int& cancelled, QString& message,
        COperationResultArray& results)
        = 0;
    // The choices about the local copies travel as separate ints beside options.
    virtual int UndoCheckOutFiles(const QStringList& serverPaths, const std::vector<uint64_t>& itemIds,
        int idsKnown, const QStringList& localPaths, int localCopy, int changedFileMode, int readOnlyOption,
        const CGetOptions& options, int& cancelled, QString& message, COperationResultArray& results)
        = 0;
    virtual int UndoCheckOutProject(const QString& projectPath, uint64_t projectId, int idKnown,
        const QString& localFolder, int recursive, int overrideWorkingFolders, int localCopy,
        int changedFileMode, int readOnlyOption, const CGetOptions& options, int& cancelled, QString& message,
        COperationResultArray& results)
        = 0;
    // chosenFolder: the folder the user chose to check the files in from ("" for none).
    virtual int CheckInFiles(const QStringList& serverPaths, const std::vector<uint64_t>& itemIds,
        int idsKnown, const QStringList& localPaths, int keepCheckedOut, int removeLocal, int compareMode,
        int eolStyle, int readOnlyOption, int fileTimeMode, int unchangedOption, const QString& comment,
        int& cancelled, QString& message, COperationResultArray& results, const QString& chosenFolder)
        = 0;
    // Takes no CGetOptions: compare, end-of-line and file-time modes are passed one by one. Unlike
    // CheckInFiles it has no chosenFolder, only localSource.
    virtual int CheckInProject(const QString& projectPath, uint64_t projectId, int idKnown,
        const QString& localSource, int recursive, int overrideWorkingFolders, int keepCheckedOut,
        int removeLocal, int compareMode, int eolStyle, int readOnlyOption, int fileTimeMode,
        int unchangedOption, const QString& comment, int& cancelled, QString& message,
        COperationResultArray& results)
        = 0;
};
