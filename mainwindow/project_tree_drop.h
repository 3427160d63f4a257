#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// What the Add Folder dialog answers for the folders of one drop.
struct CAddFolderAnswer
{
    QString comment;
    bool recursive = false;
    int fileType = 0;
};

// What the Add File dialog answers for the files of one drop.
struct CAddFileAnswer
{
    QString comment;
    int fileType = 0;
};

// The local folders and files dropped on a project, with what the dialogs answered. The drop keeps one
// file type: the dialog answered last decides it for folders and files alike.
struct CDropPlan
{
    QStringList folders;
    QStringList files;
    QString folderComment;
    bool recursive = false;
    QString fileComment;
    int fileType = 0;
};

// The dialogs a drop asks (the first folder and the first file each ask once); nullopt when cancelled.
struct CDropDialogs
{
    std::function<std::optional<CAddFolderAnswer>(const QString& target, const QString& folder)> askFolder;
    std::function<std::optional<CAddFileAnswer>(const QString& target, const QString& file)> askFile;
};

// Collects the dropped local paths in order: a root folder is refused with an error line, an unreadable
// or over-long path is skipped, a cancelled dialog ends the collection (what was collected stays).
CDropPlan CollectDroppedPaths(const QString& target, const QStringList& paths, const CDropDialogs& dialogs,
    const std::function<void(const QString& text, int kind)>& writeOutput);
