#include "operations/merge_backups.h"

#include "foundation/global_functions.h"
#include "platform/file_descriptor.h"
#include "transfer/folder_sync_list.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr int kMaxSameSecond = 1000;

// "name.20261216-112233[-n][.what].ext" for the item's file name "name.ext".
QString CopyName(const QString& itemName, const QString& what, const QDateTime& now, int n)
{
    const QString fileName = itemName.mid(itemName.lastIndexOf(u'/') + 1);
    const qsizetype dot = fileName.lastIndexOf(u'.');
    const bool hasSuffix = dot > 0;
    QString name = hasSuffix ? fileName.left(dot) : fileName;
    name += u'.' + now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    if (n > 0)
        name += u'-' + QString::number(n);
    if (!what.isEmpty())
        name += u'.' + what;
    if (hasSuffix)
        name += fileName.mid(dot);
    return name;
}

bool CopyInto(const QString& source, int out)
{
    const CFileDescriptor in = OpenDescriptor(QFile::encodeName(source).constData(), O_RDONLY);
    return in.IsOpen() && CopyAll(in.Get(), out) == 0 && ::fsync(out) == 0;
}

bool EnsurePrivateFolder(const QString& folder)
{
    if (!QDir().mkpath(folder))
        return false;
    return QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The folders on the way to folder that do not exist yet, which making it makes.
QStringList MissingFolders(const QString& folder)
{
    QStringList missing;
    for (QString path = folder; !QFileInfo::exists(path); path = QFileInfo(path).path())
        missing.append(path);
    return missing;
}

// A synced copy is kept only once its name is on disk too: its folder synced, and each folder made for
// it synced in its parent. 0, or the error of the first sync that failed.
int SyncEntries(const QString& folder, const QStringList& made)
{
    int error = CFolderSyncList::SyncFolder(folder);
    for (qsizetype i = 0; error == 0 && i < made.size(); ++i)
        error = CFolderSyncList::SyncFolder(QFileInfo(made[i]).path());
    return error;
}

} // namespace

QString MergeBackups::Folder()
{
    QString product;
    if (CGlobalFunctions::GetProductFolder(product) == 0)
        return QString();
    return CGlobalFunctions::JoinLocalPath(product, QStringLiteral("merge backups"));
}

bool MergeBackups::Keep(
    const QString& path, const QString& itemName, const QString& what, QString& keptPath, QString& error)
{
    const QString folder = Folder();
    error = QStringLiteral("Your copy of %1 could not be kept in %2").arg(path, folder);
    if (folder.isEmpty())
        return false;
    const QStringList made = MissingFolders(folder);
    if (!EnsurePrivateFolder(folder))
        return false;
    const QDateTime now = QDateTime::currentDateTime();
    for (int n = 0; n < kMaxSameSecond; ++n) {
        const QString candidate = CGlobalFunctions::JoinLocalPath(folder, CopyName(itemName, what, now, n));
        CFileDescriptor out(CGlobalFunctions::CreateExclusiveFile(candidate, 0600));
        if (!out.IsOpen()) {
            if (errno == EEXIST)
                continue;
            error += QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        const bool copied = CopyInto(path, out.Get());
        if (out.Close() != 0 || !copied) {
            QFile::remove(candidate);
            return false;
        }
        if (const int synced = SyncEntries(folder, made); synced != 0) {
            error += QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(synced));
            QFile::remove(candidate);
            return false;
        }
        keptPath = candidate;
        error.clear();
        return true;
    }
    return false;
}
