#include "operations/session_event_queue.h"

void CSessionEventQueue::PostPaths(Kind kind, const QStringList& paths)
{
    std::lock_guard lock(m_lock);
    if (m_events.empty() || m_events.back().kind != kind)
        m_events.push_back(Event {kind, {}, false});
    QStringList& joined = m_events.back().paths;
    for (const QString& path : paths)
        if (!joined.contains(path, Qt::CaseInsensitive))
            joined.append(path);
}

void CSessionEventQueue::PostProjectListingChanged(const QString& projectPath)
{
    PostPaths(Kind::ProjectListings, QStringList {projectPath});
}

void CSessionEventQueue::PostFileRecordsChanged(const QStringList& filePaths)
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
            events->ProjectListingsChanged(event.paths);
            break;
        case Kind::FileRecords:
            events->FileRecordsChanged(event.paths);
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
