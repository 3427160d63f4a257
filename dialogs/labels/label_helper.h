#pragma once

#include "connection/request_records.h"
#include "dialogs/labels/label_icons.h"
#include "foundation/digest_bytes.h"
#include "foundation/shared_records.h"

#include <QString>

#include <cstdint>
#include <vector>

class CDirectoryCache;
class CMainFrame;
class CProgressRunner;
class QWidget;

// One row of the Add to Label picker: a server item the label does not hold yet.
struct CLabelAddCandidate
{
    uint64_t itemId = 0;
    QString nameText; // left empty
    QString serverPath;
    int32_t isProject = 1;
    int32_t itemFlag = 0; // copied from the server item record
    int32_t type = 0; // copied from the server item record
    uint64_t value1 = 0; // copied from the server item record
    uint64_t version = 0; // the item's latest version
};
using CLabelAddCandidateArray = std::vector<CLabelAddCandidate>;

// The label fields of a CLabelRecord under the names the label windows use.
namespace LabelRecordField {
inline uint64_t RootId(const CLabelRecord& r)
{
    return r.value2;
}
inline const QString& ItemPath(const CLabelRecord& r)
{
    return r.text;
}
inline uint64_t ItemId(const CLabelRecord& r)
{
    return r.value3;
}
inline bool IsProject(const CLabelRecord& r)
{
    return r.flag2 != 0;
}
inline bool IsPinned(const CLabelRecord& r)
{
    return r.flag3 != 0;
}
} // namespace LabelRecordField

// Where every label window reaches the rest of the program: it runs the label operations through the
// main window's progress runner, asks the main window's item workers (ILabelWorkers) to view, get,
// branch and compare labelled versions, resolves the current server path of a labelled item, picks a
// label row's icon and collects the items of the Label Promotion window's Add command.
//
// It keeps the result code and message of its last runner operation for the window that holds it. An
// operation without a main window (or, for the workers, without a visible one or without installed
// workers) does nothing and returns 0, leaving the kept result as it was. A failed operation returns 0;
// the runner has shown the failure in the Output pane.
//
// User-interface thread only; the runner operations block behind the modal Command Status window.
class CLabelHelper
{
public:
    CLabelHelper() = default;
    virtual ~CLabelHelper() = default;

    void SetOwner(QWidget* owner) { m_owner = owner; }
    QWidget* Owner() const { return m_owner; }
    int ResultCode() const { return m_resultCode; }
    const QString& ResultMessage() const { return m_resultMessage; }
    void SetFirstSideText(const QString& text) { m_firstSide = text; }
    void SetSecondSideText(const QString& text) { m_secondSide = text; }

    // --- runner operations: 1 on success
    int RenameLabel(uint64_t labelId, const QString& newName);
    int DeleteLabel(uint64_t labelId);
    int AddItemsToLabel(uint64_t labelId, uint64_t projectEntryId, CLabelAddItemArray& items);
    int DeleteItemsFromLabel(uint64_t labelId, CLabelRemoveItemArray& items);
    int ChangeFileVersionInLabel(uint64_t labelId, uint64_t fileEntryId, uint64_t version);
    int PinItem(const QString& path, uint64_t labelId, uint64_t rootId, QString& newPath);
    int UnpinItem(const QString& path, uint64_t itemId, QString& newPath);
    int GetItemLabels(const QString& path, uint64_t itemId, CLabelRecordArray& labels);
    int GetItemLabelsEx(const QString& path, uint64_t itemId, int recursive, int includeFiles,
        int includeProjects, CLabelRecordArray& labels);
    // The versions of a file that a label may hold (added, checked in, renamed, rolled back), newest
    // first.
    int ListFileVersions(const QString& path, uint64_t fileId, CHistoryEntryArray& entries);
    // Resets the tree, then fills it with the label's items under rootPath; 1 when they were read and
    // applied. A failure leaves the tree empty.
    int GetLabelContents(uint64_t labelId, uint64_t rootId, const QString& rootPath, CDirectoryCache& tree);

    // --- main-window workers
    int ViewFile(const QString& projectPath, const QString& fileName, uint64_t itemId, uint64_t version,
        const DigestBytes& digest, uint64_t firstTime, uint64_t secondTime);
    int GetLabelledFile(const QString& projectPath, const QString& fileName, uint64_t version,
        uint64_t itemId, const DigestBytes& digest, uint64_t firstTime, uint64_t secondTime);
    int GetLabelledProject(const QString& projectPath, uint64_t itemId, uint64_t labelId, uint64_t rootId);
    int BranchFromLabel(const QString& path, uint64_t itemId, uint64_t version, uint64_t size,
        uint64_t firstTime, uint64_t secondTime);
    int BranchFromLabelEx(const QString& path, uint64_t labelId, uint64_t rootId);
    int OpenShowDifferences(const QString& path, uint64_t itemId, uint64_t version);
    int OpenShowDifferencesEx(const QString& path, uint64_t itemId);
    int CompareVersions(const QString& pathA, uint64_t idA, uint64_t versionA, const QString& pathB,
        uint64_t idB, uint64_t versionB);
    int CompareProjects(uint64_t labelIdA, uint64_t rootIdA, const QString& pathA, uint64_t labelIdB,
        uint64_t rootIdB, const QString& pathB);
    void RefreshAfterPin(const QString& path, bool isProject);

    // --- paths, icons and lists
    // The item's current server path: the given path tidied ("$" -> "$/", no trailing '/'), or where
    // the session's directory cache now finds the item's id below the base path's parent.
    static QString GetLabelItemPath(const QString& basePath, const CLabelRecord& record);
    static QString GetLabelItemPathEx(
        const QString& basePath, const QString& path, uint64_t itemId, bool isProject);
    // Icon of a label row (LabelIconKind); -1 for a row below 0.
    static int GetLabelIconIndex(const CLabelRecord& record, int row, bool ownLabelImagesOnly);
    static void GetLabelRowState(const CLabelRecord& record, bool& canPin, bool& canUnpin);
    // The server items of the tree's current project that the label does not hold, with their latest
    // versions; 0 when a request failed or any latest version came back with an error.
    int CollectProjectTargets(
        const QString& projectPath, CDirectoryCache& tree, CLabelAddCandidateArray& candidates);
    static int CollectAddTargets(const CLabelAddCandidateArray& chosen, CLabelAddItemArray& items);

private:
    // The runner when a main window exists, else null.
    static CProgressRunner* Runner();
    // Keeps the outcome and says whether it succeeded.
    int Keep(int result, int statusFlag);

    QWidget* m_owner = nullptr;
    int m_resultCode = 0;
    QString m_resultMessage;
    QString m_firstSide;
    QString m_secondSide;
};

// Asks the main window for the help topic of a dialog; 0 when there is no visible main window.
int ShowDialogHelp(int dialogId, int page);
