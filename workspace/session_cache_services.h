#pragma once

#include "foundation/request_item_records.h"
#include "foundation/shared_records.h"
#include "workspace/cache_tree_sync.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class CClientSession;
class CDirectoryCache;
class COwnedObjectMap;

// The tree sync's services over a live session: the listing and item-id requests, the pending
// check-ins kept in step with the server's change stamp, the session's web-project records and
// the running operation's status lines. It lives as long as the session it serves, because it
// keeps the pending check-ins list and the stamp it was read at.
class CSessionCacheServices : public ICacheSyncServices
{
public:
    using OutputFunction = std::function<void(const QString& text, int kind)>;
    using PendingCheckinsFunction = std::function<void(const CPendingCheckinArray& items)>;

    CSessionCacheServices(CClientSession& session, const COwnedObjectMap& webProjects, OutputFunction output);

    void OutputStatusLine(const QString& text, int kind) override;
    // Request 116 for the one path, named by path. A failed request writes "Getting Items ID... "
    // and its message as an error line and returns its code; otherwise the id and the message are
    // those of the reply's row, and the row's result is returned.
    int LookupItemId(const QString& path, uint64_t& itemId, QString& message) override;
    int GetSubItems(const QString& path, uint64_t itemId, bool byId, bool option1, bool option2,
        CServerItemInfoArray& items, int& exists, int& deleted, int& cancelled, QString& message) override;
    // RefreshPendingCheckins; a failure is written as an error line.
    void CheckPendingCheckins(bool forced) override;
    void LookupWebProjects(const QString& path, CWebProjectEntryArray& entries) override;

    // Re-reads the pending check-ins (request 516) when forced or when the server's change stamp
    // has moved past the stamp the list was read at; a forced read takes the whole list as the server
    // has it now, whatever its stamp. 0 or the request's code; a failure leaves the stamps and the
    // list as they were.
    int RefreshPendingCheckins(bool forced, int& cancelled, QString& message);
    // Both stamps back to 0, as the login and the repository selection need.
    void ResetChangeStamps();
    const CPendingCheckinArray& GetPendingCheckins() const { return m_pendingCheckins; }
    uint64_t GetPendingCheckinsListStamp() const { return m_listStamp; }
    // Grows each time a read brings another list: at a new stamp, or other rows at the same one (a
    // project renamed moves no check out, so no stamp). Back to 0 with the stamps.
    uint64_t GetPendingCheckinsGeneration() const { return m_listGeneration; }
    // Called with a newly received list, to bring the directory cache up to it.
    void SetPendingCheckinsHandler(PendingCheckinsFunction handler)
    {
        m_onPendingCheckins = std::move(handler);
    }

    // Before items are deleted: request 19 for the project of the first path, by its cached id when
    // the cache knows one. Only the request's result and message come back.
    int CheckParentProject(const QStringList& repositoryPaths, CDirectoryCache& cache, QString& message);

private:
    CClientSession& m_session;
    const COwnedObjectMap& m_webProjects;
    OutputFunction m_output;
    PendingCheckinsFunction m_onPendingCheckins;
    CPendingCheckinArray m_pendingCheckins;
    uint64_t m_listStamp = 0;
    uint64_t m_listGeneration = 0;
};
