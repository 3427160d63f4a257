#pragma once

#include "compare/compare_side.h"
#include "connection/request_records.h"
#include "foundation/request_item_records.h"
#include "foundation/shared_records.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class QWidget;

// The main window's workers that the history windows hand an item at a version to: view, get,
// compare, branch, label, annotate. The command routing implements them; each opens its own dialogs
// with `parent` as their parent and reports its own failures. Results are true when the worker ran and
// succeeded (false also when the user cancelled). User-interface thread only.
class IHistoryWorkers
{
public:
    virtual ~IHistoryWorkers() = default;

    virtual bool ViewOrEditFile(int view, int secondFlag, int atVersion, const QString& projectPath,
        const QString& fileName, uint64_t itemId, uint64_t version, const DigestBytes& digest,
        uint64_t firstTime, uint64_t secondTime, QWidget* parent)
        = 0;
    virtual bool GetFileAtVersion(const QString& projectPath, const QString& fileName, uint64_t version,
        uint64_t itemId, const DigestBytes& digest, uint64_t firstTime, uint64_t secondTime, QWidget* parent,
        int suppressDialog)
        = 0;
    virtual bool GetProjectAtVersion(
        const QString& projectPath, uint64_t projectId, uint64_t version, int flag, QWidget* parent)
        = 0;
    virtual bool GetProjectAtLabel(const QString& projectPath, uint64_t itemId, uint64_t labelId,
        uint64_t rootId, int flag, QWidget* parent)
        = 0;
    virtual bool ViewProjectAtVersion(
        const QString& projectPath, uint64_t projectId, uint64_t version, QWidget* parent)
        = 0;
    // Whether the compare tool exists; says "Diff tool does not exist." itself when it does not.
    virtual bool CheckCompareTool() = 0;
    virtual void CompareVersions(
        int isFile, const QString& path, uint64_t itemId, uint64_t version, QWidget* parent)
        = 0;
    virtual void CompareWithLabel(
        const QString& path, uint64_t itemId, const QString& labelName, QWidget* parent)
        = 0;
    virtual void CompareServerFiles(const QString& firstPath, uint64_t firstId, uint64_t firstVersion,
        const QString& secondPath, uint64_t secondId, uint64_t secondVersion, int isFile, QWidget* parent)
        = 0;
    // Compares two project states and shows the project difference window (older side first).
    virtual void ShowProjectDifference(const CCompareSide& first, const QString& firstLabel,
        const CCompareSide& second, const QString& secondLabel, QWidget* parent)
        = 0;
    virtual void ShowBranchDialogForFileVersion(const QString& path, uint64_t itemId, uint64_t version,
        uint64_t size, uint64_t firstTime, uint64_t secondTime, QWidget* parent)
        = 0;
    virtual void ShowBranchDialogForProjectVersion(
        const QString& path, uint64_t projectId, uint64_t version, QWidget* parent)
        = 0;
    virtual void ShowBranchDialogForLabel(
        const QString& path, uint64_t labelId, uint64_t rootId, QWidget* parent)
        = 0;
    // True when the Label dialog ended with OK.
    virtual bool ShowLabelDialogForVersion(const QString& name, uint64_t itemId, uint64_t version,
        int actionCode, uint64_t versionKey, QWidget* parent)
        = 0;
    virtual void AnnotateFile(const QString& path, uint64_t itemId, uint64_t version, QWidget* parent) = 0;
    // The Rollback dialog: OK runs rollback with the typed comment; the dialog stays open while it
    // fails. True once the rollback succeeded, false when the user cancelled.
    virtual bool ShowRollbackDialog(const QString& path, uint64_t version, QWidget* parent,
        const std::function<bool(const QString& comment)>& rollback)
        = 0;
    virtual void SelectProjectInTree(const QString& path) = 0;
    virtual void RefreshFileList() = 0;
    // A red line in the Output pane.
    virtual void WriteErrorLine(const QString& text) = 0;
};

// The server requests of the history windows, each one operation through the progress runner, and
// the reads of the session's directory cache that they need. Results are true only when the operation
// succeeded (result 0 and status flag 0); the runner has reported every failure. The directory cache
// reads must not be made while an operation runs. User-interface thread only.
class IHistoryRequests
{
public:
    virtual ~IHistoryRequests() = default;

    virtual bool GetFileHistory(const QString& path, uint64_t itemId, int idKnown, const QStringList& users,
        int actionFlags, int nonEmptyComments, const QString& commentText,
        const CHistorySortKeyArray& sortKeys, uint64_t from, uint64_t to, CHistoryEntryArray& entries)
        = 0;
    virtual bool GetProjectHistory(const QString& path, uint64_t itemId, int idKnown, int recursive,
        const QStringList& users, const QStringList& extensions, const QStringList& substrings,
        int actionFlags, int nonEmptyComments, const QString& commentText,
        const CHistorySortKeyArray& sortKeys, uint64_t from, uint64_t to, CHistoryEntryArray& entries)
        = 0;
    virtual bool GetProjectHistoryByDate(const QString& path, uint64_t itemId, int idKnown, uint64_t from,
        uint64_t to, CHistoryEntryArray& entries)
        = 0;
    virtual bool GetAllUsers(QStringList& users) = 0;
    virtual bool GetChangeSetInfo(uint64_t itemId, uint64_t changeSetKey, CChangeSetItemArray& items) = 0;
    virtual bool SaveComment(uint64_t changeSetKey, const QString& comment) = 0;
    virtual bool PinItem(const QString& path, uint64_t itemId, int idKnown, uint64_t version) = 0;
    virtual bool PinItemById(const QString& path, uint64_t labelId, uint64_t rootId, QString& newPath) = 0;
    virtual bool UnpinItem(const QString& path, uint64_t itemId, int idKnown) = 0;
    virtual bool UnpinItemById(const QString& path, uint64_t itemId, int idKnown, QString& newPath) = 0;
    virtual bool Rollback(
        const QString& path, uint64_t itemId, int idKnown, uint64_t version, const QString& comment)
        = 0;
    virtual bool RefreshProject(const QString& path, uint64_t projectId, int idKnown) = 0;
    virtual bool GetProjectItemsByLabel(uint64_t labelId, uint64_t rootId, CServerItemInfoArray& items) = 0;

    // --- the session's directory cache
    // The file's current path found by its id from "$/"; empty when the cache does not hold it.
    virtual QString FindFilePathById(uint64_t itemId) = 0;
    // The cached record's state (the file list's icon index), or -1 when the cache has no record.
    virtual int CachedFileState(const QString& path) = 0;
    virtual uint64_t CachedFileId(const QString& path) = 0;
    virtual QString CurrentProject() = 0;
    // The project's id, or false when the cache does not hold the project.
    virtual bool CachedProjectId(const QString& path, uint64_t& projectId) = 0;
};
