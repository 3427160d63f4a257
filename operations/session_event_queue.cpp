#include "operations/session_event_queue.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// The code point of text at at, case folded as QChar::toCaseFolded folds it; at moves past it.
char32_t NextFolded(const QString& text, qsizetype& at)
{
    char32_t unit = text[at++].unicode();
    if (QChar::isHighSurrogate(unit) && at < text.size() && text[at].isLowSurrogate())
        unit = QChar::surrogateToUcs4(static_cast<char16_t>(unit), text[at++].unicode());
    return QChar::toCaseFolded(unit);
}

// The hash of a path without regard to case.
size_t FoldedHash(const QString& path)
{
    size_t hash = 14695981039346656037ULL;
    for (qsizetype at = 0; at < path.size();)
        hash = (hash ^ NextFolded(path, at)) * 1099511628211ULL;
    return hash;
}

bool EqualFolded(const QString& left, const QString& right)
{
    qsizetype l = 0, r = 0;
    while (l < left.size() && r < right.size())
        if (NextFolded(left, l) != NextFolded(right, r))
            return false;
    return l == left.size() && r == right.size();
}

} // namespace

QStringList SessionEventPaths::WithoutRepeats(const QStringList& paths)
{
    // Each path's hash beside its index, sorted: repeats can only sit in a run of equal hashes. A delivery
    // of a large get's 100,000 paths keeps two numbers per path rather than a folded copy of each.
    std::vector<std::pair<size_t, qsizetype>> hashed;
    hashed.reserve(static_cast<size_t>(paths.size()));
    for (qsizetype i = 0; i < paths.size(); ++i)
        hashed.emplace_back(FoldedHash(paths[i]), i);
    std::sort(hashed.begin(), hashed.end());
    std::vector<bool> repeat(static_cast<size_t>(paths.size()));
    bool anyRepeat = false;
    for (size_t run = 0; run < hashed.size();) {
        size_t end = run + 1;
        while (end < hashed.size() && hashed[end].first == hashed[run].first)
            ++end;
        for (size_t later = run + 1; later < end; ++later) {
            for (size_t earlier = run; earlier < later; ++earlier) {
                const qsizetype first = hashed[earlier].second;
                if (!repeat[static_cast<size_t>(first)]
                    && EqualFolded(paths[first], paths[hashed[later].second])) {
                    repeat[static_cast<size_t>(hashed[later].second)] = true;
                    anyRepeat = true;
                    break;
                }
            }
        }
        run = end;
    }
    if (!anyRepeat)
        return paths; // shared, not copied
    QStringList unique;
    for (qsizetype i = 0; i < paths.size(); ++i)
        if (!repeat[static_cast<size_t>(i)])
            unique.append(paths[i]);
    return unique;
}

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
            events->ProjectListingsChanged(SessionEventPaths::WithoutRepeats(event.paths.Texts()));
            break;
        case Kind::FileRecords:
            events->FileRecordsChanged(SessionEventPaths::WithoutRepeats(event.paths.Texts()));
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
