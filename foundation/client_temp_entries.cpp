/*
 * Recognizes by name the entries the client leaves in a temp folder and deletes them through open
 * folder descriptors. FormOf sorts a name into a form; RemoveClientEntries walks one folder, asks
 * IsOwnAndOld about owner and age, and hands what passes to RemoveEntryAt or, for work files, to
 * InFlightHold. RemoveEntryAt and EmptyFolderAt call each other to go down into subfolders. Below
 * the folder opened first, entries are addressed relative to their parent's descriptor, so
 * renaming a parent midway cannot redirect a removal.
 */
#include "foundation/client_temp_entries.h"

#include "foundation/global_functions.h"
#include "platform/file_descriptor.h"
#include "platform/in_flight_hold.h"

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>
#include <QTime>

#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ClientTempEntries {
namespace {

// Must accept exactly what MakeWorkFileName builds, so change both together. An empty tag or one
// with a digit fails [A-Za-z]+, and such a file would never be swept.
const QRegularExpression& WorkFilePattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("^~_~_~_[A-Za-z]+kvFT[0-9]{6}[0-9a-f]{16}B5V9T~_\\.tmp$"));
    return pattern;
}

// MakeTempFileName's "^_^~_~0918_<HHMMSS><16 hex digits><numbers><name>".
const QRegularExpression& CopyPattern()
{
    // No end anchor: the numbers and the name that follow the hex digits vary.
    static const QRegularExpression pattern(QStringLiteral("^\\^_\\^~_~0918_[0-9]{6}[0-9a-f]{16}"));
    return pattern;
}

const QRegularExpression& AnnotatePattern()
{
    // The random characters stand where AnnotateFolderTemplate has its XXXXXX.
    static const QRegularExpression pattern(QStringLiteral("^\\^_\\^~_~annotate-[A-Za-z0-9]{6,}$"));
    return pattern;
}

enum class Form { None, WorkFile, Copy, ViewFolder };

Form FormOf(const QString& name)
{
    // The probe folder counts as a work file, which gives it the shorter age limit.
    if (WorkFilePattern().match(name).hasMatch() || name == QLatin1String(kTempProbeFolderName))
        return Form::WorkFile;
    if (CopyPattern().match(name).hasMatch() || AnnotatePattern().match(name).hasMatch())
        return Form::Copy;
    if (name == ViewFolderName())
        return Form::ViewFolder;
    return Form::None;
}

// Takes the whole listing before the caller removes anything, because readdir() makes no promise
// about entries that change during a walk. A folder that cannot be listed gives an empty list.
QList<QByteArray> EntryNames(int folderFd)
{
    QList<QByteArray> names;
    // closedir() closes the descriptor it was given, so the listing gets a duplicate and the
    // caller's stays open. Both share one read position: a second listing through the same
    // folderFd would start where the first ended.
    const int listFd = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    if (listFd < 0)
        return names;
    DIR* listing = ::fdopendir(listFd);
    // fdopendir() takes over the descriptor only when it succeeds; on failure it is still ours to
    // close.
    if (listing == nullptr) {
        ::close(listFd);
        return names;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    ::closedir(listing);
    return names;
}

CFileDescriptor OpenFolderAt(int folderFd, const char* name)
{
    return CFileDescriptor(::openat(folderFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// The entry is this user's and was made (or last changed) before cutoff: by its change time, which
// only the system sets; a copy's modification time is the server's time of its version.
bool IsOwnAndOld(int folderFd, const QByteArray& name, time_t cutoff)
{
    struct stat st
    { };
    // A link is judged by its own owner and time, not its target's. An entry that has vanished or
    // cannot be examined counts as not removable.
    return ::fstatat(folderFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_uid == ::geteuid()
        && st.st_ctim.tv_sec < cutoff;
}

// Removes the entries of the open folder that take chooses.
template<typename Take> void RemoveEntriesAt(int folderFd, Take take)
{
    for (const QByteArray& name : EntryNames(folderFd)) {
        if (take(name))
            RemoveEntryAt(folderFd, name);
    }
}

void RemoveClientEntries(const QString& folder, std::chrono::seconds workAge, std::chrono::seconds copyAge)
{
    const CFileDescriptor folderFd
        = OpenDescriptor(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (!folderFd.IsOpen())
        return;
    const time_t now = ::time(nullptr);
    // With an age of one hour and now at 10000, the cutoff is 6400: an entry changed at 6399 goes,
    // one changed at 6400 stays.
    const time_t workCutoff = now - static_cast<time_t>(workAge.count());
    const time_t copyCutoff = now - static_cast<time_t>(copyAge.count());
    for (const QByteArray& name : EntryNames(folderFd.Get())) {
        switch (FormOf(QFile::decodeName(name))) {
        case Form::None:
            break;
        case Form::WorkFile:
            if (!IsOwnAndOld(folderFd.Get(), name, workCutoff))
                break;
            // The probe is a folder, so it takes the path that can remove folders; a work file
            // goes only if no writer holds it.
            if (name == kTempProbeFolderName)
                RemoveEntryAt(folderFd.Get(), name);
            else
                InFlightHold::RemoveUnlessHeld(folderFd.Get(), name.constData());
            break;
        case Form::Copy:
            if (IsOwnAndOld(folderFd.Get(), name, copyCutoff))
                RemoveEntryAt(folderFd.Get(), name);
            break;
        case Form::ViewFolder: {
            // Judged before its copies go: removing them changes it.
            const bool oldView = IsOwnAndOld(folderFd.Get(), name, copyCutoff);
            // Each viewed copy has a folder of its own in it: those go one by one.
            if (const CFileDescriptor view = OpenFolderAt(folderFd.Get(), name.constData()); view.IsOpen())
                RemoveEntriesAt(view.Get(),
                    [&](const QByteArray& copy) { return IsOwnAndOld(view.Get(), copy, copyCutoff); });
            // A view folder that was itself changed after the cutoff stays, even if its last copy
            // has just gone. The result is ignored, since a folder still holding younger copies is
            // expected to refuse.
            if (oldView)
                ::unlinkat(folderFd.Get(), name.constData(), AT_REMOVEDIR); // only when empty
            break;
        }
        }
    }
}

} // namespace

void EmptyFolderAt(int folderFd)
{
    // Each nesting level keeps one descriptor open during the descent; EntryNames has closed its
    // own by then. Failures are not reported here: RemoveEntryAt learns of them when removing the
    // folder itself fails.
    RemoveEntriesAt(folderFd, [](const QByteArray&) { return true; });
}

QString MakeWorkFileName(const QString& tag)
{
    // 64 random bits from the system's generator: a name that is neither guessed nor shared by two
    // writers.
    const quint64 unique = QRandomGenerator::system()->generate64();
    // The number is padded to 16 lower-case hex digits, as WorkFilePattern demands: 255 becomes
    // 00000000000000ff.
    return QStringLiteral("~_~_~_%1kvFT%2%3B5V9T~_.tmp")
        .arg(tag, QTime::currentTime().toString(QStringLiteral("HHmmss")),
            QStringLiteral("%1").arg(unique, 16, 16, QLatin1Char('0')));
}

bool IsWorkFileName(const QString& fileName)
{
    return WorkFilePattern().match(fileName).hasMatch();
}

QString ViewFolderName()
{
    return QStringLiteral("^_^~_~view");
}

QString AnnotateFolderTemplate()
{
    return QStringLiteral("^_^~_~annotate-XXXXXX");
}

bool IsClientEntryName(const QString& name)
{
    return FormOf(name) != Form::None;
}

void SweepOldEntries(const QString& folder)
{
    RemoveClientEntries(folder, kWorkFileAge, kCopyAge);
}

void RemoveAllEntries(const QString& folder)
{
    RemoveClientEntries(folder, kInUseAge, kInUseAge);
}

// An entry that is already gone counts as removed, so two clients clearing the same folder both
// succeed.
bool RemoveEntryAt(int folderFd, const QByteArray& name)
{
    struct stat st
    { };
    if (::fstatat(folderFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return ::unlinkat(folderFd, name.constData(), 0) == 0 || errno == ENOENT;
    // Deleting entries needs write and search permission on their folder, so the owner's bits are
    // added first: 0555 becomes 0755. If the folder cannot be opened, the removal below still
    // works when it is empty.
    if (const CFileDescriptor sub = OpenFolderAt(folderFd, name.constData()); sub.IsOpen()) {
        ::fchmod(sub.Get(), (st.st_mode & 07777) | S_IRWXU);
        EmptyFolderAt(sub.Get());
    }
    return ::unlinkat(folderFd, name.constData(), AT_REMOVEDIR) == 0 || errno == ENOENT;
}

bool RemoveEntry(const QString& path)
{
    QByteArray native = QFile::encodeName(path);
    // Without this, "/tmp/x/" would give an empty name. It now splits into "/tmp" and "x"; "/x"
    // gives "/" and "x", and a bare "x" is looked up in the current folder.
    while (native.size() > 1 && native.endsWith('/'))
        native.chop(1);
    const qsizetype slash = native.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : native.left(slash);
    const QByteArray name = native.mid(slash + 1);
    // The root, "." and ".." name no entry that could be removed from a parent.
    if (name.isEmpty() || name == "." || name == "..")
        return false;
    const CFileDescriptor folderFd = OpenDescriptor(folder.constData(), O_RDONLY | O_DIRECTORY);
    return folderFd.IsOpen() && RemoveEntryAt(folderFd.Get(), name);
}

} // namespace ClientTempEntries
