#pragma once

#include <QString>
#include <QStringList>

// What an operation changed in the session's state, as the main window learns it. The user interface
// implements it; tests fake it. Every call comes on the user-interface thread once the operation that
// made the change has ended, in the order the changes were made, so a view refreshes its own copy of
// the rows it shows instead of reading the session while an operation runs.
class ISessionEvents
{
public:
    virtual ~ISessionEvents() = default;
    // The listings of these projects (server paths) changed in the directory cache.
    virtual void ProjectListingsChanged(const QStringList& projectPaths) = 0;
    // The cached records of these files (server paths) changed.
    virtual void FileRecordsChanged(const QStringList& filePaths) = 0;
    // The list of this user's pending check-ins was read anew and differs.
    virtual void PendingCheckinsChanged() = 0;
    // The session logged in (true) or lost its login (false).
    virtual void LoggedInStateChanged(bool loggedIn) = 0;
};
