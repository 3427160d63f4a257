#pragma once

#include "commands/item_lists.h"
#include "commands/item_runner.h"

#include <functional>

class CDirectoryCache;

// The item commands' runner in the program: each call goes to the progress runner's operation of the
// same name. A project check in is a check in of the project's files that the directory cache records
// as checked out by this user on this computer (with the sub-projects' when recursive), each taken
// from the local source for the project itself and from its own working folder for a sub-project,
// or from below the local source when the working folders are overridden; the check-in operation
// refuses any file not checked out here. User-interface thread, between operations.
class CProgressItemRunner : public IItemRunner
{
public:
    CProgressItemRunner(CProgressRunner& runner, std::function<CCheckOutHolder()> holder);

    int GetFiles(const QStringList& serverPaths, const std::vector<uint64_t>& itemIds, int idsKnown,
        const QStringList& localPaths, const CGetOptions& options, int& cancelled, QString& message,
        COperationResultArray& results) override;
    int GetFilesAtVersions(const QStringList& serverPaths, const std::vector<uint64_t>& itemIds,
        const std::vector<uint64_t>& versions, int idsKnown, const QStringList& localPaths,
        const CGetOptions& options, int& cancelled, QString& message,
        COperationResultArray& results) override;
    int GetFile(const QString& serverPath, uint64_t itemId, int idKnown, const QString& localPath,
        const DigestBytes& digest, uint64_t modificationTime, uint64_t checkInTime, uint64_t version,
        const CGetOptions& options, int& cancelled, QString& message) override;
    int GetProject(const QString& projectPath, uint64_t projectId, int idKnown, const QString& localFolder,
        int recursive, int buildTree, const CGetOptions& options, int& cancelled, QString& message,
        COperationResultArray& results) override;
    int GetProjectAtVersion(const QString& projectPath, uint64_t projectId, int idKnown,
        const QString& localFolder, uint64_t version, int recursive, const CGetOptions& options,
        int& cancelled, QString& message, COperationResultArray& results) override;
    int GetProjectByLabel(uint64_t firstLabelValue, uint64_t secondLabelValue, const QString& projectPath,
        const QString& localFolder, int recursive, const CGetOptions& options, int& cancelled,
        QString& message, COperationResultArray& results) override;
    int CheckOutFiles(const QStringList& serverPaths, const std::vector<uint64_t>& itemIds, int idsKnown,
        const QStringList& localPaths, int exclusive, const QString& comment, int dontGetLocalCopy,
        const CGetOptions& options, int& cancelled, QString& message,
        COperationResultArray& results) override;
    int CheckOutProject(const QString& projectPath, uint64_t projectId, int idKnown,
        const QString& localFolder, const QString& comment, int exclusive, int dontGetLocalCopy,
        int recursive, int buildTree, const CGetOptions& options, int& cancelled, QString& message,
        COperationResultArray& results) override;
    int UndoCheckOutFiles(const QStringList& serverPaths, const std::vector<uint64_t>& itemIds, int idsKnown,
        const QStringList& localPaths, int localCopy, int changedFileMode, int readOnlyOption,
        const CGetOptions& options, int& cancelled, QString& message,
        COperationResultArray& results) override;
    int UndoCheckOutProject(const QString& projectPath, uint64_t projectId, int idKnown,
        const QString& localFolder, int recursive, int overrideWorkingFolders, int localCopy,
        int changedFileMode, int readOnlyOption, const CGetOptions& options, int& cancelled, QString& message,
        COperationResultArray& results) override;
    int CheckInFiles(const QStringList& serverPaths, const std::vector<uint64_t>& itemIds, int idsKnown,
        const QStringList& localPaths, int keepCheckedOut, int removeLocal, int compareMode, int eolStyle,
        int readOnlyOption, int fileTimeMode, int unchangedOption, const QString& comment, int& cancelled,
        QString& message, COperationResultArray& results, const QString& chosenFolder) override;
    int CheckInProject(const QString& projectPath, uint64_t projectId, int idKnown,
        const QString& localSource, int recursive, int overrideWorkingFolders, int keepCheckedOut,
        int removeLocal, int compareMode, int eolStyle, int readOnlyOption, int fileTimeMode,
        int unchangedOption, const QString& comment, int& cancelled, QString& message,
        COperationResultArray& results) override;

    // The files of a project check in, as CheckInProject sends them.
    static void CollectProjectCheckIn(CDirectoryCache& cache, const QString& projectPath,
        const QString& localSource, bool recursive, bool overrideWorkingFolders,
        const CCheckOutHolder& holder, CRunnerItemLists& lists);

private:
    CProgressRunner& m_runner;
    std::function<CCheckOutHolder()> m_holder;
};
