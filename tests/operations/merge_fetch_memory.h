#pragma once

#include "foundation/memory_file_body.h"
#include "tests/server/request_context.h"
#include "tests/server/test_server.h"
#include "tests/support/memory_budget_scope.h"
#include "transfer/received_file_batch.h"

#include <QString>

#include <mutex>
#include <string>
#include <vector>

// Watches, while it lives, whether the files a run receives for a merge (named with marker: the two
// versions the merge program reads from disk) passed through the file layer's memory on their way:
// the memory in use as each takes its name, against what was in use when the server was last asked
// for files. A package received into memory is still held while its files take their names, so the
// memory then shows where it was received. The budget is set for the watch's life, so that memory
// is there to be taken. One watch at a time; the server's get handler is wrapped meanwhile.
class MergeFetchMemoryWatch
{
public:
    MergeFetchMemoryWatch(testserver::TestServer& server, const QString& marker)
        : m_server(server)
    {
        testserver::DispatchTable table;
        testserver::RegisterGetHandlers(table);
        m_getHandler = table.at(kGetFiles);
        {
            std::lock_guard lock(State().mutex);
            State().Reset(marker);
        }
        m_server.SetHandler(
            kGetFiles, [handler = m_getHandler](testserver::RequestContext& ctx, testserver::Reply& reply) {
                {
                    std::lock_guard lock(State().mutex);
                    State().inUseWhenAsked = GetMemoryInUse();
                }
                handler(ctx, reply);
            });
        CReceivedFileBatch::SetSyncObserverForTesting(&NoteNamed);
    }
    ~MergeFetchMemoryWatch()
    {
        CReceivedFileBatch::SetSyncObserverForTesting(nullptr);
        m_server.SetHandler(kGetFiles, m_getHandler);
    }
    MergeFetchMemoryWatch(const MergeFetchMemoryWatch&) = delete;
    MergeFetchMemoryWatch& operator=(const MergeFetchMemoryWatch&) = delete;

    // How many files named with the marker took their names.
    size_t Received() const
    {
        std::lock_guard lock(State().mutex);
        return State().named.size();
    }

    // Those that took their names with more memory in use than when they were asked for, with both
    // amounts; "" when none did.
    std::string ThroughMemory() const
    {
        std::lock_guard lock(State().mutex);
        std::string found;
        for (const Named& file : State().named)
            if (file.inUse > file.inUseWhenAsked)
                found += file.path.toStdString() + " (" + std::to_string(file.inUse) + " bytes in use, "
                    + std::to_string(file.inUseWhenAsked) + " when asked) ";
        return found;
    }

private:
    static constexpr int32_t kGetFiles = 35;

    struct Named
    {
        QString path;
        uint64_t inUse;
        uint64_t inUseWhenAsked;
    };
    struct Watched
    {
        std::mutex mutex;
        QString marker;
        uint64_t inUseWhenAsked = 0;
        std::vector<Named> named;

        void Reset(const QString& newMarker)
        {
            marker = newMarker;
            inUseWhenAsked = 0;
            named.clear();
        }
    };

    static Watched& State()
    {
        static Watched state;
        return state;
    }

    static void NoteNamed(CReceivedFileBatch::SyncStep step, const QString& path)
    {
        if (step != CReceivedFileBatch::SyncStep::Renamed)
            return;
        const uint64_t inUse = GetMemoryInUse();
        std::lock_guard lock(State().mutex);
        if (path.contains(State().marker))
            State().named.push_back({path, inUse, State().inUseWhenAsked});
    }

    const MemoryBudgetScope m_budget {uint64_t(64) << 20};
    testserver::TestServer& m_server;
    testserver::Handler m_getHandler;
};
