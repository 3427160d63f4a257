/*
 * Checks how the folder for temporary files is chosen, tested and emptied, using real files and
 * permissions below a temporary folder. GetTempFolder tries the configured option and falls back
 * to a private default, whereas CheckTempFolder only judges a folder and words the refusal. Both
 * put a probe subfolder to use, and one left behind makes a folder unusable. The fixture points
 * the cache variable into its own folder, so the default location stays inside the test area.
 */
#include "foundation/global_functions.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray Native(const QString& path)
{
    return QFile::encodeName(path);
}

// Uses lstat so that a link is reported itself and not what it points to. The failure value 0xFFFF
// lies outside the 07777 mask and can't be mistaken for a real mode.
unsigned ModeOf(const QString& path)
{
    struct stat st
    { };
    return ::lstat(Native(path).constData(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0xFFFFu;
}

// The parent folder must exist already. The file is flushed and closed when the local QFile goes
// out of scope.
void Touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

class TempFoldersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        qputenv("XDG_CACHE_HOME", Native(Path("cache")));
    }
    // Runs even after a failed assertion in the test body, so the setting doesn't leak into later
    // tests.
    void TearDown() override { qunsetenv("XDG_CACHE_HOME"); }

    QString Path(const QString& name) const { return m_dir.filePath(name); }
    QString DefaultTemp() const { return Path("cache/Vortelian/Brimvault Keystead/temp"); }

    // A path of exactly length characters under the test folder, in components short enough for
    // the file system.
    QString PathOfLength(int length) const
    {
        QString path = m_dir.path();
        while (path.size() < length) {
            // One character is set aside for the slash that comes before the component.
            const int room = length - int(path.size()) - 1;
            // With room for 201, a component of 200 would leave one character, enough for a slash
            // but no name after it. Taking 150 leaves 51, that is, a slash and a last component of
            // 50.
            const int take = room == 201 ? 150 : std::min(200, room);
            path += u'/' + QString(take, u'd');
        }
        return path;
    }

    QTemporaryDir m_dir;
};

TEST_F(TempFoldersTest, UsesTheConfiguredFolderWhenItIsUsable)
{
    QString folder;
    int configured = 0;
    // None of these levels exist yet, so GetTempFolder has to create the whole chain.
    const QString missing = Path("made/by/option");
    ASSERT_EQ(CGlobalFunctions::GetTempFolder(missing, folder, configured), 1);
    EXPECT_EQ(folder, missing);
    EXPECT_EQ(configured, 1);
    EXPECT_TRUE(QDir(missing).exists());

    ASSERT_EQ(CGlobalFunctions::GetTempFolder(missing, folder, configured), 1);
    EXPECT_EQ(configured, 1);
    // The probe folder must be removed after each use, or the next call would find it and reject
    // the option.
    EXPECT_FALSE(QDir(CGlobalFunctions::JoinLocalPath(missing, kTempProbeFolderName)).exists());
}

TEST_F(TempFoldersTest, FallsBackToThePrivateDefaultFolder)
{
    Touch(Path("a-file"));
    const QString leftover = Path("leftover");
    ASSERT_TRUE(QDir().mkpath(CGlobalFunctions::JoinLocalPath(leftover, kTempProbeFolderName)));
    const QString tooLong = PathOfLength(kMaxLocalPath);
    ASSERT_EQ(tooLong.size(), kMaxLocalPath);

    // Four unusable options: none at all, a file instead of a folder, a folder with a leftover
    // probe, and a path that reaches the length limit.
    for (const QString& option : {QString(), Path("a-file"), leftover, tooLong}) {
        QString folder;
        // Starts at 1 so that the fallback has to clear it.
        int configured = 1;
        ASSERT_EQ(CGlobalFunctions::GetTempFolder(option, folder, configured), 1)
            << option.left(80).toStdString();
        EXPECT_EQ(folder, DefaultTemp());
        EXPECT_EQ(configured, 0);
        EXPECT_EQ(ModeOf(DefaultTemp()), 0700u);
    }
    // The length is checked before anything is created on disk.
    EXPECT_FALSE(QFile::exists(tooLong));
}

TEST_F(TempFoldersTest, TriesAnOptionJustBelowTheLengthLimit)
{
    // The limit is exclusive: kMaxLocalPath characters are refused in the test above, and one
    // fewer is accepted.
    const QString longest = PathOfLength(kMaxLocalPath - 1);
    QString folder;
    int configured = 0;
    ASSERT_EQ(CGlobalFunctions::GetTempFolder(longest, folder, configured), 1);
    EXPECT_EQ(configured, 1);
    EXPECT_EQ(folder, longest);
}

TEST_F(TempFoldersTest, KeepsTheDefaultFolderPrivate)
{
    ASSERT_TRUE(QDir().mkpath(DefaultTemp()));
    // Sets the wider mode explicitly so the starting point doesn't depend on the umask.
    // GetTempFolder must tighten a folder that is already there, not only one it creates.
    ASSERT_EQ(::chmod(Native(DefaultTemp()).constData(), 0755), 0);
    QString folder;
    int configured = 0;
    ASSERT_EQ(CGlobalFunctions::GetTempFolder(QString(), folder, configured), 1);
    EXPECT_EQ(ModeOf(DefaultTemp()), 0700u);

    // A link put in its place is not followed.
    ASSERT_TRUE(QDir(DefaultTemp()).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(Path("elsewhere")));
    ASSERT_EQ(::symlink(Native(Path("elsewhere")).constData(), Native(DefaultTemp()).constData()), 0);
    // There is nothing further to fall back to, so the call fails and the folder is emptied; the
    // caller must not go on with the earlier path.
    EXPECT_EQ(CGlobalFunctions::GetTempFolder(QString(), folder, configured), 0);
    EXPECT_TRUE(folder.isEmpty());
}

TEST_F(TempFoldersTest, ChecksAFolderTypedForTheOption)
{
    QString message;
    ASSERT_TRUE(QDir().mkpath(Path("ok")));
    EXPECT_EQ(CGlobalFunctions::CheckTempFolder(Path("ok"), message), 1);

    EXPECT_EQ(CGlobalFunctions::CheckTempFolder(Path("missing"), message), 0);
    EXPECT_EQ(message, "Access to the folder " + Path("missing") + " denied");
    // Unlike GetTempFolder, the check doesn't create a missing folder.
    EXPECT_FALSE(QFile::exists(Path("missing")));

    ASSERT_TRUE(QDir().mkpath(CGlobalFunctions::JoinLocalPath(Path("ok"), kTempProbeFolderName)));
    EXPECT_EQ(CGlobalFunctions::CheckTempFolder(Path("ok"), message), 0);
    EXPECT_EQ(message, "Access to the folder " + Path("ok") + " denied");

    // The folder exists, but at 40 characters below the limit it is still refused, with a message
    // of its own. The check thus wants more spare length than GetTempFolder, which takes a path
    // one below the limit.
    const QString deep = PathOfLength(kMaxLocalPath - 40);
    ASSERT_TRUE(QDir().mkpath(deep));
    EXPECT_EQ(CGlobalFunctions::CheckTempFolder(deep, message), 0);
    EXPECT_EQ(message, "The folder " + deep + " for temp files specified in options is not available.");
}

TEST_F(TempFoldersTest, DeleteFolderTreeEmptiesWithoutFollowingLinks)
{
    const QString top = Path("top");
    ASSERT_TRUE(QDir().mkpath(top + "/a/b"));
    Touch(top + "/f.txt");
    Touch(top + "/a/b/g.txt");
    ASSERT_EQ(::chmod(Native(top + "/f.txt").constData(), 0444), 0);
    ASSERT_EQ(::chmod(Native(top + "/a/b/g.txt").constData(), 0444), 0);
    // Done after the files are in place, since nothing can be created in a folder without write
    // permission. Removing its entries needs that permission too, so for an ordinary user
    // DeleteFolderTree has to restore it first.
    ASSERT_EQ(::chmod(Native(top + "/a/b").constData(), 0555), 0);
    ASSERT_TRUE(QDir().mkpath(Path("outside")));
    Touch(Path("outside/keep.txt"));
    ASSERT_EQ(::symlink(Native(Path("outside")).constData(), Native(top + "/link").constData()), 0);

    // The top folder itself stays and only its contents go. The link is removed as an entry, and
    // the file behind it survives.
    EXPECT_EQ(CGlobalFunctions::DeleteFolderTree(top), 1);
    EXPECT_TRUE(QDir(top).exists());
    EXPECT_TRUE(
        QDir(top).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_TRUE(QFile::exists(Path("outside/keep.txt")));

    EXPECT_EQ(CGlobalFunctions::DeleteFolderTree(PathOfLength(kMaxLocalPath - 3)), 0);
}

TEST_F(TempFoldersTest, CreateDirectoryChainNeedsAFolderAtTheEnd)
{
    EXPECT_EQ(CGlobalFunctions::CreateDirectoryChain(Path("x/y/z")), 1);
    EXPECT_TRUE(QDir(Path("x/y/z")).exists());
    // An existing folder counts as success, so the call can be repeated. A file fails both as the
    // last level and as one in between.
    EXPECT_EQ(CGlobalFunctions::CreateDirectoryChain(Path("x/y/z")), 1);
    Touch(Path("file"));
    EXPECT_EQ(CGlobalFunctions::CreateDirectoryChain(Path("file")), 0);
    EXPECT_EQ(CGlobalFunctions::CreateDirectoryChain(Path("file/sub")), 0);
}

TEST_F(TempFoldersTest, CreatesTempFilesExclusively)
{
    const QString path = Path("t.tmp");
    int fd = CGlobalFunctions::CreateExclusiveFile(path, 0600);
    // The caller owns the descriptor and must close it.
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_EQ(CGlobalFunctions::CreateExclusiveFile(path, 0600), -1);
    // The reason is left in errno, so callers have to read it before making another call.
    EXPECT_EQ(errno, EEXIST);

    // The link's target doesn't exist. Exclusive creation refuses the link itself, so no file
    // appears at the other end.
    ASSERT_EQ(::symlink(Native(Path("target")).constData(), Native(Path("link.tmp")).constData()), 0);
    EXPECT_EQ(CGlobalFunctions::CreateExclusiveFile(Path("link.tmp"), 0600), -1);
    EXPECT_FALSE(QFile::exists(Path("target")));
}

} // namespace
