#pragma once

#include "operations/item_path.h"
#include "operations/session_events.h"

#include <QString>
#include <QStringList>

#include <mutex>
#include <vector>

namespace SessionEventPaths {
// The paths without the repeats (compared without regard to case, each code point folded as
// QChar::toCaseFolded folds it), the first of each kept, in the order they came; the list itself, shared,
// when it holds no repeat.
QStringList WithoutRepeats(const QStringList& paths);
} // namespace SessionEventPaths

// The changes an operation makes, collected while it runs and handed to the user interface after it.
// Posting is safe from any thread (the operation's worker and the transfer threads it reports from);
// Deliver runs on the user-interface thread and calls the receiver in posting order. Consecutive
// changes of the same kind are joined into one call; a path is named once per call.
class CSessionEventQueue
{
public:
    void PostProjectListingChanged(const QString& projectPath);
    void PostFileRecordsChanged(const QStringList& filePaths);
    void PostFileRecordsChanged(const CItemPathList& filePaths);
    void PostPendingCheckinsChanged();
    void PostLoggedInStateChanged(bool loggedIn);

    // Takes every queued change and hands it to events (none are kept when events is null).
    void Deliver(ISessionEvents* events);
    bool IsEmpty() const;

private:
    enum class Kind { ProjectListings, FileRecords, PendingCheckins, LoggedInState };
    struct Event
    {
        Kind kind;
        // Kept as posted until delivery: the files of a large get by folder and name.
        CItemPathList paths;
        bool loggedIn = false;
    };
    void PostPaths(Kind kind, const CItemPathList& paths);

    mutable std::mutex m_lock;
    std::vector<Event> m_events;
};
