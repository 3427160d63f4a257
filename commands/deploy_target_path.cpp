#include "commands/deploy_target_path.h"

#include "foundation/name_checks.h"

#include <QStringList>

namespace {

QString WithSlash(const QString& path)
{
    return path.endsWith(u'/') ? path : path + u'/';
}

bool IsSafeName(const QString& name)
{
    QString message;
    return !name.isEmpty() && name == name.trimmed() && name.count(u'.') != name.size()
        && !name.contains(QChar(0)) && ValidateFileName(name, message);
}

} // namespace

std::optional<QString> ComputeDeployTargetPath(
    const QString& webRoot, const QString& itemPath, const QString& deployPath)
{
    const QString root = WithSlash(webRoot);
    const QString item = WithSlash(itemPath);
    if (item.compare(root, Qt::CaseInsensitive) == 0)
        return deployPath;
    if (!item.startsWith(root, Qt::CaseInsensitive))
        return std::nullopt;
    const QStringList names = item.mid(root.size()).chopped(1).split(u'/');
    for (const QString& name : names)
        if (!IsSafeName(name))
            return std::nullopt;
    return WithSlash(deployPath) + names.join(u'/');
}
