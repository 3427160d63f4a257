// Every writer that replaces a file of the client's state, killed just before its rename: the file
// keeps its old content, the next write clears the dead writer's temp file, and the file gets the
// mode its kind of file has.
#include "foundation/local_file_ops.h"
#include "platform/atomic_file_writer.h"
#include "platform/private_profile.h"
#include "platform/registry_store.h"
#include "tests/support/sync_recorder.h"
#include "workspace/directory_cache.h"
#include "workspace/scc_cache_file.h"
#include "workspace/scc_project_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

mode_t CurrentUmask()
{
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

struct WriterCase
{
    const char* name;
    const char* fileName;
    // Writes generation n of the file (a content that differs from every other generation).
    std::function<void(const QString& folder, int n)> write;
    mode_t mode;
    // Writers without a lock leave a temp file for an hour before taking it for a dead writer's.
    bool sweepsByAge;
};

void WriteRegistry(const QString& folder, int n)
{
    CRegistryStore store(folder, RegistryHive::CurrentUser);
    store.WriteValue(QStringLiteral("Software\\Test"), QStringLiteral("v"),
        RegistryValue::FromString(QStringLiteral("generation %1").arg(n)));
}

void WriteProfile(const QString& folder, int n)
{
    WritePrivateProfileString(QStringLiteral("S"), QStringLiteral("k"),
        QStringLiteral("generation %1").arg(n), folder + QStringLiteral("/profile.ini"), 0640);
}

void WriteDirectoryCache(const QString& folder, int n)
{
    CDirectoryCache cache;
    cache.SetCacheFilePath(folder + QStringLiteral("/S_7777_R_U.KV"));
    cache.AddProject(QStringLiteral("$/"), QStringLiteral("Project %1").arg(n));
    QString message;
    cache.SaveToFile(message, true);
    cache.SetCacheFilePath(QString());
}

void WriteSccCache(const QString& folder, int n)
{
    CSccCacheFile cache;
    cache.SetFolder(folder, false);
    QString ignored;
    cache.Load(ignored);
    cache.SetEntry(static_cast<uint64_t>(n + 1), {static_cast<uint64_t>(n), 7, SccCacheEntry::StateSet});
    cache.Update(ignored);
}

void WriteSccProject(const QString& folder, int n)
{
    CSccProjectFile binding;
    binding.SetFilePath(folder + QStringLiteral("/MSSCCPRJ.SCC"));
    binding.SetConnectionInfo(QStringLiteral("server"), 7777, QString(), QStringLiteral("$/P"));
    QString ignored;
    binding.Load(ignored);
    binding.SetProjectEntry(QStringLiteral("app%1.sln").arg(n), ignored);
    binding.Save(ignored);
}

void CopyDiskFile(const QString& folder, int n)
{
    const QString source = folder + QStringLiteral("/source %1").arg(n);
    QFile file(source);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(QByteArray("generation ") + QByteArray::number(n));
    file.close();
    ::chmod(QFile::encodeName(source).constData(), 0640);
    DiskCopyFile(source, folder + QStringLiteral("/copy.txt"), false);
    QFile::remove(source);
}

const WriterCase kWriters[] = {
    {"registry store", "user.reg", WriteRegistry, 0600, false},
    {"private profile", "profile.ini", WriteProfile, 0640, false},
    {"directory cache", "S_7777_R_U.KV", WriteDirectoryCache, 0600, false},
    {"per-folder cache", "bvtk.scc", WriteSccCache, 0666 & ~CurrentUmask(), false},
    {"binding file", "MSSCCPRJ.SCC", WriteSccProject, 0444 & ~CurrentUmask(), true},
    {"disk copy", "copy.txt", CopyDiskFile, 0640, true},
};

QStringList TempFilesOf(const QString& folder, const char* fileName)
{
    return QDir(folder).entryList(
        {QLatin1Char('.') + QLatin1String(fileName) + QStringLiteral(".~*.tmp")}, QDir::Files | QDir::Hidden);
}

void AgeBy(const QString& path, std::chrono::seconds age)
{
    const timespec old = {::time(nullptr) - static_cast<time_t>(age.count()), 0};
    const timespec times[2] = {old, old};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

} // namespace

TEST(FileReplacementCrashTest, AWriterKilledBeforeItsRenameLeavesTheOldFileAndTheNextWriteSweeps)
{
    for (const WriterCase& writer : kWriters) {
        SCOPED_TRACE(writer.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString folder = dir.path();
        const QString path = dir.filePath(QLatin1String(writer.fileName));
        // The user's own file in the shape of a temp name, without the marker: never swept.
        const QString lookalike = dir.filePath(
            QLatin1Char('.') + QLatin1String(writer.fileName) + QStringLiteral(".backup202401.tmp"));
        {
            QFile own(lookalike);
            ASSERT_TRUE(own.open(QIODevice::WriteOnly));
            own.write("the user's");
        }
        AgeBy(lookalike, 2 * CAtomicFileWriter::kUnlockedLeftoverAge);

        writer.write(folder, 1);
        const QByteArray old = ReadBytes(path);
        ASSERT_NE(old, QByteArray("<missing>"));

        const pid_t child = ::fork();
        if (child == 0) {
            CAtomicFileWriter::SetBeforeReplaceHookForTesting([](const QString&) { ::raise(SIGKILL); });
            writer.write(folder, 2);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        EXPECT_EQ(ReadBytes(path), old);
        const QStringList left = TempFilesOf(folder, writer.fileName);
        ASSERT_EQ(left.size(), 1);

        if (writer.sweepsByAge) {
            // A temp file younger than the age may be a live writer's: it stays.
            writer.write(folder, 3);
            EXPECT_EQ(TempFilesOf(folder, writer.fileName), left);
            AgeBy(dir.filePath(left.first()), 2 * CAtomicFileWriter::kUnlockedLeftoverAge);
        }
        writer.write(folder, 4);
        EXPECT_NE(ReadBytes(path), old);
        EXPECT_EQ(TempFilesOf(folder, writer.fileName), QStringList());
        EXPECT_EQ(ReadBytes(lookalike), QByteArray("the user's"));
        struct stat st
        { };
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, writer.mode);
    }
}

TEST(FileReplacementCrashTest, ALinkNamedLikeATempFileIsNeverFollowedOrRemoved)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("elsewhere"));
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("keep");
    file.close();
    const QString link = dir.filePath(QStringLiteral(".bvtk.scc.~0123456789ab.tmp"));
    ASSERT_EQ(::symlink("elsewhere", QFile::encodeName(link).constData()), 0);
    WriteSccCache(dir.path(), 1);
    struct stat st
    { };
    EXPECT_EQ(::lstat(QFile::encodeName(link).constData(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadBytes(target), QByteArray("keep"));
}

// Every writer puts its new file on the disk before the rename and the rename itself after it (the
// folder synced), so that a power cut leaves the old file or the new one.
TEST(FileReplacementCrashTest, EveryWriterSyncsItsFileBeforeTheRenameAndTheFolderAfter)
{
    for (const WriterCase& writer : kWriters) {
        SCOPED_TRACE(writer.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        writer.write(dir.path(), 1);
        const SyncRecorder recorder;
        writer.write(dir.path(), 2);
        EXPECT_EQ(recorder.MissingSyncs(dir.filePath(QLatin1String(writer.fileName))), "");
    }
}

// The file's bytes but the time a per-folder cache file stamps in its header when it is written.
QByteArray Unstamped(const WriterCase& writer, QByteArray bytes)
{
    constexpr qsizetype kStampAt = 2 + 4;
    if (QLatin1String(writer.fileName) == QLatin1String("bvtk.scc") && bytes.size() >= kStampAt + 8)
        bytes.replace(kStampAt, 8, QByteArray(8, '\0'));
    return bytes;
}

// Every writer killed at any one of its writes (an open, a write, a sync, a rename, an unlink),
// not only just before its rename: the file holds what it held before or what the whole write makes,
// never a part of it, and the next write goes through.
TEST(FileReplacementCrashTest, AWriterKilledAtAnyOfItsWritesLeavesTheOldFileOrTheNewOne)
{
    for (const WriterCase& writer : kWriters) {
        SCOPED_TRACE(writer.name);
        // The writes a whole write makes, and what it leaves, over the first generation.
        QTemporaryDir whole;
        ASSERT_TRUE(whole.isValid());
        writer.write(whole.path(), 1);
        int writes = 0;
        {
            const BeforeWriteHook counting([&](BeforeWriteHook::Call, const QString&) { ++writes; });
            writer.write(whole.path(), 2);
        }
        const QByteArray written
            = Unstamped(writer, ReadBytes(whole.filePath(QLatin1String(writer.fileName))));
        ASSERT_GT(writes, 2);
        for (int killAt = 1; killAt <= writes; ++killAt) {
            SCOPED_TRACE(killAt);
            QTemporaryDir dir;
            ASSERT_TRUE(dir.isValid());
            const QString path = dir.filePath(QLatin1String(writer.fileName));
            writer.write(dir.path(), 1);
            const QByteArray old = Unstamped(writer, ReadBytes(path));
            const pid_t child = ::fork();
            if (child == 0) {
                const BeforeWriteHook kill([left = killAt](BeforeWriteHook::Call, const QString&) mutable {
                    if (--left == 0)
                        ::raise(SIGKILL);
                });
                writer.write(dir.path(), 2);
                ::_exit(0);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
            const QByteArray left = Unstamped(writer, ReadBytes(path));
            EXPECT_TRUE(left == old || left == written) << left.toHex().toStdString();
            writer.write(dir.path(), 3);
            EXPECT_NE(Unstamped(writer, ReadBytes(path)), old);
            EXPECT_NE(ReadBytes(path), QByteArray("<missing>"));
        }
    }
}
