#include "operations/session_event_queue.h"

#include <QSet>

namespace {

// The paths without the repeats (compared without regard to case), in the order they came.
QStringList WithoutRepeats(const QStringList& paths)
{
    QStringList unique;
    unique.reserve(paths.size());
    QSet<QString> seen;
    seen.reserve(paths.size());
    for (const QString& path : paths) {
        const qsizetype before = seen.size();
        seen.insert(path.toCaseFolded());
        if (seen.size() != before)
            unique.append(path);
    }
    return unique;
}

} // namespace

void CSessionEventQueue::PostPaths(Kind kind, const CItemPathList& paths)
{
    std::lock_guard lock(m_lock);
    if (m_events.empty() || m_events.back().kind != kind)
        m_events.push_back(Event {kind, {}, false});
    // Repeats are dropped at delivery: a search per posted path would cost a get of many files time
    // that grows with the square of their number.
    m_events.back().paths.Append(paths); // the lists of names shared, not copied
}

void CSessionEventQueue::PostProjectListingChanged(const QString& projectPath)
{
    PostPaths(Kind::ProjectListings, CItemPathList(QStringList {projectPath}));
}

void CSessionEventQueue::PostFileRecordsChanged(const QStringList& filePaths)
{
    PostPaths(Kind::FileRecords, CItemPathList(filePaths));
}

void CSessionEventQueue::PostFileRecordsChanged(const CItemPathList& filePaths)
{
    PostPaths(Kind::FileRecords, filePaths);
}

void CSessionEventQueue::PostPendingCheckinsChanged()
{
    std::lock_guard lock(m_lock);
    if (m_events.empty() || m_events.back().kind != Kind::PendingCheckins)
        m_events.push_back(Event {Kind::PendingCheckins, {}, false});
}

void CSessionEventQueue::PostLoggedInStateChanged(bool loggedIn)
{
    std::lock_guard lock(m_lock);
    if (!m_events.empty() && m_events.back().kind == Kind::LoggedInState)
        m_events.back().loggedIn = loggedIn;
    else
        m_events.push_back(Event {Kind::LoggedInState, {}, loggedIn});
}

bool CSessionEventQueue::IsEmpty() const
{
    std::lock_guard lock(m_lock);
    return m_events.empty();
}

void CSessionEventQueue::Deliver(ISessionEvents* events)
{
    std::vector<Event> taken;
    {
        std::lock_guard lock(m_lock);
        taken.swap(m_events);
    }
    if (events == nullptr)
        return;
    // The receiver runs outside the lock: it may read the session, and nothing runs meanwhile.
    for (const Event& event : taken) {
        switch (event.kind) {
        case Kind::ProjectListings:
            events->ProjectListingsChanged(WithoutRepeats(event.paths.Texts()));
            break;
        case Kind::FileRecords:
            events->FileRecordsChanged(WithoutRepeats(event.paths.Texts()));
            break;
        case Kind::PendingCheckins:
            events->PendingCheckinsChanged();
            break;
        case Kind::LoggedInState:
            events->LoggedInStateChanged(event.loggedIn);
            break;
        }
    }
}
