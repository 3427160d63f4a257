#pragma once

#include "commands/item_lists.h"

#include <QString>
#include <QStringList>

#include <functional>

class CDirectoryCache;

// Where a check in takes its files from, as the Check In dialog proposes it. mode 0: the one file in
// the folder where this user checked it out on this computer, else in the project's working folder,
// else in the program's folder; nothing when the cache does not hold the file. mode 1: the one
// check-out folder all the items share (nothing when they differ), else the project's working folder.
// mode 2: the project's working folder, else fixedFolder, else the program's folder. A check-out
// folder recorded for another user or computer is never proposed.
QString DefaultCheckInSource(CDirectoryCache& cache, int mode, const QString& itemPath,
    const QStringList& itemNames, const QString& fixedFolder, const CCheckOutHolder& holder);

// The local source from the From text: a relative text is taken below the project's working folder
// (slashes at either end ignored), an empty text is the working folder (mode 0: the file in it); in
// mode 0 a folder gets the file's name appended. False when a working folder was needed and
// ensureWorkingFolder did not give one.
bool ResolveCheckInSource(CDirectoryCache& cache, int mode, const QString& text, const QString& itemPath,
    const QString& firstName, const std::function<bool(const QString& project)>& ensureWorkingFolder,
    QString& localPath);
