#pragma once

#include "commands/item_groups.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

class CDirectoryCache;
struct CCachedFileInfo;

// The parallel arrays a file operation of the runner takes: entry N of each belongs to one item.
// The builders append; they never empty the lists first.
struct CRunnerItemLists
{
    QStringList serverPaths;
    std::vector<uint64_t> itemIds;
    std::vector<uint64_t> secondValues; // versions, where the call takes them
    QStringList localPaths;

    // 1 when every id is known (none is 0), as the runner's all-ids-known flag.
    int IdsKnown() const;
};

// Who this client is: a check-out folder recorded in the directory cache belongs to this client only
// when the check out is this user's on this computer.
struct CCheckOutHolder
{
    QString userName;
    QString computerName;
};

// The folder the cached record names as the check-out folder, when the check out is held by holder
// (the user the only check-out user, the computer the check-out machine, both without regard to
// case); empty otherwise. A folder recorded for another user or computer is a path over there, and
// a record of several users' check outs names one folder for all of them: it is nobody's own.
QString HeldCheckOutFolder(const CCachedFileInfo& record, const CCheckOutHolder& holder);

// The held check-out folder of the file at serverPath, when the file there may be used on this
// computer: inside the working folder of its project, no link on the way, a regular file or
// nothing. Empty otherwise: the caller falls back to the working folder.
QString UsableHeldCheckOutFolder(CDirectoryCache& cache, const QString& serverPath,
    const CCachedFileInfo& record, const CCheckOutHolder& holder);

// Where each item of a grouped list lives locally.
enum class LocalPathMode {
    WorkingFolder = 0, // the working folder of the item's project (get of an item list)
    ResolvedFolder = 1, // the folder resolved for the item's group (get of items at versions)
    CheckOutOrWorkingFolder2 = 2, // as CheckOutOrWorkingFolder
    CheckOutTarget = 3, // the working folder of the item's project (check out of an item list)
    CheckOutOrWorkingFolder = 4, // the held check-out folder, else the working folder (undo, check in)
};

// Names selected in the file list. single: the first name only, with localTarget the file's path;
// else every non-empty name, each joined to localTarget as a folder.
void BuildFileItemLists(CDirectoryCache& cache, const QString& project, const QString& localTarget,
    bool single, const QStringList& names, CRunnerItemLists& lists);

// Names selected for an undo: each file in its held check-out folder, else in the working folder.
void BuildUndoFileItemLists(CDirectoryCache& cache, const QString& project, const QStringList& names,
    const CCheckOutHolder& holder, CRunnerItemLists& lists);

// Grouped items in the map's order. With createFolders each group's working folder is created first;
// a failure writes "Error creating local folder <folder>" (an error line) and returns false. Items
// the cache does not hold keep the id given with them.
bool BuildItemListsFromGroups(CDirectoryCache& cache, const CItemGroupMap& groups, bool createFolders,
    LocalPathMode mode, const CCheckOutHolder& holder, CRunnerItemLists& lists,
    const std::function<void(const QString& text, int kind)>& writeOutput);
