#include "workspace/directory_cache.h"
#include "workspace/directory_cache_lock.h"

#include "foundation/kv_exception.h"
#include "tests/support/child_reply.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

QByteArray Utf16Lines(const QStringList& lines)
{
    QByteArray bytes("\xFF\xFE", 2);
    for (const QString& line : lines) {
        const QString withEnd = line + u'\n';
        bytes.append(reinterpret_cast<const char*>(withEnd.utf16()), withEnd.size() * 2);
    }
    return bytes;
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A cache bound to a file whose destructor does not write it back (so tests see only what they
// saved themselves).
struct BoundCache
{
    explicit BoundCache(const QString& path)
    {
        cache.SetCacheFilePath(path);
        cache.SetLockRetryPolicy({3, 10ms});
    }
    ~BoundCache() { cache.SetCacheFilePath(QString()); }
    CDirectoryCache cache;
};

class DirectoryCacheFileTest : public ::testing::Test
{
protected:
    QString CachePath() const { return dir.filePath("S_7777_R_U.KV"); }

    QTemporaryDir dir;
};

TEST_F(DirectoryCacheFileTest, RootOnlyCacheIsWrittenByteForByte)
{
    BoundCache bound(CachePath());
    QString message;
    ASSERT_TRUE(bound.cache.SaveToFile(message, true)) << message.toStdString();
    const QByteArray expected
        = Utf16Lines({"$$$Version: 3.0$", "$/", "        82", "$/", "0", "", "", "", "", ""});
    ASSERT_EQ(expected.size(), 84);
    EXPECT_EQ(ReadAll(CachePath()), expected);
    EXPECT_TRUE(QFile::exists(CachePath() + ".lck"));
    EXPECT_EQ(QFile(CachePath() + ".lck").size(), 0);
}

TEST_F(DirectoryCacheFileTest, WrittenCacheReadsBackEqual)
{
    {
        BoundCache bound(CachePath());
        CDirectoryCache& cache = bound.cache;
        cache.AddProject("$/", "Web");
        cache.AddProject("$/Web", "Site");
        cache.AddProject("$/Web/Site", "Img");
        cache.AddProject("$/", "Lib");
        cache.AddFile("$/Lib", "not-saved.c");
        cache.SetCloaked("$/Web/Site");
        cache.SetWorkingFolder("$/Web", "/home/u/web");
        cache.SetWorkingFolder("$/Lib", "/home/u/lib dir");
        cache.SetCurrentProject("$/Web/Site");
        QString message;
        ASSERT_TRUE(cache.SaveToFile(message, true)) << message.toStdString();
        EXPECT_TRUE(cache.SaveToFile(message, false));
    }
    BoundCache bound(CachePath());
    QString message;
    ASSERT_TRUE(bound.cache.LoadFromFile(message)) << message.toStdString();
    CDirectoryCache& cache = bound.cache;
    EXPECT_EQ(cache.GetCurrentProject(), "$/Web/Site");
    EXPECT_TRUE(cache.ProjectExists("$/Web/Site/Img"));
    EXPECT_EQ(cache.GetProjectInfo("$/web/site").name, "Site");
    EXPECT_EQ(cache.GetProjectInfo("$/Web/Site").cloaked, 1);
    EXPECT_EQ(cache.GetProjectInfo("$/Web").cloaked, 0);
    EXPECT_EQ(cache.GetProjectInfo("$/Web").itemsRead, 0);
    EXPECT_EQ(cache.FindFile("$/Lib", "not-saved.c"), nullptr) << "files are not kept in the file";
    EXPECT_EQ(cache.GetWorkingFolder("$/Web/Site/Img"), "/home/u/web/Site/Img");
    EXPECT_EQ(cache.GetWorkingFolder("$/Lib"), "/home/u/lib dir");
    EXPECT_GT(cache.GetWorkingFolderSectionOffset(), 0);
}

// Children in the order of their lower-case names, each name as stored, the cloak mark as its
// flags line, the working folders under their lower-case keys after the tree.
TEST_F(DirectoryCacheFileTest, NestedTreeIsWrittenByteForByte)
{
    BoundCache bound(CachePath());
    CDirectoryCache& cache = bound.cache;
    cache.AddProject("$/", "Web");
    cache.AddProject("$/Web", "Site");
    cache.AddProject("$/Web/Site", "Img");
    cache.AddProject("$/Web", "api");
    cache.AddProject("$/", "lib");
    cache.AddProject("$/", "Apps");
    cache.SetCloaked("$/Web/Site");
    cache.SetCloaked("$/");
    cache.SetWorkingFolder("$/Web", "/home/u/web");
    cache.SetWorkingFolder("$/LIB", "/l");
    cache.SetCurrentProject("$/Web/Site");
    QString message;
    ASSERT_TRUE(cache.SaveToFile(message, true)) << message.toStdString();

    const QStringList tree {"$/", "2", "Apps", "0", "", "lib", "0", "", "Web", "0", "api", "0", "", "Site",
        "2", "Img", "0", "", "", "", "", "", "", ""};
    const QByteArray head = Utf16Lines({"$$$Version: 3.0$", "$/Web/Site", "0123456789"});
    const qsizetype offset = head.size() + Utf16Lines(tree).size() - 2;
    const QByteArray expected
        = Utf16Lines(QStringList {"$$$Version: 3.0$", "$/Web/Site", QStringLiteral("%1").arg(offset, 10)}
            + tree + QStringList {"$/lib", "/l", "$/web", "/home/u/web", ""});
    EXPECT_EQ(ReadAll(CachePath()), expected);
    EXPECT_EQ(cache.GetWorkingFolderSectionOffset(), offset);

    // The same bytes again after a load and a save with the tree unchanged.
    BoundCache reader(CachePath());
    ASSERT_TRUE(reader.cache.LoadFromFile(message)) << message.toStdString();
    reader.cache.SetCacheFilePath(dir.filePath("again.KV"));
    ASSERT_TRUE(reader.cache.SaveToFile(message, true)) << message.toStdString();
    EXPECT_EQ(ReadAll(dir.filePath("again.KV")), expected);
}

void FillSample(CDirectoryCache& cache)
{
    cache.AddProject("$/", "Web");
    cache.AddProject("$/Web", "Site");
    cache.AddProject("$/", "Lib");
    cache.SetWorkingFolder("$/Web", "/home/u/web");
}

// A save after a save writes the tree and the working folders as they are now, whatever changed
// them in between: the file matches that of a fresh instance that made the same changes and saved
// once.
TEST_F(DirectoryCacheFileTest, EveryChangeBetweenTwoSavesReachesTheFile)
{
    const struct
    {
        const char* name;
        std::function<void(CDirectoryCache&)> change;
    } cases[] = {
        {"add", [](CDirectoryCache& c) { c.AddProject("$/Web/Site", "Img"); }},
        {"remove", [](CDirectoryCache& c) { c.RemoveProject("$/Web/Site"); }},
        {"rename",
            [](CDirectoryCache& c) {
                CCachedProjectInfo info = c.GetProjectInfo("$/Lib");
                info.name = "Library";
                c.SetProjectInfo("$/Lib", info);
            }},
        {"record",
            [](CDirectoryCache& c) {
                CCachedProjectInfo info = c.GetProjectInfo("$/Lib");
                info.cloaked = 1;
                c.SetProjectInfo("$/Lib", info);
            }},
        {"cloak", [](CDirectoryCache& c) { c.SetCloaked("$/Web"); }},
        {"uncloak",
            [](CDirectoryCache& c) {
                c.SetCloaked("$/Web");
                QString message;
                c.SaveToFile(message, true);
                c.ClearCloaked("$/Web");
            }},
        {"reset",
            [](CDirectoryCache& c) {
                c.Reset();
                c.AddProject("$/", "Other");
            }},
        {"map folder", [](CDirectoryCache& c) { c.SetWorkingFolder("$/Lib", "/home/u/lib"); }},
        {"unmap folder", [](CDirectoryCache& c) { c.SetWorkingFolder("$/Web", ""); }},
        {"rename mapped",
            [](CDirectoryCache& c) {
                CCachedProjectInfo info = c.GetProjectInfo("$/Web");
                info.name = "Www";
                c.SetProjectInfo("$/Web", info);
            }},
        {"remove mapped", [](CDirectoryCache& c) { c.RemoveProject("$/Web"); }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const QString twoSaves = dir.filePath(QStringLiteral("two-%1.KV").arg(test.name));
        const QString oneSave = dir.filePath(QStringLiteral("one-%1.KV").arg(test.name));
        QString message;
        {
            BoundCache bound(twoSaves);
            FillSample(bound.cache);
            ASSERT_TRUE(bound.cache.SaveToFile(message, true)) << message.toStdString();
            test.change(bound.cache);
            ASSERT_TRUE(bound.cache.SaveToFile(message, true)) << message.toStdString();
        }
        {
            BoundCache bound(oneSave);
            FillSample(bound.cache);
            test.change(bound.cache);
            ASSERT_TRUE(bound.cache.SaveToFile(message, true)) << message.toStdString();
        }
        EXPECT_EQ(ReadAll(twoSaves), ReadAll(oneSave));
    }
}

TEST_F(DirectoryCacheFileTest, ASaveAfterALoadWritesTheTreeThatWasLoaded)
{
    const QString other = dir.filePath("other.KV");
    {
        BoundCache bound(other);
        FillSample(bound.cache);
        bound.cache.AddProject("$/Lib", "Deep");
        QString message;
        ASSERT_TRUE(bound.cache.SaveToFile(message, true)) << message.toStdString();
    }
    BoundCache bound(CachePath());
    QString message;
    FillSample(bound.cache);
    ASSERT_TRUE(bound.cache.SaveToFile(message, true)) << message.toStdString();
    bound.cache.SetCacheFilePath(other);
    ASSERT_TRUE(bound.cache.LoadFromFile(message)) << message.toStdString();
    bound.cache.SetCacheFilePath(CachePath());
    ASSERT_TRUE(bound.cache.SaveToFile(message, true)) << message.toStdString();
    EXPECT_EQ(ReadAll(CachePath()), ReadAll(other));
}

TEST_F(DirectoryCacheFileTest, ReadsTheOlderFormWithFilesAndTheOldPlaceholder)
{
    WriteAll(CachePath(),
        Utf16Lines({"$$$VERSION: $", "$/A", "$/a", "/w/a", "", "$/", "0", "A", "2",
            "^_^vorte_temp_project^_^", "0", "", "", "", "a.txt", "/co/folder", "", "", "root.txt", "", ""}));
    BoundCache bound(CachePath());
    QString message;
    ASSERT_TRUE(bound.cache.LoadFromFile(message)) << message.toStdString();
    CDirectoryCache& cache = bound.cache;
    EXPECT_TRUE(cache.IsOldFormat());
    EXPECT_EQ(cache.GetCurrentProject(), "$/A");
    EXPECT_EQ(cache.GetWorkingFolder("$/A"), "/w/a");
    EXPECT_TRUE(cache.ProjectExists("$/A/$Temp$"));
    EXPECT_EQ(cache.GetProjectInfo("$/A").cloaked, 1);
    EXPECT_EQ(cache.GetFile("$/A", "a.txt").CheckOutFolder(), "/co/folder");
    EXPECT_EQ(cache.GetFile("$/", "root.txt").name, "root.txt");

    EXPECT_FALSE(cache.SaveWorkingFolderMap(message));
    EXPECT_EQ(message, "Wrong directory cache file format");
    ASSERT_TRUE(cache.SaveToFile(message, true));
    ASSERT_TRUE(cache.LockAndReload(message)) << message.toStdString();
    cache.SetWorkingFolder("$/A", "/w/new");
    EXPECT_TRUE(cache.SaveWorkingFolderMap(message)) << message.toStdString();
}

TEST_F(DirectoryCacheFileTest, FlagsVersionLinesAndDamagedFiles)
{
    struct Case
    {
        QStringList lines;
        bool loads;
        int cloaked;
    };
    const QString section = "        82";
    const Case cases[] = {
        {{"$$$version: 3.0$", "$/", "        92", "$/", "0", "A", "3", "", "", "", "", "", ""}, true, 1},
        {{"$$$Version: 3.0$", "$/", "        92", "$/", "0", "A", "6", "", "", "", "", "", ""}, true, 1},
        {{"$$$Version: 3.0$", "$/", "        92", "$/", "0", "A", "1", "", "", "", "", "", ""}, true, 0},
        {{"$$$Version: 2.0$", "$/", section, "$/", "0", "", "", "", "", ""}, false, 0},
        {{"$$$Version: 3.0$", "$/", section, "$/", "0", "A", "0", ""}, false, 0},
        {{"$$$Version: 3.0$", "$/", section, "$/X", "0", "", "", "", "", ""}, false, 0},
        {{"$$$Version: 3.0$", "$/", "       -10", "$/", "0", "", "", "", "", ""}, false, 0},
        {{"$$$Version: 3.0$", "$/", section, "$/", "0", "a/b", "0", "", "", "", "", ""}, false, 0},
    };
    for (const Case& c : cases) {
        WriteAll(CachePath(), Utf16Lines(c.lines));
        BoundCache bound(CachePath());
        QString message;
        EXPECT_EQ(bound.cache.LoadFromFile(message), c.loads) << c.lines.join('|').toStdString();
        if (!c.loads)
            EXPECT_EQ(message, "Wrong directory cache file format");
        else
            EXPECT_EQ(bound.cache.GetProjectInfo("$/A").cloaked, c.cloaked)
                << c.lines.join('|').toStdString();
    }
    BoundCache missing(dir.filePath("none.KV"));
    QString message;
    EXPECT_FALSE(missing.cache.LoadFromFile(message));
    EXPECT_EQ(message, "Error opening directory cache file " + dir.filePath("none.KV"));
}

TEST_F(DirectoryCacheFileTest, MapSectionKeysAreLowerCasedAndAnEmptyValueEndsIt)
{
    // Root only, the map section at byte 82.
    WriteAll(CachePath(),
        Utf16Lines({"$$$Version: 3.0$", "$/", "        82", "$/", "0", "", "", "", "", "$/UPPER", "/u",
            "$/gone", "", "$/after", "/a", ""}));
    BoundCache bound(CachePath());
    QString message;
    ASSERT_TRUE(bound.cache.LoadFromFile(message)) << message.toStdString();
    const auto& folders = bound.cache.GetWorkingFolders();
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders.begin()->first, "$/upper");
    EXPECT_EQ(folders.begin()->second, "/u");
}

TEST_F(DirectoryCacheFileTest, WorkingFoldersOfTwoInstancesAreMergedAndRemovalsHold)
{
    BoundCache first(CachePath());
    BoundCache second(CachePath());
    for (CDirectoryCache* cache : {&first.cache, &second.cache}) {
        cache->AddProject("$/", "A");
        cache->AddProject("$/", "B");
        cache->AddProject("$/", "C");
    }
    QString message;
    first.cache.SetWorkingFolder("$/C", "/c");
    ASSERT_TRUE(first.cache.SaveToFile(message, true));
    ASSERT_TRUE(second.cache.LoadFromFile(message));
    ASSERT_TRUE(first.cache.LoadFromFile(message));

    // The first instance maps A through the dialog's steps; the second maps B and removes C.
    ASSERT_TRUE(first.cache.LockAndReload(message));
    ASSERT_TRUE(first.cache.SetWorkingFolder("$/A", "/a"));
    ASSERT_TRUE(first.cache.SaveWorkingFolderMap(message)) << message.toStdString();
    ASSERT_TRUE(second.cache.SetWorkingFolder("$/B", "/b"));
    ASSERT_TRUE(second.cache.SetWorkingFolder("$/C", ""));
    ASSERT_TRUE(second.cache.SaveToFile(message, true));

    BoundCache reader(CachePath());
    ASSERT_TRUE(reader.cache.LoadFromFile(message));
    EXPECT_EQ(reader.cache.GetWorkingFolder("$/A"), "/a") << "set in the other instance, survives this save";
    EXPECT_EQ(reader.cache.GetWorkingFolder("$/B"), "/b");
    EXPECT_TRUE(reader.cache.GetWorkingFolder("$/C").isEmpty()) << "removed here, does not come back";

    // A save of the first instance now merges B in: the file holds the union.
    ASSERT_TRUE(first.cache.SaveToFile(message, true));
    ASSERT_TRUE(reader.cache.LoadFromFile(message));
    EXPECT_EQ(reader.cache.GetWorkingFolder("$/A"), "/a");
    EXPECT_EQ(reader.cache.GetWorkingFolder("$/B"), "/b");
}

TEST_F(DirectoryCacheFileTest, WorkingFolderRewriteWithAStaleOffsetRewritesTheWholeFile)
{
    BoundCache first(CachePath());
    BoundCache second(CachePath());
    first.cache.AddProject("$/", "A");
    QString message;
    ASSERT_TRUE(first.cache.SaveToFile(message, true));
    ASSERT_TRUE(second.cache.LoadFromFile(message));
    ASSERT_TRUE(first.cache.LockAndReload(message));
    ASSERT_TRUE(first.cache.SetWorkingFolder("$/A", "/a"));

    // Another instance writes a longer tree in between: the old offset no longer fits the file.
    second.cache.AddProject("$/", "A long project name that moves the working-folder section");
    second.cache.SetWorkingFolder("$/A", "/older");
    ASSERT_TRUE(second.cache.SaveToFile(message, true));

    ASSERT_TRUE(first.cache.SaveWorkingFolderMap(message)) << message.toStdString();
    BoundCache reader(CachePath());
    ASSERT_TRUE(reader.cache.LoadFromFile(message)) << message.toStdString();
    EXPECT_EQ(reader.cache.GetWorkingFolder("$/A"), "/a") << "the mapping just set wins";
}

// The cache's lock file is never followed nor emptied: with a link in its place (to a file of the
// user's, or to nothing), a save and a working-folder rewrite fail naming the lock file, the cache
// file stays as it was, the file the link names keeps its lines and no file appears where a dangling
// link points. An empty lock file that is the user's own is used as it is.
TEST_F(DirectoryCacheFileTest, ALinkInTheLockFilesPlaceIsNeverFollowed)
{
    const QString lockPath = CDirectoryCacheLock::LockFilePath(CachePath());
    const QString notes = dir.filePath("notes.txt");
    const QString absent = dir.filePath("absent.txt");
    for (const QString& target : {notes, absent}) {
        SCOPED_TRACE(target.toStdString());
        BoundCache bound(CachePath());
        QString message;
        ASSERT_TRUE(bound.cache.SaveToFile(message, true)) << message.toStdString();
        ASSERT_TRUE(bound.cache.LoadFromFile(message)) << message.toStdString();
        const QByteArray written = ReadAll(CachePath());
        WriteAll(notes, "the user's own lines\n");
        ASSERT_TRUE(QFile::remove(lockPath));
        ASSERT_TRUE(QFile::link(target, lockPath));
        bound.cache.AddProject("$/", "Pending");
        bound.cache.SetWorkingFolder("$/Pending", "/home/u/pending");

        const QString refused = "Error opening directory cache file " + CachePath() + ": The lock file "
            + lockPath + " cannot be used: it is a symbolic link";
        EXPECT_FALSE(bound.cache.SaveToFile(message, true));
        EXPECT_EQ(message.toStdString(), refused.toStdString());
        message.clear();
        EXPECT_FALSE(bound.cache.SaveWorkingFolderMap(message));
        EXPECT_EQ(message.toStdString(), refused.toStdString());
        EXPECT_EQ(ReadAll(CachePath()), written);
        EXPECT_EQ(ReadAll(notes), "the user's own lines\n");
        EXPECT_FALSE(QFileInfo::exists(absent));
        EXPECT_TRUE(QFileInfo(lockPath).isSymLink());

        ASSERT_TRUE(QFile::remove(lockPath));
        ASSERT_TRUE(bound.cache.SaveToFile(message, true)) << message.toStdString();
        EXPECT_EQ(QFile(lockPath).size(), 0);
    }
}

// Holds an exclusive flock() on the file at path in a child process for holdMs, then exits.
pid_t HoldFlockInChild(const QString& path, int holdMs, const int (&ready)[2])
{
    const QByteArray lockPath = QFile::encodeName(path);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT, 0644);
        const bool held = fd >= 0 && ::flock(fd, LOCK_EX) == 0;
        const char byte = held ? 1 : 0;
        if (::write(ready[1], &byte, 1) != 1)
            _exit(2);
        ::usleep(static_cast<useconds_t>(holdMs) * 1000);
        _exit(0);
    }
    char byte = 0;
    EXPECT_EQ(::read(ready[0], &byte, 1), 1);
    EXPECT_EQ(byte, 1);
    return pid;
}

// Holds the lock file in a child process for holdMs, then exits.
pid_t HoldLockInChild(const QString& cachePath, int holdMs, const int (&ready)[2])
{
    return HoldFlockInChild(cachePath + ".lck", holdMs, ready);
}

// Saves the cache in a child process that has room for one more descriptor only: the lock file's,
// so that the cache file cannot be opened for reading again. The result and the message come back.
bool SaveAtOpenFileLimit(CDirectoryCache& cache, QString& message)
{
    const std::optional<QByteArray> reply
        = testsupport::ReplyOfChild([&cache]() -> std::optional<QByteArray> {
              int highest = 0;
              for (const QString& name : QDir("/proc/self/fd").entryList(QDir::Files | QDir::System))
                  highest = std::max(highest, name.toInt());
              struct rlimit limit
              { };
              if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
                  return std::nullopt;
              limit.rlim_cur = static_cast<rlim_t>(highest) + 16;
              if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
                  return std::nullopt;
              // The reply's pipe is open already; every descriptor but one is taken.
              int last = -1;
              for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;)
                  last = fd;
              if (errno != EMFILE || last < 0)
                  return std::nullopt;
              ::close(last);
              QString saveMessage;
              const bool saved = cache.SaveToFile(saveMessage, true);
              return (saved ? "1" : "0") + saveMessage.toUtf8();
          });
    if (!reply || reply->isEmpty())
        return message = "the child could not save at the open-file limit", false;
    message = QString::fromUtf8(reply->mid(1));
    return reply->at(0) == '1';
}

// Two instances on one cache file: the second saves a project and its working folder while the
// first has its own changes. When the first instance's save cannot read the file again first (no
// descriptor left, the file held by another program), it writes nothing, so the second's project
// and folder stay in the file, says why, and keeps its own changes; its next save writes both.
TEST_F(DirectoryCacheFileTest, ASaveThatCannotReadTheFileAgainKeepsWhatAnotherInstanceSaved)
{
    struct Case
    {
        const char* what;
        int fileError;
        std::function<bool(CDirectoryCache&, QString&)> save;
    };
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const Case cases[] = {
        {"at the open-file limit", FileError::TooManyOpenFiles, &SaveAtOpenFileLimit},
        {"the file held by another program", FileError::SharingViolation,
            [&](CDirectoryCache& cache, QString& message) {
                const pid_t holder = HoldFlockInChild(CachePath(), 30000, ready);
                const bool saved = cache.SaveToFile(message, true);
                ::kill(holder, SIGKILL);
                ::waitpid(holder, nullptr, 0);
                return saved;
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(CachePath());
        BoundCache first(CachePath());
        BoundCache second(CachePath());
        QString message;
        first.cache.AddProject("$/", "Shared");
        ASSERT_TRUE(first.cache.SaveToFile(message, true)) << message.toStdString();
        ASSERT_TRUE(second.cache.LoadFromFile(message)) << message.toStdString();
        second.cache.AddProject("$/", "Theirs");
        ASSERT_TRUE(second.cache.SetWorkingFolder("$/Theirs", "/home/u/theirs"));
        ASSERT_TRUE(second.cache.SaveToFile(message, true)) << message.toStdString();
        const QByteArray theirs = ReadAll(CachePath());
        first.cache.AddProject("$/", "Mine");
        ASSERT_TRUE(first.cache.SetWorkingFolder("$/Mine", "/home/u/mine"));

        message.clear();
        EXPECT_FALSE(c.save(first.cache, message));
        EXPECT_EQ(message.toStdString(),
            QStringLiteral("The directory cache file %1 could not be read again before the save (%2): it "
                           "was not written, and the changes are kept for the next save")
                .arg(CachePath(), FormatFileErrorMessage(c.fileError, CachePath()))
                .toStdString());
        EXPECT_EQ(ReadAll(CachePath()), theirs) << "the file was written without the other's changes";

        ASSERT_TRUE(first.cache.SaveToFile(message, true)) << message.toStdString();
        BoundCache reader(CachePath());
        ASSERT_TRUE(reader.cache.LoadFromFile(message)) << message.toStdString();
        for (const char* project : {"$/Shared", "$/Theirs", "$/Mine"})
            EXPECT_TRUE(reader.cache.ProjectExists(project)) << project;
        EXPECT_EQ(reader.cache.GetWorkingFolder("$/Theirs"), "/home/u/theirs");
        EXPECT_EQ(reader.cache.GetWorkingFolder("$/Mine"), "/home/u/mine");
    }
    // No file yet is nothing to lose: the first save writes it.
    QFile::remove(CachePath());
    BoundCache fresh(CachePath());
    QString message;
    EXPECT_TRUE(fresh.cache.SaveToFile(message, true)) << message.toStdString();
    EXPECT_FALSE(ReadAll(CachePath()).isEmpty());
    ::close(ready[0]);
    ::close(ready[1]);
}

// A save never writes without the lock: held by another process for the whole retry rule, the save
// and the working-folder rewrite fail with their message, the file stays as it was, and the changes
// stay in the cache until a later save can take the lock.
TEST_F(DirectoryCacheFileTest, ASaveWaitsTheRetryRuleForAnotherProcessAndNeverWritesWithoutTheLock)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    BoundCache bound(CachePath());
    CDirectoryCache& cache = bound.cache;
    QString message;
    ASSERT_TRUE(cache.SaveToFile(message, true)) << message.toStdString();
    const QByteArray written = ReadAll(CachePath());
    cache.AddProject("$/", "Pending");
    cache.SetWorkingFolder("$/Pending", "/home/u/pending");

    // Held for far longer than the whole rule. The bounds leave room for a loaded machine: only
    // "long before the holder lets go" is asserted.
    pid_t holder = HoldLockInChild(CachePath(), 30000, fds);
    cache.SetLockRetryPolicy({5, 40ms});
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(cache.SaveToFile(message, true));
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, 200ms);
    EXPECT_LT(waited, 15000ms);
    const QString busy = "The directory cache file " + CachePath()
        + " is in use by another instance of the client: it was not written, and the changes are kept "
          "for the next save";
    EXPECT_EQ(message, busy);
    message.clear();
    EXPECT_FALSE(cache.SaveWorkingFolderMap(message));
    EXPECT_EQ(message, busy);
    EXPECT_EQ(ReadAll(CachePath()), written);
    EXPECT_TRUE(QDir(dir.path()).entryList({"*.tmp"}, QDir::Hidden | QDir::Files).isEmpty());
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);

    // Released during the waits: the save takes the lock then, before the rule runs out, and writes
    // what was kept.
    holder = HoldLockInChild(CachePath(), 150, fds);
    cache.SetLockRetryPolicy({1000, 20ms});
    start = std::chrono::steady_clock::now();
    ASSERT_TRUE(cache.SaveToFile(message, true)) << message.toStdString();
    waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, 100ms);
    EXPECT_LT(waited, 15000ms);
    ::waitpid(holder, nullptr, 0);
    BoundCache reader(CachePath());
    ASSERT_TRUE(reader.cache.LoadFromFile(message)) << message.toStdString();
    EXPECT_TRUE(reader.cache.ProjectExists("$/Pending"));
    EXPECT_EQ(reader.cache.GetWorkingFolder("$/Pending"), "/home/u/pending");
    ::close(fds[0]);
    ::close(fds[1]);
}

// Two instances on one cache file, saving in turn: each save takes in the projects the other added,
// removed or cloaked since it last read or wrote the file, as it does the working folders; what
// this instance changed itself stands.
TEST_F(DirectoryCacheFileTest, InstancesSavingInTurnKeepEachOthersProjectTreeChanges)
{
    {
        BoundCache seed(CachePath());
        for (const char* name : {"Shared", "GoneThere", "GoneHere", "Cloaked"})
            seed.cache.AddProject("$/", name);
        seed.cache.SetCloaked("$/Cloaked");
        QString message;
        ASSERT_TRUE(seed.cache.SaveToFile(message, true)) << message.toStdString();
    }
    BoundCache first(CachePath());
    BoundCache second(CachePath());
    QString message;
    ASSERT_TRUE(first.cache.LoadFromFile(message)) << message.toStdString();
    ASSERT_TRUE(second.cache.LoadFromFile(message)) << message.toStdString();

    for (int i = 0; i < 2000; ++i)
        first.cache.AddProject("$/", QStringLiteral("First %1").arg(i));
    first.cache.AddProject("$/Shared", "FromFirst");
    first.cache.RemoveProject("$/GoneThere");
    first.cache.ClearCloaked("$/Cloaked");
    ASSERT_TRUE(first.cache.SaveToFile(message, true)) << message.toStdString();

    for (int i = 0; i < 500; ++i)
        second.cache.AddProject("$/", QStringLiteral("Second %1").arg(i));
    second.cache.RemoveProject("$/GoneHere");
    second.cache.SetCloaked("$/Shared");
    ASSERT_TRUE(second.cache.SaveToFile(message, true)) << message.toStdString();

    BoundCache reader(CachePath());
    ASSERT_TRUE(reader.cache.LoadFromFile(message)) << message.toStdString();
    CCachedProjectInfoArray roots;
    reader.cache.GetSubProjectList("$/", &roots);
    EXPECT_EQ(roots.size(), 2u + 2000u + 500u); // Shared, Cloaked and the new ones
    EXPECT_TRUE(reader.cache.ProjectExists("$/First 1999"));
    EXPECT_TRUE(reader.cache.ProjectExists("$/Second 499"));
    EXPECT_TRUE(reader.cache.ProjectExists("$/Shared/FromFirst"));
    EXPECT_FALSE(reader.cache.ProjectExists("$/GoneThere"));
    EXPECT_FALSE(reader.cache.ProjectExists("$/GoneHere"));
    EXPECT_EQ(reader.cache.GetProjectInfo("$/Cloaked").cloaked, 0);
    EXPECT_EQ(reader.cache.GetProjectInfo("$/Shared").cloaked, 1);

    // The first instance's next save takes the second's changes in turn.
    ASSERT_TRUE(first.cache.SaveToFile(message, true)) << message.toStdString();
    EXPECT_TRUE(first.cache.ProjectExists("$/Second 499"));
    EXPECT_FALSE(first.cache.ProjectExists("$/GoneHere"));
    EXPECT_EQ(first.cache.GetProjectInfo("$/Shared").cloaked, 1);
}

TEST_F(DirectoryCacheFileTest, KillingASaveHalfwayLeavesAReadableCacheFile)
{
    {
        BoundCache seed(CachePath());
        for (int i = 0; i < 2000; ++i)
            seed.cache.AddProject("$/", QStringLiteral("Project %1").arg(i));
        QString message;
        ASSERT_TRUE(seed.cache.SaveToFile(message, true));
    }
    for (int round = 0; round < 5; ++round) {
        const pid_t writer = ::fork();
        if (writer == 0) {
            BoundCache loop(CachePath());
            for (int i = 0; i < 4000; ++i)
                loop.cache.AddProject("$/", QStringLiteral("Other %1").arg(i));
            QString message;
            for (int i = 0;; ++i) {
                loop.cache.SetCurrentProject(QStringLiteral("$/Other %1").arg(i % 4000));
                loop.cache.SaveToFile(message, true);
            }
        }
        ::usleep(static_cast<useconds_t>(30000 + round * 17000));
        ::kill(writer, SIGKILL);
        ::waitpid(writer, nullptr, 0);
        BoundCache reader(CachePath());
        QString message;
        EXPECT_TRUE(reader.cache.LoadFromFile(message)) << "round " << round << ": " << message.toStdString();
        EXPECT_TRUE(
            reader.cache.ProjectExists("$/Project 1999") || reader.cache.ProjectExists("$/Other 3999"));
    }
}

TEST_F(DirectoryCacheFileTest, ASaveThatCannotCreateItsFileFailsWithoutWaitingForALock)
{
    // A file stands where the cache file's folder should be: no one can create files in it, the
    // lock file included, and that is no reason to wait the lock's retry rule.
    const QString notFolder = dir.filePath("plain-file");
    WriteAll(notFolder, "x");
    const QString path = notFolder + "/c.KV";
    CDirectoryCache cache;
    cache.SetCacheFilePath(path);
    QString message;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(cache.SaveToFile(message, true));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_EQ(message.toStdString(),
        ("Error opening directory cache file " + path + ": The lock file " + path
            + ".lck cannot be used: it cannot be made: Not a directory")
            .toStdString());
    EXPECT_EQ(ReadAll(notFolder), "x");
    cache.SetCacheFilePath(QString());
}

} // namespace
