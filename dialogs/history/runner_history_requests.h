/*
 * Declares the adapter that lets the history windows work through IHistoryRequests without knowing
 * the progress runner. Its methods form two groups: requests, which run an operation and answer
 * whether it succeeded, and lookups, which read the directory cache through the private Cache().
 * The object holds nothing but its reference to the runner, so it keeps no answer from one call to
 * the next.
 */
#pragma once

#include "dialogs/history/history_services.h"

// Forward declarations are enough here, since both types are used only by reference.
class CDirectoryCache;
class CProgressRunner;

// The history windows' requests over the program's progress runner and the session's directory cache.
// Each request is one runner call behind the Command Status window; a call while another operation
// runs fails at once. User-interface thread only; the runner must outlive the object.
class CRunnerHistoryRequests : public IHistoryRequests
{
public:
    explicit CRunnerHistoryRequests(CProgressRunner& runner)
        : m_runner(runner)
    { }

    bool GetFileHistory(const QString& path, uint64_t itemId, int idKnown, const QStringList& users,
        int actionFlags, int nonEmptyComments, const QString& commentText,
        const CHistorySortKeyArray& sortKeys, uint64_t from, uint64_t to,
        CHistoryEntryArray& entries) override;
    bool GetProjectHistory(const QString& path, uint64_t itemId, int idKnown, int recursive,
        const QStringList& users, const QStringList& extensions, const QStringList& substrings,
        int actionFlags, int nonEmptyComments, const QString& commentText,
        const CHistorySortKeyArray& sortKeys, uint64_t from, uint64_t to,
        CHistoryEntryArray& entries) override;
    bool GetProjectHistoryByDate(const QString& path, uint64_t itemId, int idKnown, uint64_t from,
        uint64_t to, CHistoryEntryArray& entries) override;
    bool GetAllUsers(QStringList& users) override;
    bool GetChangeSetInfo(uint64_t itemId, uint64_t changeSetKey, CChangeSetItemArray& items) override;
    bool SaveComment(uint64_t changeSetKey, const QString& comment) override;
    bool PinItem(const QString& path, uint64_t itemId, int idKnown, uint64_t version) override;
    bool PinItemById(const QString& path, uint64_t labelId, uint64_t rootId, QString& newPath) override;
    bool UnpinItem(const QString& path, uint64_t itemId, int idKnown) override;
    bool UnpinItemById(const QString& path, uint64_t itemId, int idKnown, QString& newPath) override;
    bool Rollback(
        const QString& path, uint64_t itemId, int idKnown, uint64_t version, const QString& comment) override;
    bool RefreshProject(const QString& path, uint64_t projectId, int idKnown) override;
    // Label id first, then root id, the same order as in PinItemById.
    bool GetProjectItemsByLabel(uint64_t labelId, uint64_t rootId, CServerItemInfoArray& items) override;

    QString FindFilePathById(uint64_t itemId) override;
    // Gives -1 when the cache has no record of the file, otherwise the record's type.
    int CachedFileState(const QString& path) override;
    uint64_t CachedFileId(const QString& path) override;
    QString CurrentProject() override;
    // projectId is written only when the answer is true; otherwise it keeps the caller's value.
    bool CachedProjectId(const QString& path, uint64_t& projectId) override;

private:
    CDirectoryCache& Cache();

    // Being a reference, it ties the object to one runner for its whole life.
    CProgressRunner& m_runner;
};
