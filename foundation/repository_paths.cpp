// Server paths, local paths and the program's folders.
#include "foundation/global_functions.h"
#include "platform/app_folders.h"

#include <QFile>
#include <QStandardPaths>

#include <filesystem>
#include <system_error>

namespace {

const QString kRoot = QStringLiteral("$/");

// Puts the organization and application folders below the standard location. An empty base is
// handed back as it is, because joining onto it would give a path directly under "/" and hide the
// failure from the callers, which test for an empty result. Nothing is created here.
QString ProductSubfolder(QStandardPaths::StandardLocation location)
{
    QString base = QStandardPaths::writableLocation(location);
    if (base.isEmpty())
        return QString();
    return CGlobalFunctions::JoinLocalPath(
        CGlobalFunctions::JoinLocalPath(base, QString::fromLatin1(AppIdentity::Organization)),
        QString::fromLatin1(AppIdentity::Application));
}

} // namespace

// Cuts at the last slash: "$/a/b" gives "$/a". For "$/a" and for "$/" itself the cut leaves a bare
// "$", which becomes the root again.
QString CGlobalFunctions::GetParentPath(const QString& path)
{
    qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return kRoot;
    QString parent = path.left(slash);
    return parent == QStringLiteral("$") ? kRoot : parent;
}

// Without a slash the search gives -1 and the whole text is the name. A path ending in '/', the
// root among them, has nothing behind the slash and gives "$/".
QString CGlobalFunctions::GetItemName(const QString& path)
{
    QString name = path.mid(path.lastIndexOf(u'/') + 1);
    return name.isEmpty() ? kRoot : name;
}

QString CGlobalFunctions::JoinServerPath(const QString& parent, const QString& name)
{
    // The root already ends in its slash: "$/" and "a" give "$/a", while "$/a" and "b" give
    // "$/a/b".
    if (IsSameServerPath(parent, kRoot))
        return parent + name;
    return parent + u'/' + name;
}

bool CGlobalFunctions::IsSameServerPath(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

QString CGlobalFunctions::JoinLocalPath(const QString& folder, const QString& name)
{
    if (folder.endsWith(u'/'))
        return folder + name;
    return folder + u'/' + name;
}

int CGlobalFunctions::IsAbsoluteLocalPath(const QString& path)
{
    return path.startsWith(u'/') ? 1 : 0;
}

void CGlobalFunctions::GetProgramFolder(QString& folder, QString& name)
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    // When the link cannot be read the full path is empty, and so are both results.
    const QString full = error ? QString() : QFile::decodeName(program.c_str());
    const qsizetype slash = full.lastIndexOf(u'/');
    folder = slash < 0 ? QString() : full.left(slash);
    name = full.mid(slash + 1);
    // A program directly in the root folder has its slash at 0, so the cut above gave an empty
    // folder.
    if (slash == 0)
        folder = QStringLiteral("/");
}

int CGlobalFunctions::GetAppDataFolder(QString& folder)
{
    folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return folder.isEmpty() ? 0 : 1;
}

int CGlobalFunctions::GetProductFolder(QString& folder)
{
    folder = ProductSubfolder(QStandardPaths::GenericDataLocation);
    return folder.isEmpty() ? 0 : 1;
}

int CGlobalFunctions::GetConfigFolder(QString& folder)
{
    folder = ProductSubfolder(QStandardPaths::GenericConfigLocation);
    return folder.isEmpty() ? 0 : 1;
}

int CGlobalFunctions::GetDefaultTempFolder(QString& folder)
{
    folder = ProductSubfolder(QStandardPaths::GenericCacheLocation);
    if (folder.isEmpty())
        return 0;
    folder = JoinLocalPath(folder, QStringLiteral("temp"));
    return 1;
}
