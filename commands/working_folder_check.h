#pragma once

#include <QString>

#include <functional>

class CDirectoryCache;
class IItemCommandDialogs;
class QWidget;

// Shows the Set Working Folder dialog for the project, modally.
using SetWorkingFolderDialog = std::function<void(const QString& projectPath, QWidget* parent)>;

// Makes sure the project has a working folder before files are written or read for it: when it has
// none, the user is asked (OK/Cancel) and, on OK, sets one in the Set Working Folder dialog. True when
// the project has a working folder at the end. User-interface thread, between operations.
bool EnsureWorkingFolder(CDirectoryCache& cache, const QString& projectPath,
    const SetWorkingFolderDialog& setWorkingFolder, QWidget* parent);
bool EnsureWorkingFolder(
    CDirectoryCache& cache, const QString& projectPath, IItemCommandDialogs& dialogs, QWidget* parent);

// Creates the local folder of path (its folder part when isFile) with every missing parent; on
// failure writes "Error creating local folder <folder>" as an error line and returns false.
bool CreateLocalFolder(
    const QString& path, bool isFile, const std::function<void(const QString& text, int kind)>& writeOutput);
