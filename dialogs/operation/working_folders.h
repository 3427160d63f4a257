#pragma once

#include <QString>

#include <cstdint>

class CMainFrame;
class QWidget;

// What commands need before they write files: a project's working folder (asking the user to set one
// when it is missing), a local folder created with its parents, and the local folder of an item known
// by server path and id even when it moved since. Reads the session's directory cache: user-interface
// thread only, while no operation runs.
class CWorkingFolders
{
public:
    explicit CWorkingFolders(CMainFrame& frame);

    // True when the project has, or now got through Set Working Folder, a working folder.
    bool EnsureWorkingFolder(const QString& projectPath, QWidget* parent);
    // True when the folder (of the file, with isFile) exists at the end; else an error line.
    bool CreateLocalFolder(const QString& localPath, bool isFile);
    // The local folder of the item: of its current place in the cache when found by id, else derived
    // from the nearest cached project's working folder.
    bool ResolveItemLocalFolder(
        const QString& serverPath, uint64_t itemId, bool isFile, QString& localFolder, QWidget* parent);
    // The nearest project at or above the path that the cache holds; "$/" for a path outside "$/".
    QString FindNearestCachedProject(const QString& serverPath);

private:
    CMainFrame& m_frame;
};
