/*
 * Maps a server item to its deploy location by cutting the web root off its path and appending the
 * remainder.
 */
#include "commands/deploy_target_path.h"

#include "workspace/server_item_list_check.h"

#include <QStringList>

namespace {

QString WithSlash(const QString& path)
{
    return path.endsWith(u'/') ? path : path + u'/';
}

} // namespace

std::optional<QString> ComputeDeployTargetPath(
    const QString& webRoot, const QString& itemPath, const QString& deployPath)
{
    // The closing slash makes the prefix test stop at whole names: "$/Website/a/" does not start
    // with "$/Web/".
    const QString root = WithSlash(webRoot);
    const QString item = WithSlash(itemPath);
    if (item.compare(root, Qt::CaseInsensitive) == 0)
        return deployPath;
    if (!item.startsWith(root, Qt::CaseInsensitive))
        return std::nullopt;
    // For root "$/Web/" and item "$/Web/css/a.txt/", mid leaves "css/a.txt/" and chopped drops the
    // added slash, so no empty last name fails the check.
    const QStringList names = item.mid(root.size()).chopped(1).split(u'/');
    for (const QString& name : names)
        if (!IsUsableServerItemName(name))
            return std::nullopt;
    return WithSlash(deployPath) + names.join(u'/');
}
