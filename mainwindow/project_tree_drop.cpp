/*
 * Sorts the local paths dropped on a project into folders and files, asking once for each kind
 * when its first path turns up and using that answer for the rest.
 */
#include "mainwindow/project_tree_drop.h"

#include <QFileInfo>

#include <climits>

CDropPlan CollectDroppedPaths(const QString& target, const QStringList& paths, const CDropDialogs& dialogs,
    const std::function<void(const QString& text, int kind)>& writeOutput)
{
    CDropPlan plan;
    bool folderAsked = false;
    bool fileAsked = false;
    for (const QString& path : paths) {
        if (path.isEmpty())
            continue;
        if (path == QLatin1String("/")) {
            writeOutput(QStringLiteral("You can not add the root folder: ") + path, 0);
            continue;
        }
        const QFileInfo info(path);
        // PATH_MAX counts bytes including the closing null, so the encoded length is tested and a
        // path of exactly PATH_MAX bytes is refused.
        if (!info.exists() || path.toLocal8Bit().size() >= PATH_MAX) {
            writeOutput(
                QStringLiteral("The length of path \"") + path + QStringLiteral("\" is too long."), 0);
            continue;
        }
        if (info.isDir()) {
            if (!folderAsked) {
                folderAsked = true;
                const std::optional<CAddFolderAnswer> answer = dialogs.askFolder(target, path);
                if (!answer)
                    break;
                plan.folderComment = answer->comment;
                plan.recursive = answer->recursive;
                plan.fileType = answer->fileType;
            }
            plan.folders << path;
        } else {
            if (!fileAsked) {
                fileAsked = true;
                const std::optional<CAddFileAnswer> answer = dialogs.askFile(target, path);
                // With a folder, a file and a second folder, cancelling here leaves only the first
                // folder in the plan.
                if (!answer)
                    break;
                plan.fileComment = answer->comment;
                // Folders answered with type 1 and then files with type 2 leave 2 for both.
                plan.fileType = answer->fileType;
            }
            plan.files << path;
        }
    }
    return plan;
}
