// Steps the file and project forms of check out and undo check out share: the items of the caller's
// lists, and the project's id, listing and directory cache brought in step with it.
#include "operations/operation_client.h"

#include "operations/operation_result_codes.h"
#include "operations/server_listing_names.h"

int COperationClient::ListProjectIntoCache(const QString& projectPath, uint64_t projectId, int idKnown,
    int recursive, const QString& linePrefix, QStringList& droppedPaths, int& cancelled, QString& message)
{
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
    if (exists == 0 || deleted != 0) {
        OutputStatusLine(OperationText::ProjectNotFound(), 0);
        return OperationResult::NotFound;
    }
    // Entries whose names cannot become local names fail alone; the rest of the project goes on.
    DropUnusableListingEntries(listing, projectPath, droppedPaths);
    for (const QString& dropped : droppedPaths)
        OutputStatusLine(
            linePrefix + dropped + QStringLiteral(" ... : ") + OperationText::UnusableServerName(), 0);
    EnsureProjectInCache(projectPath, GetDirectoryCache());
    if (const int result = SyncProjectTree(listing, projectPath, recursive == 0 ? 1 : 0, nullptr, message);
        result != 0) {
        OutputStatusLine(message, 0);
        return result;
    }
    return 0;
}

void COperationClient::AppendUnusableNameRows(const QStringList& droppedPaths, COperationResultArray& results)
{
    for (const QString& path : droppedPaths)
        results.push_back(COperationResult {
            path, 0, 1, OperationResult::BadLocalName, OperationText::UnusableServerName()});
}

bool COperationClient::BuildItemsPerId(const QStringList& serverPaths, const std::vector<uint64_t>& itemIds,
    const QStringList& localPaths, COperationItemArray& items)
{
    // One item per id (per path when no ids are given); the path lists must cover every item.
    const qsizetype count = itemIds.empty() ? serverPaths.size() : static_cast<qsizetype>(itemIds.size());
    return serverPaths.size() >= count && localPaths.size() >= count
        && BuildOperationItems(serverPaths.mid(0, count), localPaths, itemIds, {}, items);
}
