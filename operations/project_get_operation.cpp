/*
 * Brings whole projects to disk by listing them on the server, loading the listing into a
 * directory cache and expanding that cache into file items. Each public get opens the operation,
 * runs its core, releases the temporary files and closes the run. The cores share one order: make
 * the local folder, list, take out unusable names, sync the cache, then feed GetFilesCore through
 * CProjectGetParts and append the rows of the dropped entries. That order matters, because
 * building the parts empties both the listing and the results.
 */
#include "operations/get_item_parts.h"
#include "operations/made_folders.h"
#include "operations/operation_client.h"
#include "operations/operation_result_codes.h"
#include "operations/project_item_expander.h"
#include "operations/server_listing_names.h"

#include <limits>

// The expansion of a cached project into items, and the three project gets: the latest versions
// (into the session's cache), at a version and by label (each through a private cache).

namespace {

// Entries of a listing that cannot become local files: each is named in an error line now and
// gets a failed result row after the get.
QStringList TakeOutUnusableEntries(
    COperationClient& client, CServerItemInfoArray& listing, const QString& path)
{
    QStringList dropped;
    DropUnusableListingEntries(listing, path, dropped);
    for (const QString& droppedPath : dropped)
        client.OutputStatusLine(QStringLiteral("Getting ") + droppedPath + QStringLiteral(" ... : ")
                + OperationText::UnusableServerName(),
            0);
    // Returned rather than written as rows at once, since the CProjectGetParts constructor clears
    // the results later.
    return dropped;
}

// Call it only after the parts object exists, or its constructor would wipe these rows. They carry
// item id 0 and the same text as the status line.
void AppendDroppedRows(const QStringList& dropped, COperationResultArray& results)
{
    for (const QString& path : dropped)
        results.push_back(COperationResult {
            path, 0, 1, OperationResult::BadLocalName, OperationText::UnusableServerName()});
}

// The items of a project get, whole projects at a time until a part holds a few batches, each part
// turned into result rows once done: a get of a large tree holds the items of one part, not one per
// file. The listing the cache was filled from is let go here, before any item is made.
class CProjectGetParts : public CGetItemParts
{
public:
    // A threshold, not a cap: Expand checks it only between projects. With 1,990 items held, a
    // next project of 5,000 files is still taken whole and the part grows to 6,990.
    static constexpr size_t kPartItems = 2000;

    // The listing must already have been synced into the expander's cache, because it is emptied
    // here. The expander, results and made are held by reference and have to outlive this object;
    // dropped is only counted.
    CProjectGetParts(CProjectItemExpander& expander, CServerItemInfoArray& listing,
        const QStringList& dropped, COperationResultArray& results, CMadeFolders& made,
        bool newestVersions = false)
        : m_expander(expander)
        , m_itemCount(listing.empty() ? 0 : listing.size() - 1) // entry 0 is the project itself
        , m_results(results)
        , m_made(made)
        , m_newestVersions(newestVersions)
    {
        // The member initializers have already taken the count. Assigning a fresh array, unlike a
        // clear, also lets go of the storage.
        listing = CServerItemInfoArray {};
        m_results.clear();
        // Leaves room for the dropped rows appended later: 9 entries left in the listing and 2
        // dropped reserve 8 + 2 = 10 rows.
        m_results.reserve(m_itemCount + static_cast<size_t>(dropped.size()));
    }

    // Fixed from the listing before anything is expanded. Sub-projects may still be skipped, so
    // the parts need not add up to it.
    size_t ItemCount() const override { return m_itemCount; }
    bool NextPart(COperationItemArray& items) override
    {
        // Expand appends and compares the whole array with the threshold, so leftovers would count
        // towards the new part.
        items.clear();
        // A part may come out empty when all its projects were skipped: the walk goes on.
        while (items.empty() && m_expander.Expand(items, kPartItems)) { }
        return !items.empty();
    }
    // True is no promise of another item: the projects left may all be skipped, and NextPart then
    // returns false.
    bool HasMoreParts() const override { return m_expander.HasMore(); }
    void PartDone(COperationItemArray& items) override
    {
        // Every item gets a row, failed or not, in the order of the walk. Its message is moved
        // out, so the item is of no use afterwards.
        for (COperationItem& item : items)
            m_results.push_back(
                COperationResult {RowPath(item), item.itemId, 1, item.result, std::move(item.message)});
        items.clear();
    }
    bool AreNewestVersions() const override { return m_newestVersions; }
    CMadeFolders* MadeFolders() override { return &m_made; }

private:
    CProjectItemExpander& m_expander;
    const size_t m_itemCount;
    COperationResultArray& m_results;
    CMadeFolders& m_made; // the project's folder and those the expansion makes
    const bool m_newestVersions;
};

} // namespace

// Returns 0 with items untouched when the cache lacks the project, otherwise 1, even if no item
// was added. Folders made here are not recorded anywhere, as no CMadeFolders is given to the
// expander.
int COperationClient::ExpandProjectItems(const QString& projectPath, const QString& localFolder,
    int recursive, int buildTree, int includeCloaked, int createFolders, CDirectoryCache& cache,
    COperationItemArray& items, const QString& workingFolder)
{
    CProjectItemExpander expander(*this, cache, projectPath, localFolder,
        {recursive, buildTree, includeCloaked, createFolders}, workingFolder);
    if (!expander.ProjectExists())
        return 0;
    // The threshold can never be reached, so one call walks the entire tree.
    expander.Expand(items, std::numeric_limits<size_t>::max());
    return 1;
}

int COperationClient::GetProject(const QString& projectPath, uint64_t projectId, int idKnown,
    const QString& localFolder, int recursive, int buildTree, const CGetOptions& options, int& cancelled,
    QString& message, COperationResultArray& results)
{
    BeginOperation(QStringLiteral("Getting project..."));
    cancelled = 0;
    SetProgressRange(0, 100);
    // Owned here rather than in the core, so that one release covers each of the core's early
    // returns.
    QStringList readFiles;
    const int result = GetProjectCore(readFiles, projectPath, projectId, idKnown, localFolder, recursive,
        buildTree, options, cancelled, message, results);
    ReleaseTempFiles(readFiles);
    return CloseItemRun(result, cancelled, results, QStringLiteral("Get project completed"),
        QStringLiteral("Get project"), message);
}

// Returns before the parts are built leave results as the caller passed it.
int COperationClient::GetProjectCore(QStringList& readFiles, const QString& projectPath, uint64_t projectId,
    int idKnown, const QString& localFolder, int recursive, int buildTree, const CGetOptions& options,
    int& cancelled, QString& message, COperationResultArray& results)
{
    CMadeFolders made;
    // Done before the server is asked, so an unusable target folder fails without a listing.
    if (EnsureLocalFolder(localFolder, &made) == 0) {
        OutputStatusLine(LocalFolderFailure(localFolder, false), 0);
        return OperationResult::ProjectFolderNotCreated;
    }
    SetProgressRange(0, 100);
    // The listing call below takes no idKnown flag, so the id has to be resolved first.
    if (idKnown == 0) {
        if (const int result = GetProjectId(projectPath, projectId, message); result != 0) {
            OutputStatusLine(message, 0);
            return result;
        }
    }
    CServerItemInfoArray listing;
    int exists = 0;
    int deleted = 0;
    const int listed = GetSubItems(projectPath, projectId, recursive == 0, recursive != 0, true, listing,
        exists, deleted, cancelled, message);
    if (listed != 0) {
        OutputStatusLine(message, 0);
        return listed;
    }
    // A zero result code alone does not prove the project is there; a deleted one is treated as
    // missing.
    if (exists == 0 || deleted != 0) {
        OutputStatusLine(OperationText::ProjectNotFound(), 0);
        return OperationResult::NotFound;
    }
    // Must come before the sync, or the unusable names would enter the cache and be expanded into
    // items.
    const QStringList dropped = TakeOutUnusableEntries(*this, listing, projectPath);
    // The server has just listed the project: a project the tree has not shown yet is added.
    EnsureProjectInCache(projectPath, GetDirectoryCache());
    if (const int result = SyncProjectTree(listing, projectPath, recursive == 0 ? 1 : 0, nullptr, message);
        result != 0) {
        OutputStatusLine(message, 0);
        return result;
    }
    // Cloaked sub-projects are skipped here, and the caller's buildTree decides where the others
    // go.
    CProjectItemExpander expander(
        *this, GetDirectoryCache(), projectPath, localFolder, {recursive, buildTree, 0, 1});
    // Set before GetFilesCore runs, because sub-project folders are made as the parts are
    // expanded.
    expander.RecordMadeFoldersIn(&made);
    // The server has just listed the project: its versions are the newest.
    CProjectGetParts parts(expander, listing, dropped, results, made, true);
    const int result
        = GetFilesCore(parts, readFiles, idKnown, 0, 0, options, cancelled, message, localFolder);
    AppendDroppedRows(dropped, results);
    return result;
}

int COperationClient::GetProjectAtVersion(const QString& projectPath, uint64_t projectId, int idKnown,
    const QString& localFolder, uint64_t version, int recursive, const CGetOptions& options, int& cancelled,
    QString& message, COperationResultArray& results)
{
    BeginOperation(QStringLiteral("Getting project..."));
    cancelled = 0;
    SetProgressRange(0, 100);
    QStringList readFiles;
    const int result = GetProjectAtVersionCore(readFiles, projectPath, projectId, idKnown, localFolder,
        version, recursive, options, cancelled, message, results);
    ReleaseTempFiles(readFiles);
    return CloseItemRun(
        result, cancelled, results, OperationText::Completed(), QStringLiteral("Get project"), message);
}

// idKnown goes along with the listing request, so no separate id lookup is made here.
int COperationClient::GetProjectAtVersionCore(QStringList& readFiles, const QString& projectPath,
    uint64_t projectId, int idKnown, const QString& localFolder, uint64_t version, int recursive,
    const CGetOptions& options, int& cancelled, QString& message, COperationResultArray& results)
{
    CMadeFolders made;
    if (EnsureLocalFolder(localFolder, &made) == 0) {
        OutputStatusLine(LocalFolderFailure(localFolder, false), 0);
        return OperationResult::FolderNotCreated;
    }
    CServerItemInfoArray listing;
    QString listedPath;
    const int listed = GetSubItemsAtVersion(projectPath, projectId, idKnown != 0, version, recursive == 0,
        recursive != 0, true, listing, listedPath, cancelled, message);
    if (listed != 0) {
        OutputStatusLine(message, 0);
        return listed;
    }
    const QStringList dropped = TakeOutUnusableEntries(*this, listing, projectPath);
    // Starts empty and must outlive the expander, which refers to it. Older versions thus stay out
    // of the session's cache.
    CDirectoryCache versionCache;
    EnsureProjectInCache(projectPath, versionCache);
    if (const int result
        = SyncProjectTree(listing, projectPath, recursive == 0 ? 1 : 0, &versionCache, message);
        result != 0) {
        OutputStatusLine(message, 0);
        return result;
    }
    // buildTree is fixed at 1, so sub-project folders come from their names and not from working
    // folders looked up in this fresh cache. Cloaked sub-projects are included.
    CProjectItemExpander expander(*this, versionCache, projectPath, localFolder, {recursive, 1, 1, 1});
    expander.RecordMadeFoldersIn(&made);
    CProjectGetParts parts(expander, listing, dropped, results, made);
    const int result
        = GetFilesCore(parts, readFiles, idKnown, 1, 0, options, cancelled, message, localFolder);
    AppendDroppedRows(dropped, results);
    return result;
}

// Takes the project id before the label id, the reverse of the session call in the core. Both are
// uint64_t, so a swap compiles silently.
int COperationClient::GetProjectByLabel(uint64_t projectId, uint64_t labelId, const QString& projectPath,
    const QString& localFolder, int recursive, const CGetOptions& options, int& cancelled, QString& message,
    COperationResultArray& results)
{
    BeginOperation(QStringLiteral("Getting project..."));
    cancelled = 0;
    SetProgressRange(0, 100);
    QStringList readFiles;
    const int result = GetProjectByLabelCore(readFiles, projectId, labelId, projectPath, localFolder,
        recursive, options, cancelled, message, results);
    ReleaseTempFiles(readFiles);
    return CloseItemRun(
        result, cancelled, results, OperationText::Completed(), QStringLiteral("Get project"), message);
}

int COperationClient::GetProjectByLabelCore(QStringList& readFiles, uint64_t projectId, uint64_t labelId,
    const QString& projectPath, const QString& localFolder, int recursive, const CGetOptions& options,
    int& cancelled, QString& message, COperationResultArray& results)
{
    CMadeFolders made;
    if (EnsureLocalFolder(localFolder, &made) == 0) {
        OutputStatusLine(LocalFolderFailure(localFolder, false), 0);
        return OperationResult::FolderNotCreated;
    }
    CServerItemInfoArray listing;
    QString text;
    // The wire takes the label first, then the project (as the history windows send a label entry).
    const int listed
        = CClientSession::GetProjectByLabel(labelId, projectId, listing, text, cancelled, message);
    if (listed != 0) {
        OutputStatusLine(message, 0);
        return listed;
    }
    const QStringList dropped = TakeOutUnusableEntries(*this, listing, projectPath);
    CDirectoryCache labelCache;
    EnsureProjectInCache(projectPath, labelCache);
    // The label request carries no recursive flag; depth is limited only here and in the expander.
    if (const int result
        = SyncProjectTree(listing, projectPath, recursive == 0 ? 1 : 0, &labelCache, message);
        result != 0) {
        OutputStatusLine(message, 0);
        return result;
    }
    CProjectItemExpander expander(*this, labelCache, projectPath, localFolder, {recursive, 1, 1, 1});
    expander.RecordMadeFoldersIn(&made);
    CProjectGetParts parts(expander, listing, dropped, results, made);
    // The first 1 is idKnown: this get has no such parameter and relies on the caller's projectId.
    const int result = GetFilesCore(parts, readFiles, 1, 1, 0, options, cancelled, message, localFolder);
    // Runs whatever GetFilesCore returned, so dropped entries are reported after a failed get too.
    AppendDroppedRows(dropped, results);
    return result;
}
