/*
 * Checks how a client session keeps its local records in step with the server: the directory
 * cache, the binding file, the two SCC caches and the pending check-ins. Most tests seed the cache
 * with made-up records through PutFile and Record, call one upkeep method of the session directly,
 * then read the cache back. The numbers in the expectations follow from Record's formulas, so a
 * changed formula shifts them throughout. Only the last test edits the server's repository and
 * lets a refresh carry the change into the cache. Each test gets its own fixture, temporary folder
 * and session.
 */
#include "operations/operation_client.h"
#include "operations/shared_copy_ids.h"
#include "recording_session.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A logged-in session (user "admin", mergeable extensions txt, cpp, h) whose directory cache holds
// the root and whatever a test adds.
class CacheUpkeepTest : public OperationSessionFixture<RecordingSession>
{
protected:
    // The order matters: the base fixture comes first, and the server must run before
    // OpenByOperations can log in to it. A fatal failure here keeps the test body from running.
    void SetUp() override
    {
        OperationSessionFixture<RecordingSession>::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        StartServer(Protocol::Plain);
        OpenByOperations();
        Session().SetSccLockRetry(1, 0);
    }

    CDirectoryCache& Cache() { return Session().GetDirectoryCache(); }
    QString Local(const QString& name) const { return m_dir.filePath(name); }

    // Adds the project path and the file with the record's values.
    void PutFile(const QString& path, CCachedFileInfo record)
    {
        QString project;
        QString name;
        // The cache is keyed by project and file name, so the path is split first. The record's
        // own name is then overwritten with the split one, so that key and record agree whatever
        // the caller passed in.
        COperationClient::SplitServerPath(path, project, name);
        // EnsureProjectInCache also creates missing parents, so a test may put a file at any depth
        // without preparing projects. An ASSERT leaves only this helper, not the calling test.
        ASSERT_EQ(COperationClient::EnsureProjectInCache(project, Cache()), 1) << project.toStdString();
        record.name = name;
        ASSERT_TRUE(Cache().SetFileRecord(project, name, record));
    }

    // Derives every value from the version, so that a copied field shows which record it came
    // from. Version 5 gives item id 105, flag 2 (5 % 3), size 50, remote date 5000, check-in date
    // 10000 and a digest of bytes 5. The check-out folder, here /w/v5, is set only when users are
    // given.
    static CCachedFileInfo Record(uint64_t version, int32_t lockStatus, const QString& users = {})
    {
        CCachedFileInfo record;
        record.itemId = 100 + version;
        record.serverVersion = version;
        record.type = lockStatus;
        record.flag = static_cast<int32_t>(version % 3);
        record.size = version * 10;
        record.remoteDate = version * 1000;
        record.checkInDate = version * 2000;
        record.SetCheckOutUsers(users);
        record.SetCheckOutFolder(users.isEmpty() ? QString() : QStringLiteral("/w/v%1").arg(version));
        record.digest.fill(static_cast<uint8_t>(version));
        return record;
    }

    // Removes the folder and its content when the fixture is destroyed, so files written by one
    // test are not there for the next.
    QTemporaryDir m_dir;
};

// Mode 0 refuses even a.txt, whose extension is in the list, and mode 1 accepts even a name
// without an extension. Mode 2 asks the list and ignores case, so A.CPP matches cpp while Makefile
// does not match.
TEST_F(CacheUpkeepTest, MatchesExtensionListGoesByTypeModeThenByTheMergeableList)
{
    EXPECT_EQ(Session().MatchesExtensionList(QStringLiteral("a.txt"), 0), 0);
    EXPECT_EQ(Session().MatchesExtensionList(QStringLiteral("Makefile"), 1), 1);
    EXPECT_EQ(Session().MatchesExtensionList(QStringLiteral("A.CPP"), 2), 1);
    EXPECT_EQ(Session().MatchesExtensionList(QStringLiteral("Makefile"), 2), 0);
    EXPECT_EQ(Session().MatchesExtensionList(QStringLiteral("a.bin"), 5), 0);
}

TEST_F(CacheUpkeepTest, BindingFileIsSavedWhenTheServerProjectChangesAndLeftForTheCallerAtTheEnd)
{
    const QString bindingPath = Local(QString::fromLatin1(CSccProjectFile::kFileName));
    CSccProjectFile model;
    // current and model are the running state of a series of calls: each call reads what the one
    // before left there, so the same two objects must be passed throughout.
    QString current;
    for (const char* name : {"app.sln", "lib.csproj", "notes.txt"})
        Session().UpdateSccProjectFile(
            QStringLiteral("$/A/") + QLatin1String(name), Local(QLatin1String(name)), current, model);
    EXPECT_EQ(current, QStringLiteral("$/A"));
    EXPECT_EQ(model.GetFilePath(), bindingPath);
    EXPECT_EQ(model.GetEntries().size(), 2u); // notes.txt is no project file
    // Entries gather only in the model while the server project stays the same. The caller has to
    // save the last project's entries itself, as the session writes them only on a change of
    // project.
    EXPECT_FALSE(QFile::exists(bindingPath));

    Session().UpdateSccProjectFile(QStringLiteral("$/B/tool.vcproj"), Local("tool.vcproj"), current, model);
    // $/b differs from $/B only in case, so this is no change of project: current keeps its first
    // spelling and nothing is saved again.
    Session().UpdateSccProjectFile(QStringLiteral("$/b/readme.txt"), Local("readme.txt"), current, model);
    EXPECT_EQ(current, QStringLiteral("$/B"));
    ASSERT_TRUE(QFile::exists(bindingPath));
    // A second object loads the file from disk, so this checks what was written and not what the
    // model holds. It has A's two entries only, as B's tool.vcproj is still just in the model.
    CSccProjectFile saved;
    saved.SetFilePath(bindingPath);
    QString ignored;
    ASSERT_TRUE(saved.Load(ignored));
    ASSERT_EQ(saved.GetEntries().size(), 2u);
    EXPECT_EQ(saved.GetEntries()[0].projectLine, QStringLiteral("SCC_Project_Name = $/A"));
    // The model read A's entries back and added B's.
    ASSERT_EQ(model.GetEntries().size(), 3u);
    EXPECT_GE(model.FindEntry(QStringLiteral("tool.vcproj")), 0);
    EXPECT_EQ(
        model.GetEntries()[static_cast<size_t>(model.FindEntry(QStringLiteral("tool.vcproj")))].projectLine,
        QStringLiteral("SCC_Project_Name = $/B"));

    // A path that would break the file's lines changes nothing.
    Session().UpdateSccProjectFile(QStringLiteral("$/C/x.sln\r\n[evil.sln]"), Local("x.sln"), current, model);
    EXPECT_EQ(current, QStringLiteral("$/B"));
    EXPECT_EQ(model.GetEntries().size(), 3u);
}

TEST_F(CacheUpkeepTest, SccEntriesGoToTheFirstCacheOrSwitchTheSecondOnce)
{
    ASSERT_TRUE(QDir().mkpath(Local("one")));
    ASSERT_TRUE(QDir().mkpath(Local("two")));
    ASSERT_TRUE(QDir().mkpath(Local("three")));
    // Ties the first cache to folder one. Files of that folder go there from now on, and files of
    // other folders go to the second cache.
    Session().FirstSccCache().SetFolder(Local("one"), false);
    const QString firstPath = Local("one/bvtk.scc");

    QString cachePath;
    // Besides the answer, the call hands back the path of the cache file that belongs to the
    // file's folder.
    EXPECT_EQ(Session().IsCurrentSccCache(Local("one/a.txt"), cachePath), 1);
    EXPECT_EQ(cachePath, firstPath);
    EXPECT_EQ(Session().IsCurrentSccCache(Local("ONE/a.txt"), cachePath), 0); // case-sensitive

    // The arguments are item id, local version, local file time and local path; the checks on
    // entries 2 and 6 below rely on this order.
    Session().UpdateSccCacheEntry(1, 3, 30, Local("one/a.txt"));
    Session().UpdateSccCacheEntry(2, 4, 40, Local("one/b.txt"));
    EXPECT_EQ(Session().FirstSccCache().GetEntryCount(), 2u);
    EXPECT_EQ(Session().FirstSccCache().GetEntry(2).localVersion, 4u);
    EXPECT_EQ(Session().FirstSccCache().GetEntry(2).state, SccCacheEntry::StateSet);
    // Both files lie in the first cache's folder, so the second cache has not been touched yet.
    EXPECT_EQ(Session().SecondSccCacheChanged(), 0);

    // Folder two is not the first cache's, so the second cache moves there. The next call finds it
    // already in place and adds to it, which leaves two entries.
    Session().UpdateSccCacheEntry(5, 1, 10, Local("two/c.txt"));
    Session().UpdateSccCacheEntry(6, 2, 20, Local("two/d.txt"));
    EXPECT_EQ(Session().SecondSccCache().GetFilePath(), Local("two/bvtk.scc"));
    EXPECT_EQ(Session().SecondSccCache().GetEntryCount(), 2u);
    EXPECT_EQ(Session().SecondSccCacheChanged(), 1);
    // The new entries exist in memory only, marked by the changed flag. They reach the disk when
    // the second cache has to move to another folder.
    EXPECT_FALSE(QFile::exists(Local("two/bvtk.scc")));

    // Item id 0 is never stored.
    Session().UpdateSccCacheEntry(0, 9, 90, Local("one/z.txt"));
    EXPECT_EQ(Session().FirstSccCache().GetEntryCount(), 2u);

    // Moving on to a third folder writes the second folder's entries.
    Session().UpdateSccCacheEntry(7, 1, 10, Local("three/e.txt"));
    // Read through a separate object, because the session's second cache now stands for folder
    // three. Entry 6 was stored with file time 20, which proves that the values were written along
    // with the ids.
    CSccCacheFile written;
    written.SetFolder(Local("two"), false);
    QString ignored;
    ASSERT_TRUE(written.Load(ignored));
    EXPECT_EQ(written.GetEntryCount(), 2u);
    EXPECT_EQ(written.GetEntry(6).localFileTime, 20u);
}

TEST_F(CacheUpkeepTest, UpdateCachedFileInfoTakesTheItemsStateAndTheCheckOutFolderOnlyWhenCheckedOutHere)
{
    CCachedFileInfo before = Record(1, 0);
    // The text is not part of a COperationItem. It is set here so that the test can see it survive
    // the update, as the record's value field must too.
    before.SetText(QStringLiteral("$/p"));
    PutFile(QStringLiteral("$/p/f.txt"), before);

    COperationItem item;
    // Written in another case than the cached path: the update must find the existing record and
    // leave its name as f.txt.
    item.serverPath = QStringLiteral("$/P/F.TXT");
    item.localPath = QStringLiteral("/w/p/f.txt");
    item.itemId = 42;
    item.version = 5;
    item.size = 77;
    item.lockStatus = 3;
    item.modificationTime = 111;
    item.checkInTime = 222;
    item.fileType = 1;
    item.digest.fill(9);
    // The logged-in user is admin. The name must be found in the list despite the spaces around it
    // and the capital letter, while the cached list keeps the item's text unchanged.
    item.checkOutUsers = QStringLiteral(" bob,Admin ");
    Session().UpdateCachedFileInfo(item);

    CCachedFileInfo after = Cache().GetFileByPath(QStringLiteral("$/p/f.txt"));
    EXPECT_EQ(after.name, QStringLiteral("f.txt"));
    // The folder is the directory part of the item's local path, taken because admin is among the
    // users.
    EXPECT_EQ(after.CheckOutFolder(), QStringLiteral("/w/p"));
    EXPECT_EQ(after.CheckOutUsers(), item.checkOutUsers);
    EXPECT_EQ(after.itemId, 42u);
    EXPECT_EQ(after.serverVersion, 5u);
    EXPECT_EQ(after.size, 77u);
    EXPECT_EQ(after.type, 3);
    EXPECT_EQ(after.remoteDate, 111u);
    EXPECT_EQ(after.checkInDate, 222u);
    EXPECT_EQ(after.flag, 1);
    EXPECT_EQ(after.digest, item.digest);
    EXPECT_EQ(after.Text(), QStringLiteral("$/p"));
    EXPECT_EQ(after.value, before.value);

    // The item still has its local path, but admin no longer has the file checked out, so the
    // folder recorded before must be cleared.
    item.checkOutUsers = QStringLiteral("bob");
    Session().UpdateCachedFileInfo(item);
    EXPECT_TRUE(Cache().GetFileByPath(QStringLiteral("$/p/f.txt")).CheckOutFolder().isEmpty());
}

TEST_F(CacheUpkeepTest, SharedCopiesFollowTheirSourceUnlessPinnedAndAnUncachedSourceEndsTheUpdate)
{
    PutFile(QStringLiteral("$/a/f.txt"), Record(5, 2, QStringLiteral("admin")));
    PutFile(QStringLiteral("$/b/f.txt"), Record(1, 0));
    PutFile(QStringLiteral("$/c/f.txt"), Record(2, 1)); // pinned
    PutFile(QStringLiteral("$/d/g.txt"), Record(7, 0));
    PutFile(QStringLiteral("$/e/g.txt"), Record(3, 0));

    // Paths come in groups ended by an empty string, the first of each being the source. In the
    // first group $/b takes the state of $/a, the absent path is passed over and the pinned $/c is
    // mostly left alone. The second group starts with an uncached path, which ends the whole
    // update, so the third, with $/d as source, is never reached.
    Session().UpdateSharedCopiesInCache({"$/a/f.txt", "$/b/f.txt", "$/x/absent.txt", "$/c/f.txt", "",
                                            "$/x/absent.txt", "$/d/g.txt", "", "$/d/g.txt", "$/e/g.txt"},
        0);

    const CCachedFileInfo source = Cache().GetFileByPath(QStringLiteral("$/a/f.txt"));
    const CCachedFileInfo b = Cache().GetFileByPath(QStringLiteral("$/b/f.txt"));
    EXPECT_EQ(b.serverVersion, 5u);
    EXPECT_EQ(b.type, 2);
    EXPECT_EQ(b.CheckOutUsers(), QStringLiteral("admin"));
    EXPECT_EQ(b.CheckOutFolder(), source.CheckOutFolder());
    EXPECT_EQ(b.size, source.size);
    EXPECT_EQ(b.remoteDate, source.remoteDate);
    EXPECT_EQ(b.checkInDate, source.checkInDate);
    EXPECT_EQ(b.digest, source.digest);
    EXPECT_EQ(b.itemId, 101u); // the copy keeps its own id

    const CCachedFileInfo c = Cache().GetFileByPath(QStringLiteral("$/c/f.txt"));
    EXPECT_EQ(c.flag, source.flag);
    // The pinned copy still has the values of Record(2, 1): version 2, lock status 1 and remote
    // date 2 * 1000.
    EXPECT_EQ(c.serverVersion, 2u);
    EXPECT_EQ(c.type, 1);
    EXPECT_EQ(c.remoteDate, 2000u);

    // The group after the one with an uncached first path is left alone.
    EXPECT_EQ(Cache().GetFileByPath(QStringLiteral("$/e/g.txt")).serverVersion, 3u);
}

// The ids under which a checked-in file's control-file entry is written again: its shared copies'
// ids, from the reply's path groups that hold the file, each ended by an empty path or, the last,
// by the end of the list.
TEST_F(CacheUpkeepTest, SharedCopyIdsComeFromTheGroupsThatHoldTheFile)
{
    // Record gives these five files the ids 101 to 105. Projects p1 to p3 share f.txt, and p4 and
    // p5 share g.txt.
    for (uint64_t version = 1; version <= 5; ++version)
        PutFile(
            QStringLiteral("$/p%1/%2.txt").arg(version).arg(version <= 3 ? "f" : "g"), Record(version, 0));
    const std::vector<uint64_t> returned {101, 102, 103, 0, 104, 105, 0};
    struct Case
    {
        const char* name;
        QString file;
        QStringList groups;
        // Ids the same check in has sent itself; they are left out of the result. With 103 in
        // here, the copies of $/p1/f.txt shrink from 102 and 103 to 102 alone.
        std::unordered_set<uint64_t> checkedIn;
        std::vector<uint64_t> ids;
    };
    const QStringList ended {"$/p1/f.txt", "$/p2/f.txt", "$/p3/f.txt", "", "$/p4/g.txt", "$/p5/g.txt", ""};
    // The file's own id is never in its result, and $/p2/F.txt is matched without regard to case.
    // In the case not ended by an empty path, the groups do not line up with the returned ids:
    // $/p4/g.txt stands at index 3, where the ids hold 0, and the expected 104 is the id of its
    // cached record.
    const Case cases[] = {
        {"the first group", "$/p2/F.txt", ended, {}, {101, 103}},
        {"the last group", "$/p4/g.txt", ended, {}, {105}},
        {"the last group not ended", "$/p5/g.txt",
            {"$/p1/f.txt", "$/p2/f.txt", "", "$/p4/g.txt", "$/p5/g.txt"}, {}, {104}},
        {"a copy the same check in sent", "$/p1/f.txt", ended, {103}, {102}},
        {"a file of no group", "$/p9/h.txt", ended, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SharedCopyIdsOf(Cache(), c.file, c.groups, returned, c.checkedIn), c.ids);
    }
}

TEST_F(CacheUpkeepTest, TwoCopyGroupsClearLockStatusTwoOnTheirSecondCopy)
{
    PutFile(QStringLiteral("$/a/f.txt"), Record(5, 2));
    PutFile(QStringLiteral("$/b/f.txt"), Record(1, 0));
    PutFile(QStringLiteral("$/c/f.txt"), Record(1, 0));
    PutFile(QStringLiteral("$/d/f.txt"), Record(1, 0));

    // With 1 as the last argument, a group of exactly two paths takes over the source's state but
    // turns lock status 2 into 0 on the copy. So $/b gets version 5 with status 0, while $/d, in a
    // group of three, gets status 2.
    Session().UpdateSharedCopiesInCache(
        {"$/a/f.txt", "$/b/f.txt", "", "$/a/f.txt", "$/c/f.txt", "$/d/f.txt"}, 1);
    EXPECT_EQ(Cache().GetFileByPath(QStringLiteral("$/b/f.txt")).type, 0);
    EXPECT_EQ(Cache().GetFileByPath(QStringLiteral("$/b/f.txt")).serverVersion, 5u);
    EXPECT_EQ(Cache().GetFileByPath(QStringLiteral("$/d/f.txt")).type, 2); // three copies: kept
}

TEST_F(CacheUpkeepTest, SharedCopiesOfARenamedFileTakeItsNameAndState)
{
    PutFile(QStringLiteral("$/a/new.txt"), Record(5, 3, QStringLiteral("admin")));
    PutFile(QStringLiteral("$/b/old.txt"), Record(1, 0));
    PutFile(QStringLiteral("$/c/old.txt"), Record(2, 1)); // pinned

    // A first link that is not the renamed file changes nothing.
    Session().UpdateSharedCopiesAfterRename(
        {"$/b/new.txt", "$/b/new.txt"}, QStringLiteral("$/a/new.txt"), QStringLiteral("old.txt"));
    EXPECT_NE(Cache().FindFileByPath(QStringLiteral("$/b/old.txt")), nullptr);

    // The links carry the new name while the cache still holds the copies under the old one, so
    // each is looked up by its project and old.txt. The first link must be the renamed file,
    // compared without regard to case. The uncached $/z is passed over, and the pinned $/c keeps
    // its old name.
    Session().UpdateSharedCopiesAfterRename({"$/A/NEW.txt", "$/b/new.txt", "$/c/new.txt", "$/z/new.txt"},
        QStringLiteral("$/a/new.txt"), QStringLiteral("old.txt"));
    EXPECT_EQ(Cache().FindFileByPath(QStringLiteral("$/b/old.txt")), nullptr);
    const CCachedFileInfo b = Cache().GetFileByPath(QStringLiteral("$/b/new.txt"));
    EXPECT_EQ(b.name, QStringLiteral("new.txt"));
    EXPECT_EQ(b.type, 3);
    // Size 50 is the source's 5 * 10, against the copy's own 10.
    EXPECT_EQ(b.size, 50u);
    EXPECT_EQ(b.CheckOutUsers(), QStringLiteral("admin"));
    EXPECT_EQ(b.serverVersion, 1u); // version and times are not copied
    EXPECT_EQ(b.remoteDate, 1000u);
    EXPECT_NE(Cache().FindFileByPath(QStringLiteral("$/c/old.txt")), nullptr);
}

TEST_F(CacheUpkeepTest, CheckOutInfoComesFromTheFirstLinkWithoutACheckOutProject)
{
    CCachedFileInfo other = Record(1, 0, QStringLiteral("admin"));
    other.SetCheckOutMachine(QStringLiteral("M1"));
    // The text serves as the check-out project here. Having one rules this record out as a source,
    // although admin has it checked out.
    other.SetText(QStringLiteral("$/a"));
    PutFile(QStringLiteral("$/a/f.txt"), other);
    CCachedFileInfo own = Record(2, 0, QStringLiteral("admin"));
    own.SetCheckOutMachine(QStringLiteral("M2"));
    PutFile(QStringLiteral("$/b/f.txt"), own);

    // Filled beforehand so that an output left untouched can be told from one that was emptied.
    QString machine = QStringLiteral("keep");
    QString folder = QStringLiteral("keep");
    QString project = QStringLiteral("keep");
    Session().CopyCheckOutInfoFromLinks({"$/x/f.txt", "$/a/f.txt"}, machine, folder, project);
    EXPECT_EQ(machine, QStringLiteral("keep"));
    EXPECT_EQ(folder, QStringLiteral("keep"));

    Session().CopyCheckOutInfoFromLinks({"$/x/f.txt", "$/a/f.txt", "$/b/f.txt"}, machine, folder, project);
    EXPECT_EQ(machine, QStringLiteral("M2"));
    EXPECT_EQ(folder, QStringLiteral("/w/v2"));
    // Once a link qualifies, all three outputs are written, so the project becomes that record's
    // empty text instead of staying at keep.
    EXPECT_EQ(project, QString());
}

TEST_F(CacheUpkeepTest, EnsureProjectInCacheAddsMissingProjectsAndRefusesBadPaths)
{
    EXPECT_EQ(COperationClient::EnsureProjectInCache(QStringLiteral("$/"), Cache()), 1);
    EXPECT_EQ(COperationClient::EnsureProjectInCache(QStringLiteral("$/a/b/c"), Cache()), 1);
    // Adding $/a/b/c alone must create each parent on the way, and the lookup ignores case.
    EXPECT_TRUE(Cache().ProjectExists(QStringLiteral("$/a")));
    EXPECT_TRUE(Cache().ProjectExists(QStringLiteral("$/a/b")));
    EXPECT_TRUE(Cache().ProjectExists(QStringLiteral("$/A/B/C")));
    // Refused are an empty part in the middle or at the end, a path that does not start at the
    // root, a part of two dots, and the empty path.
    for (const char* bad : {"$/a//b", "$/a/", "a/b", "noslash", "$/a/..", ""})
        EXPECT_EQ(COperationClient::EnsureProjectInCache(QString::fromUtf8(bad), Cache()), 0) << bad;

    // Takes out what lies below the project and leaves the project itself in place.
    COperationClient::RemoveSubProjectsFromCache(QStringLiteral("$/a"), Cache());
    EXPECT_TRUE(Cache().ProjectExists(QStringLiteral("$/a")));
    EXPECT_FALSE(Cache().ProjectExists(QStringLiteral("$/a/b")));
}

TEST_F(CacheUpkeepTest, PendingCheckInsAddTheirProjectsAndFiles)
{
    PutFile(QStringLiteral("$/old/kept.txt"), Record(4, 0));
    CPendingCheckin deep;
    deep.serverPath = QStringLiteral("$/a/b/c.txt");
    deep.itemId = 77;
    deep.localPath = QStringLiteral("/w/a/b/c.txt");
    deep.checkOutMachine = QStringLiteral("HOST");
    // A last text that is a project path is kept as the record's text; the one of existing below
    // is an ordinary comment and must leave the text empty.
    deep.lastText = QStringLiteral("$/a/b");
    CPendingCheckin top;
    // Lies directly in the root and has no local path, so there is neither a project to add nor a
    // folder to derive.
    top.serverPath = QStringLiteral("$/top.txt");
    top.itemId = 78;
    CPendingCheckin existing;
    existing.serverPath = QStringLiteral("$/old/kept.txt");
    existing.itemId = 79;
    existing.localPath = QStringLiteral("/w/old/kept.txt");
    existing.lastText = QStringLiteral("a comment, not a project");
    CPendingCheckin bad;
    bad.serverPath = QStringLiteral("$/x/../y.txt");
    bad.itemId = 80;

    Session().ApplyPendingCheckinsToCache({deep, top, existing, bad});

    EXPECT_TRUE(Cache().ProjectExists(QStringLiteral("$/a")));
    EXPECT_TRUE(Cache().ProjectExists(QStringLiteral("$/a/b")));
    const CCachedFileInfo c = Cache().GetFileByPath(QStringLiteral("$/a/b/c.txt"));
    EXPECT_EQ(c.name, QStringLiteral("c.txt"));
    EXPECT_EQ(c.itemId, 77u);
    EXPECT_EQ(c.CheckOutFolder(), QStringLiteral("/w/a/b"));
    EXPECT_EQ(c.CheckOutMachine(), QStringLiteral("HOST"));
    EXPECT_EQ(c.Text(), QStringLiteral("$/a/b"));
    EXPECT_EQ(Cache().GetFileByPath(QStringLiteral("$/top.txt")).itemId, 78u);

    const CCachedFileInfo kept = Cache().GetFileByPath(QStringLiteral("$/old/kept.txt"));
    EXPECT_EQ(kept.itemId, 79u);
    EXPECT_EQ(kept.serverVersion, 4u); // other fields stay
    EXPECT_EQ(kept.CheckOutFolder(), QStringLiteral("/w/old"));
    EXPECT_TRUE(kept.Text().isEmpty());

    // The path is refused as a whole: neither the project before the two dots nor the file the
    // path would resolve to may turn up in the cache.
    EXPECT_FALSE(Cache().ProjectExists(QStringLiteral("$/x")));
    EXPECT_EQ(Cache().FindFileByPath(QStringLiteral("$/y.txt")), nullptr);
}

TEST_F(CacheUpkeepTest, AChangedPendingCheckInsListReachesTheDirectoryCache)
{
    // Adds the check-out on the server's side and raises the stamp along with it, so that the list
    // counts as changed.
    Server().EditRepository([](testserver::Repository& repo) {
        const uint64_t id = repo.FindPath(QStringLiteral("$/Sample/src/main.cpp"))->id;
        repo.checkOuts.push_back({id, QStringLiteral("admin"), 0, 1, QStringLiteral("HERE"),
            QStringLiteral("/w/Sample/src/main.cpp"), {}});
        ++repo.pendingCheckinsStamp;
    });
    // Makes sure the project is unknown beforehand, so that finding the file afterwards can be put
    // down to the refresh.
    ASSERT_FALSE(Cache().ProjectExists(QStringLiteral("$/Sample/src")));
    int cancelled = 0;
    QString message;
    ASSERT_EQ(Session().RefreshPendingCheckins(true, cancelled, message), 0) << message.toStdString();

    const CCachedFileInfo record = Cache().GetFileByPath(QStringLiteral("$/Sample/src/main.cpp"));
    EXPECT_NE(record.itemId, 0u);
    EXPECT_EQ(record.CheckOutMachine(), QStringLiteral("HERE"));
    EXPECT_EQ(record.CheckOutFolder(), QStringLiteral("/w/Sample/src"));
}

} // namespace
