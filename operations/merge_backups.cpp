#include "operations/merge_backups.h"

#include "foundation/global_functions.h"
#include "platform/file_descriptor.h"
#include "transfer/folder_sync_list.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <tuple>
#include <vector>

namespace {

constexpr int kMaxSameSecond = 1000;
constexpr QStringView kStampFormat = u"yyyyMMdd-HHmmss";
// The longest file name the folder's file system takes, in bytes.
constexpr int kNameMax = 255;
// Room in a copy's name for what follows the item's stem: ".yyyyMMdd-HHmmss", "-999" and ".merged".
constexpr int kCopyPartsMax = 40;
// A longer suffix stays in the stem, where a long name is shortened.
constexpr int kSuffixMax = 40;
// The hexadecimal digits of the digest that tells shortened names apart.
constexpr int kDigestDigits = 16;

// text with '%', '/' and control characters written as %XX, and a '.' that starts a name too (no copy
// is hidden): each text gives its own.
QString Escaped(const QString& text, bool startsName)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit == u'%' || unit == u'/' || unit < 0x20 || unit == 0x7f
            || (unit == u'.' && startsName && escaped.isEmpty()))
            escaped += u'%' + QString::number(unit, 16).toUpper().rightJustified(2, u'0');
        else
            escaped += c;
    }
    return escaped;
}

// The end of text that takes at most maxBytes in UTF-8, never half a character.
QString TailWithin(const QString& text, int maxBytes)
{
    qsizetype start = text.size();
    int bytes = 0;
    while (start > 0) {
        qsizetype next = start - 1;
        if (next > 0 && text[next].isLowSurrogate() && text[next - 1].isHighSurrogate())
            --next;
        const int size = static_cast<int>(text.mid(next, start - next).toUtf8().size());
        if (bytes + size > maxBytes)
            break;
        bytes += size;
        start = next;
    }
    return text.mid(start);
}

// An item as the names of its copies give it: its server path without "$/" (a local path whole),
// escaped into one file name, split before the suffix of its file name. A path too long for a file
// name keeps its end (the file name and the nearest folders) after a digest of the whole path.
struct CopyKey
{
    QString stem;
    QString suffix; // with its dot; empty when there is none

    explicit CopyKey(const QString& itemName)
    {
        const QString path = itemName.startsWith(u"$/") ? itemName.mid(2) : itemName;
        const qsizetype cut = path.lastIndexOf(u'/') + 1;
        const QString name = path.mid(cut);
        const qsizetype dot = name.lastIndexOf(u'.');
        stem = Escaped(path.left(cut) + (dot > 0 ? name.left(dot) : name), true);
        suffix = dot > 0 ? Escaped(name.mid(dot), false) : QString();
        if (suffix.toUtf8().size() > kSuffixMax) {
            stem += suffix;
            suffix.clear();
        }
        const int room = kNameMax - kCopyPartsMax - static_cast<int>(suffix.toUtf8().size());
        if (stem.toUtf8().size() > room) {
            const QByteArray digest = QCryptographicHash::hash(itemName.toUtf8(), QCryptographicHash::Sha256);
            stem = QString::fromLatin1(digest.toHex().left(kDigestDigits)) + u'~'
                + TailWithin(stem, room - kDigestDigits - 1);
        }
    }
};

// "stem.20261216-112233[-n][.what]suffix" for the item's stem and suffix.
QString CopyName(const CopyKey& key, const QString& what, const QDateTime& now, int n)
{
    QString name = key.stem + u'.' + now.toString(kStampFormat);
    if (n > 0)
        name += u'-' + QString::number(n);
    if (!what.isEmpty())
        name += u'.' + what;
    return name + key.suffix;
}

// The names CopyName gives an item's copies; captures the time and the number.
QRegularExpression CopyNamesOf(const CopyKey& key)
{
    return QRegularExpression(
        QStringLiteral("^%1\\.(\\d{8}-\\d{6})(?:-(\\d+))?(?:\\.[a-z]+)?%2$")
            .arg(QRegularExpression::escape(key.stem), QRegularExpression::escape(key.suffix)));
}

// The names CopyName gives any item's copies.
QRegularExpression AnyCopyName()
{
    return QRegularExpression(QStringLiteral("^.+\\.(\\d{8}-\\d{6})(?:-(\\d+))?(?:\\..+)?$"));
}

QString Reason(int errorNumber)
{
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

// 0, or the errno of the failing open, read, write or sync.
int CopyInto(const QString& source, int out)
{
    const CFileDescriptor in = OpenDescriptor(QFile::encodeName(source).constData(), O_RDONLY);
    if (!in.IsOpen())
        return errno;
    if (const int failed = CopyAll(in.Get(), out); failed != 0)
        return failed;
    return ::fsync(out) == 0 ? 0 : errno;
}

// 0, or the errno of the failing step.
int EnsurePrivateFolder(const QString& folder)
{
    const QByteArray native = QFile::encodeName(folder);
    if (!QDir().mkpath(QFileInfo(folder).path()))
        return errno != 0 ? errno : EIO;
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return errno;
    struct stat st
    { };
    // The user may have put a link to a folder elsewhere in its place.
    if (::stat(native.constData(), &st) != 0)
        return errno;
    if (!S_ISDIR(st.st_mode))
        return ENOTDIR;
    return ::chmod(native.constData(), 0700) == 0 ? 0 : errno;
}

struct KeptCopy
{
    QByteArray name;
    timespec made {}; // the change time: when the copy was made
    QString stamp; // the time in its name
    qlonglong number = 0; // the number in its name

    bool IsNewerThan(const KeptCopy& other) const
    {
        return std::tie(made.tv_sec, made.tv_nsec, stamp, number)
            > std::tie(other.made.tv_sec, other.made.tv_nsec, other.stamp, other.number);
    }
};

// The regular files of this user in the open folder whose names have the form.
std::vector<KeptCopy> CopiesIn(int folderFd, const QRegularExpression& form)
{
    std::vector<KeptCopy> copies;
    const int listFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return copies;
    DIR* listing = ::fdopendir(listFd);
    if (listing == nullptr) {
        ::close(listFd);
        return copies;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const QRegularExpressionMatch match = form.match(QFile::decodeName(entry->d_name));
        struct stat st
        { };
        if (!match.hasMatch() || ::fstatat(folderFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0
            || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        copies.push_back({entry->d_name, st.st_ctim, match.captured(1), match.captured(2).toLongLong()});
    }
    ::closedir(listing);
    return copies;
}

// The number for a new copy of the item made at now: past those of its copies made in the same
// second (whatever else their names say), so their names tell their order.
int NextNumber(int folderFd, const CopyKey& key, const QDateTime& now)
{
    const QString stamp = now.toString(kStampFormat);
    int next = 0;
    for (const KeptCopy& copy : CopiesIn(folderFd, CopyNamesOf(key)))
        if (copy.stamp == stamp)
            next = std::max(next, static_cast<int>(std::min<qlonglong>(copy.number, kMaxSameSecond)) + 1);
    return next;
}

CFileDescriptor OpenFolder(const QString& folder)
{
    return OpenDescriptor(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
}

void RemoveOldAt(int folderFd, const MergeBackups::RunCopies& run)
{
    const time_t cutoff
        = ::time(nullptr) - static_cast<time_t>(std::chrono::seconds(MergeBackups::kKeptFor).count());
    for (const KeptCopy& copy : CopiesIn(folderFd, AnyCopyName()))
        if (copy.made.tv_sec < cutoff && !run.contains(copy.name))
            ::unlinkat(folderFd, copy.name.constData(), 0);
}

// Leaves the newest kCopiesPerItem copies of the item, the one just made among them, and every copy
// the run kept.
void RemoveOlderCopies(
    int folderFd, const CopyKey& key, const QByteArray& justMade, const MergeBackups::RunCopies& run)
{
    std::vector<KeptCopy> copies = CopiesIn(folderFd, CopyNamesOf(key));
    std::sort(copies.begin(), copies.end(), [&](const KeptCopy& a, const KeptCopy& b) {
        if ((a.name == justMade) != (b.name == justMade))
            return a.name == justMade;
        return a.IsNewerThan(b);
    });
    for (size_t i = MergeBackups::kCopiesPerItem; i < copies.size(); ++i)
        if (!run.contains(copies[i].name))
            ::unlinkat(folderFd, copies[i].name.constData(), 0);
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

bool MergeBackups::Keep(const QString& path, const QString& itemName, const QString& what, RunCopies& run,
    QString& keptPath, QString& error)
{
    const QString folder = Folder();
    if (folder.isEmpty()) {
        error = QStringLiteral("Your copy of %1 could not be kept: the client has no data folder").arg(path);
        return false;
    }
    const auto fail = [&](int errorNumber) {
        error = QStringLiteral("Your copy of %1 could not be kept in %2: %3")
                    .arg(path, folder, Reason(errorNumber));
        return false;
    };
    const QStringList made = MissingFolders(folder);
    if (const int failed = EnsurePrivateFolder(folder); failed != 0)
        return fail(failed);
    const CFileDescriptor folderFd = OpenFolder(folder);
    if (!folderFd.IsOpen())
        return fail(errno);
    const CopyKey key(itemName);
    const QDateTime now = QDateTime::currentDateTime();
    for (int n = NextNumber(folderFd.Get(), key, now); n < kMaxSameSecond; ++n) {
        const QString name = CopyName(key, what, now, n);
        const QString candidate = CGlobalFunctions::JoinLocalPath(folder, name);
        CFileDescriptor out(CGlobalFunctions::CreateExclusiveFile(candidate, 0600));
        if (!out.IsOpen()) {
            if (errno == EEXIST)
                continue;
            return fail(errno);
        }
        const int copied = CopyInto(path, out.Get());
        const int closed = out.Close();
        if (copied != 0 || closed != 0) {
            QFile::remove(candidate);
            return fail(copied != 0 ? copied : closed);
        }
        if (const int synced = SyncEntries(folder, made); synced != 0) {
            QFile::remove(candidate);
            return fail(synced);
        }
        keptPath = candidate;
        error.clear();
        const QByteArray madeName = QFile::encodeName(name);
        run.insert(madeName);
        RemoveOldAt(folderFd.Get(), run);
        RemoveOlderCopies(folderFd.Get(), key, madeName, run);
        return true;
    }
    return fail(EEXIST);
}

void MergeBackups::RemoveOld()
{
    const QString folder = Folder();
    if (folder.isEmpty())
        return;
    if (const CFileDescriptor folderFd = OpenFolder(folder); folderFd.IsOpen())
        RemoveOldAt(folderFd.Get(), RunCopies());
}
