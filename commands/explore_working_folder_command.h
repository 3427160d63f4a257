#pragma once

#include <QString>

class CMainFrame;

// Explore Working Folder: opens the current project's working folder (its own, else the one derived
// from the nearest mapped project above it) in the desktop's file manager through the launcher.
// Enabled while logged in, when the cache holds the current project and its working folder exists on
// disk as a folder. User-interface thread; the frame must outlive the object.
class CExploreWorkingFolderCommand
{
public:
    explicit CExploreWorkingFolderCommand(CMainFrame& frame)
        : m_frame(frame)
    { }

    void Install();

private:
    // The current project's working folder when it is an existing folder, else empty.
    QString ExistingWorkingFolder() const;

    CMainFrame& m_frame;
};
