/*
 * Runs CCacheTreeSync over CSessionCacheServices against a test server and checks what reaches the
 * directory cache, its file, the output lines and the wire. The fixture opens a session, builds
 * the services on it and the sync on the services, so a Refresh goes from the sync through the
 * services to the server, and the listing comes back into m_cache. Between refreshes the tests
 * edit the server's repository, script a reply or inject a fault. They then compare the cache with
 * the repository, or the recorded commands with the expected ones, and clear the records first
 * where only the next step's commands matter.
 */
#include "workspace/session_cache_services.h"

#include "tests/connection/session_fixture.h"
#include "tests/server/wire_codec.h"
#include "workspace/directory_cache.h"
#include "workspace/server_item_list_check.h"
#include "workspace/session_cache_helpers.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using testserver::Fault;
using testserver::FieldReader;
using testserver::FieldWriter;
using testserver::Repository;

// Command numbers as they appear in the server's recorded frames. The tests use them to pick out a
// request, to script a reply and to choose the command that is refused.
constexpr int32_t kSubItems = 20;
constexpr int32_t kProjectInfo = 19;
constexpr int32_t kItemIds = 116;
constexpr int32_t kPendingCheckins = 516;

// A session on the sample repository, its directory cache bound to a file, and the tree sync
// running over the services under test.
class SessionCacheServicesTest : public SessionFixture
{
protected:
    // The order follows the dependencies: the services are built from the open session, and the
    // sync from the services and a cache that already has its file.
    void SetUp() override
    {
        SessionFixture::SetUp();
        StartServer();
        OpenSession();
        ASSERT_TRUE(m_folder.isValid());
        m_cache.SetCacheFilePath(CacheFile());
        // Small values, so that a cache file that stays locked fails a test quickly instead of
        // stalling it.
        m_cache.SetLockRetryPolicy({3, 10ms});
        // Output lines are collected with their kind. The tests expect kind 1 for progress such as
        // "Completed" and kind 0 for error texts.
        m_services = std::make_unique<CSessionCacheServices>(Session(), m_webProjects,
            [this](const QString& text, int kind) { lines.emplace_back(text, kind); });
        m_sync = std::make_unique<CCacheTreeSync>(*m_services, m_cache);
        // Drops the frames sent while the session was opened, so that Commands() begins with the
        // first request of the test itself.
        Server().ClearRecords();
    }

    // Takes things down in the reverse order of SetUp: the sync goes before the services it was
    // built on, and the services before the base fixture ends the session.
    void TearDown() override
    {
        // Unbound while the temporary folder still exists, since m_folder is destroyed before
        // m_cache.
        m_cache.SetCacheFilePath(QString());
        m_sync.reset();
        m_services.reset();
        SessionFixture::TearDown();
    }

    QString CacheFile() const { return m_folder.filePath(QStringLiteral("cache.KV")); }

    // Returns the sync's result code, 0 on success. With lookUp set, the project's id is asked
    // from the server by path before the listing; message, if given, is filled on failure too.
    int Refresh(const QString& path, bool recursive = true, bool lookUp = false, QString* message = nullptr)
    {
        int cancelled = -1;
        QString text;
        const int rc = m_sync->RefreshProject(path, 0, lookUp, recursive, cancelled, text);
        if (message)
            *message = text;
        return rc;
    }

    // Takes the id from the repository and not from the cache, so the expected values do not
    // depend on the code under test. A path the repository does not have gives 0.
    uint64_t ServerId(const QString& path)
    {
        uint64_t id = 0;
        Server().EditRepository([&](Repository& repo) {
            if (const testserver::RepoItem* item = repo.FindPath(path))
                id = item->id;
        });
        return id;
    }

    // Names are sorted without regard to case, so the expected lists do not depend on the order in
    // which the cache holds the projects.
    QStringList SubProjects(CDirectoryCache& cache, const QString& path)
    {
        CCachedProjectInfoArray list;
        cache.GetSubProjectList(path, &list);
        QStringList names;
        for (const CCachedProjectInfo& p : list)
            names << p.name;
        names.sort(Qt::CaseInsensitive);
        return names;
    }

    // Sorted as in SubProjects, so a test states which files are cached and not how they were
    // ordered.
    QStringList Files(CDirectoryCache& cache, const QString& path)
    {
        CCachedFileInfoArray list;
        cache.GetFileList(path, &list);
        QStringList names;
        for (const CCachedFileInfo& f : list)
            names << f.name;
        names.sort(Qt::CaseInsensitive);
        return names;
    }

    // The cached tree as text, one line per project and file, with ids and versions unless only the
    // project names are asked for (all that the cache file keeps).
    std::string Dump(
        CDirectoryCache& cache, bool namesOnly = false, const QString& path = QStringLiteral("$/"))
    {
        // Goes depth first: the project's own line, its files, then its sub-projects in sorted
        // order. Files keep the order the cache gives, so a full dump also changes when only that
        // order does.
        QString out = path;
        if (!namesOnly)
            out += QStringLiteral(" #") + QString::number(cache.GetProjectId(path));
        out += u'\n';
        CCachedFileInfoArray files;
        cache.GetFileList(path, &files);
        for (const CCachedFileInfo& f : files) {
            if (!namesOnly)
                out += QStringLiteral("  ") + f.name + QStringLiteral(" #") + QString::number(f.itemId)
                    + QStringLiteral(" v") + QString::number(f.serverVersion) + u'\n';
        }
        std::string text = out.toStdString();
        // Each child adds its whole subtree. For the sample repository a names-only dump is the
        // four lines $/, $/Docs, $/Sample and $/Sample/src.
        for (const QString& name : SubProjects(cache, path))
            text += Dump(cache, namesOnly, CDirectoryCache::JoinPath(path, name));
        return text;
    }

    // Text and kind of every output line since the test began or last cleared it, oldest first;
    // front() and back() are therefore the first and the last message.
    std::vector<std::pair<QString, int>> lines;
    // Given to the services in SetUp but filled by a test afterwards; the next refresh must still
    // see the new entries.
    COwnedObjectMap m_webProjects;
    CDirectoryCache m_cache;
    std::unique_ptr<CSessionCacheServices> m_services;
    std::unique_ptr<CCacheTreeSync> m_sync;

private:
    // Declared last, so it is the first member destroyed and removes the folder while m_cache
    // still exists. TearDown unbinds the cache file for that reason.
    QTemporaryDir m_folder;
};

TEST_F(SessionCacheServicesTest, RecursiveRefreshOfRootFillsCacheAndFile)
{
    ASSERT_EQ(Refresh(QStringLiteral("$/")), 0);
    EXPECT_EQ(SubProjects(m_cache, QStringLiteral("$/")), (QStringList {"Docs", "Sample"}));
    EXPECT_EQ(SubProjects(m_cache, QStringLiteral("$/Sample")), QStringList {"src"});
    EXPECT_EQ(Files(m_cache, QStringLiteral("$/Sample")), QStringList {"README.txt"});
    EXPECT_EQ(Files(m_cache, QStringLiteral("$/Sample/src")), (QStringList {"main.cpp", "util.h"}));
    // Ids are checked besides names, because later requests can send the cached id of a project.
    EXPECT_EQ(m_cache.GetProjectId(QStringLiteral("$/Sample/src")), ServerId(QStringLiteral("$/Sample/src")));
    EXPECT_EQ(m_cache.GetFileByPath(QStringLiteral("$/Docs/guide.txt")).itemId,
        ServerId(QStringLiteral("$/Docs/guide.txt")));
    EXPECT_EQ(lines.front(), std::make_pair(QStringLiteral("Updating $/ ..."), 1));
    EXPECT_EQ(lines.back(), std::make_pair(QStringLiteral("Completed"), 1));

    // The listing was saved: a second cache on the same file reads the same tree.
    CDirectoryCache reloaded;
    reloaded.SetCacheFilePath(CacheFile());
    QString message;
    ASSERT_TRUE(reloaded.LoadFromFile(message)) << message.toStdString();
    EXPECT_EQ(Dump(reloaded, true), Dump(m_cache, true));
    reloaded.SetCacheFilePath(QString());
}

TEST_F(SessionCacheServicesTest, RefreshFollowsNewRemovedAndRenamedItems)
{
    ASSERT_EQ(Refresh(QStringLiteral("$/")), 0);
    // Both ids are read before the edit, because the old paths stop resolving once the items are
    // renamed.
    const uint64_t utilId = ServerId(QStringLiteral("$/Sample/src/util.h"));
    const uint64_t srcId = ServerId(QStringLiteral("$/Sample/src"));
    Server().EditRepository([&](Repository& repo) {
        repo.AddProject(QStringLiteral("$/Tools"));
        repo.AddFile(QStringLiteral("$/Tools/build.sh"), "make\n");
        repo.AddFile(QStringLiteral("$/Sample/NEWS.txt"), "news\n");
        repo.Delete(repo.FindPath(QStringLiteral("$/Docs"))->id, QStringLiteral("admin"));
        repo.Delete(repo.FindPath(QStringLiteral("$/Sample/README.txt"))->id, QStringLiteral("admin"));
        // A rename changes the name and keeps the id, so the refresh has to show the same id under
        // the new path.
        repo.Find(utilId)->name = QStringLiteral("helpers.h");
        repo.Find(srcId)->name = QStringLiteral("source");
    });

    ASSERT_EQ(Refresh(QStringLiteral("$/")), 0);
    EXPECT_EQ(SubProjects(m_cache, QStringLiteral("$/")), (QStringList {"Sample", "Tools"}));
    EXPECT_FALSE(m_cache.ProjectExists(QStringLiteral("$/Docs")));
    EXPECT_EQ(Files(m_cache, QStringLiteral("$/Tools")), QStringList {"build.sh"});
    EXPECT_EQ(Files(m_cache, QStringLiteral("$/Sample")), QStringList {"NEWS.txt"});
    EXPECT_EQ(SubProjects(m_cache, QStringLiteral("$/Sample")), QStringList {"source"});
    EXPECT_EQ(m_cache.GetProjectId(QStringLiteral("$/Sample/source")), srcId);
    // main.cpp was not edited itself, but it must move along with its renamed project.
    EXPECT_EQ(Files(m_cache, QStringLiteral("$/Sample/source")), (QStringList {"helpers.h", "main.cpp"}));
    EXPECT_EQ(m_cache.GetFileByPath(QStringLiteral("$/Sample/source/helpers.h")).itemId, utilId);
}

TEST_F(SessionCacheServicesTest, OneLevelRefreshMarksUnlistedProjectsExpandable)
{
    // Not recursive: the direct children of $/ are listed, but not what lies below them.
    ASSERT_EQ(Refresh(QStringLiteral("$/"), false), 0);
    EXPECT_EQ(SubProjects(m_cache, QStringLiteral("$/")), (QStringList {"Docs", "Sample"}));
    // src exists on the server but was not listed. The single entry $Temp$ takes its place so that
    // Sample still shows as having children, and itemsRead stays 0 to tell "not read yet" from
    // "read".
    EXPECT_EQ(SubProjects(m_cache, QStringLiteral("$/Sample")), QStringList {"$Temp$"});
    EXPECT_EQ(m_cache.GetProjectInfo(QStringLiteral("$/Sample")).itemsRead, 0);

    // Listing the project itself replaces the placeholder with its real children.
    ASSERT_EQ(Refresh(QStringLiteral("$/Sample"), false), 0);
    EXPECT_EQ(SubProjects(m_cache, QStringLiteral("$/Sample")), QStringList {"src"});
    EXPECT_EQ(m_cache.GetProjectInfo(QStringLiteral("$/Sample")).itemsRead, 1);
    EXPECT_EQ(Files(m_cache, QStringLiteral("$/Sample")), QStringList {"README.txt"});
}

TEST_F(SessionCacheServicesTest, RefreshOfProjectTheServerNoLongerHasDropsItsSubProjects)
{
    // Fills the cache first, so that $/Sample has the sub-project src to lose.
    ASSERT_EQ(Refresh(QStringLiteral("$/")), 0);
    Server().EditRepository([](Repository& repo) {
        repo.Delete(repo.FindPath(QStringLiteral("$/Sample"))->id, QStringLiteral("admin"));
    });
    QString message;
    // The refresh reports the missing project by its own result code, besides the error line of
    // kind 0 checked below.
    EXPECT_EQ(Refresh(QStringLiteral("$/Sample"), true, false, &message), kProjectNotFoundResult);
    EXPECT_TRUE(SubProjects(m_cache, QStringLiteral("$/Sample")).isEmpty());
    EXPECT_EQ(lines.back(), std::make_pair(QStringLiteral("Project $/Sample does not exist"), 0));
}

// One listing entry as the server writes it.
void WriteEntry(
    FieldWriter& w, uint64_t id, const QString& name, int32_t firstFile, int32_t firstProject, int32_t next)
{
    // Field order and widths must match what the client reads, since the fields carry no names.
    // Only the id, the name and the three links vary; the other fields have fixed values in every
    // entry.
    w.Int64(id).Bool(false).String(name).Int64(0).Int64(0).Int32(1).String(QString()).Bool(false);
    w.Time(0).Time(0).Int64(0).Bytes(QByteArray(16, '\0')).Int64(1);
    w.String(QString()).String(QString()).String(QString());
    w.Int32(firstFile).Int32(firstProject).Int32(next);
}

// One row of a scripted listing. The links are positions in the entry list, counted from 0, and
// entry 0 is the listed project itself. It can be nobody's child, so a link of 0 means "none".
struct Entry
{
    const char* name;
    int32_t firstFile, firstProject, next;
};

// Builds the body of a listing reply. The count in the header always agrees with the entries
// written, so what is wrong in a case lies in its links, its names or the lack of entries.
QByteArray ListingReply(const std::vector<Entry>& entries)
{
    FieldWriter w;
    w.Bool(true).Bool(false).Int64(1).Int32(static_cast<int32_t>(entries.size()));
    // Ids count up from 500, so no two entries of one reply share an id.
    uint64_t id = 500;
    for (const Entry& e : entries)
        WriteEntry(w, id++, QString::fromUtf8(e.name), e.firstFile, e.firstProject, e.next);
    return w.Data();
}

TEST_F(SessionCacheServicesTest, MalformedListingFromServerLeavesCacheAsItWas)
{
    // A good refresh first, so that there is a filled cache and a saved file that a bad listing
    // could damage.
    ASSERT_EQ(Refresh(QStringLiteral("$/")), 0);
    const std::string before = Dump(m_cache);
    QFile file(CacheFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray fileBefore = file.readAll();
    file.close();

    // A bad name is named in the text, with the project it lies under.
    const auto badName = [](const char* shown, const char* parent) {
        // For "\"..\"" and "$/Sample" the text ends in: the name ".." under $/Sample cannot be a
        // file or project name.
        return kMalformedItemListText + QStringLiteral(": the name ") + QString::fromLatin1(shown)
            + QStringLiteral(" under ") + QString::fromLatin1(parent)
            + QStringLiteral(" cannot be a file or project name");
    };
    struct Case
    {
        const char* what;
        std::vector<Entry> entries;
        QString text;
    };
    // In "sibling loop" Sample's first file is entry 1, whose next is 2, whose next is 1 again, so
    // a plain walk would never end. In the line break case Sample leads to sub (entry 1) and sub
    // to entry 2, so the parent named is $/Sample/sub. The break is shown as a backslash and an n,
    // which keeps the message on one line.
    const std::vector<Case> cases = {
        {"sibling loop", {{"Sample", 1, 0, 0}, {"a.txt", 0, 0, 2}, {"b.txt", 0, 0, 1}},
            kMalformedItemListText},
        {"index past the end", {{"Sample", 1, 0, 0}, {"a.txt", 0, 0, 9}}, kMalformedItemListText},
        {"project chain that loops across levels", {{"Sample", 0, 1, 0}, {"a", 0, 2, 0}, {"b", 0, 1, 0}},
            kMalformedItemListText},
        {"child that is its own parent", {{"Sample", 0, 1, 0}, {"sub", 0, 1, 0}}, kMalformedItemListText},
        {"name that climbs out", {{"Sample", 0, 1, 0}, {"..", 0, 0, 0}}, badName("\"..\"", "$/Sample")},
        {"name with a slash", {{"Sample", 1, 0, 0}, {"x/y.txt", 0, 0, 0}},
            badName("\"x/y.txt\"", "$/Sample")},
        {"name with a line break", {{"Sample", 0, 1, 0}, {"sub", 2, 0, 0}, {"a\nb.txt", 0, 0, 0}},
            badName("\"a\\nb.txt\"", "$/Sample/sub")},
        {"empty listing", {}, kMalformedItemListText},
    };
    for (const auto& [what, entries, text] : cases) {
        SCOPED_TRACE(what);
        // The scripted result is 0 with the text "Completed", so the server claims success and the
        // refusal has to come from the client's own check of the listing.
        Server().ScriptReply(kSubItems,
            testserver::ScriptedReply {0, QStringLiteral("Completed"), ListingReply(entries), std::nullopt});
        // Cleared for each case, so that back() cannot be an error line left by the case before.
        lines.clear();
        QString message;
        EXPECT_NE(Refresh(QStringLiteral("$/Sample"), true, false, &message), 0);
        EXPECT_EQ(message.toStdString(), text.toStdString());
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().first.toStdString(), text.toStdString());
        EXPECT_EQ(lines.back().second, 0);
        // Compared with ids and versions, so even a partly applied listing would show.
        EXPECT_EQ(Dump(m_cache), before);
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compared byte for byte after all cases: none of them may have led to a save.
    EXPECT_EQ(file.readAll(), fileBefore);
}

TEST_F(SessionCacheServicesTest, LookupItemIdAsksByPath)
{
    uint64_t id = 0;
    QString message;
    // The path is spelled in a different case than in the repository. The server still finds the
    // project, and the request must carry the caller's spelling unchanged.
    EXPECT_EQ(m_services->LookupItemId(QStringLiteral("$/sample/SRC"), id, message), 0);
    EXPECT_EQ(id, ServerId(QStringLiteral("$/Sample/src")));
    // Finds the lookup's frame and steps over the Int32 and the two bytes at the start of its
    // body, leaving the reader at the request's own fields. If there were several such frames, the
    // last would win.
    auto request = [this] {
        std::optional<FieldReader> found;
        for (const testserver::RecordedFrame& frame : Server().ReceivedFrames())
            if (frame.command == kItemIds) {
                found.emplace(frame.body);
                found->Int32();
                found->Bytes(2);
            }
        return found;
    }();
    ASSERT_TRUE(request.has_value());
    // The reads must follow the order of the fields: first the number of paths, here 1, then the
    // path.
    EXPECT_EQ(request->Int32(), 1);
    EXPECT_EQ(request->String(), QStringLiteral("$/sample/SRC"));
    EXPECT_FALSE(request->Bool());

    // A path the server does not know: the row's own result and text.
    id = 77;
    EXPECT_NE(m_services->LookupItemId(QStringLiteral("$/Nowhere"), id, message), 0);
    EXPECT_FALSE(message.isEmpty());
    // Neither the found nor the unknown path writes an output line. A refused command does during
    // a refresh, as the next test shows.
    EXPECT_TRUE(lines.empty());
}

TEST_F(SessionCacheServicesTest, RefusedIdLookupStopsRefreshWithItsMessage)
{
    ASSERT_EQ(Refresh(QStringLiteral("$/")), 0);
    // The whole list is compared below, so the lines of the first refresh must go.
    lines.clear();
    Server().ClearRecords();
    Server().InjectFault(Fault::RefuseWith(kItemIds, 4711, QStringLiteral("No rights")));
    QString message;
    EXPECT_EQ(Refresh(QStringLiteral("$/Sample"), true, true, &message), 4711);
    EXPECT_EQ(message, QStringLiteral("No rights"));
    // The server's text appears twice: once after the lookup's own prefix and once alone as the
    // closing line of the refresh. Their order is part of the check.
    const std::vector<std::pair<QString, int>> expected = {
        {QStringLiteral("Updating $/Sample ..."), 1},
        {QStringLiteral("Getting Items ID... No rights"), 0},
        {QStringLiteral("No rights"), 0},
    };
    EXPECT_EQ(lines, expected);
    // The lookup is the only command sent, so no listing was requested after the refusal.
    EXPECT_EQ(Commands(), std::vector<int32_t> {kItemIds});
}

TEST_F(SessionCacheServicesTest, LookupBeforeListingSendsTheFoundIdButNeverForRoot)
{
    ASSERT_EQ(Refresh(QStringLiteral("$/"), true, true), 0);
    // lookUp was set here as well, yet the listing comes first: the root is listed without asking
    // for its id.
    EXPECT_EQ(Commands().front(), kSubItems);
    Server().ClearRecords();
    ASSERT_EQ(Refresh(QStringLiteral("$/Docs"), true, true), 0);
    const std::vector<int32_t> commands = Commands();
    // Guards the two indexed reads below; commands that follow the first two are not checked.
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ(commands[0], kItemIds);
    EXPECT_EQ(commands[1], kSubItems);
}

TEST_F(SessionCacheServicesTest, PendingCheckinsAreReadOnlyWhenTheServerStampMoves)
{
    std::vector<size_t> received;
    // Called with the new list each time it has been read, so the size of received counts the
    // successful reads.
    m_services->SetPendingCheckinsHandler(
        [&](const CPendingCheckinArray& items) { received.push_back(items.size()); });
    ASSERT_EQ(Refresh(QStringLiteral("$/")), 0);
    // The services' stamp starts at 0 and the server's is 1, so the first refresh also reads the
    // pending check-ins and brings both to 1.
    EXPECT_EQ(Commands(), (std::vector<int32_t> {kSubItems, kPendingCheckins}));
    EXPECT_EQ(received.size(), 1u);
    const uint64_t stamp = m_services->GetPendingCheckinsListStamp();
    EXPECT_EQ(stamp, Session().GetPendingCheckinsStamp());

    Server().ClearRecords();
    // The stamps are equal now, so only the listing is sent.
    ASSERT_EQ(Refresh(QStringLiteral("$/Sample")), 0);
    EXPECT_EQ(Commands(), std::vector<int32_t> {kSubItems});

    // Moves the server's stamp from 1 to 2. The next refresh notices the difference and reads the
    // list once more.
    Server().EditRepository([](Repository& repo) { ++repo.pendingCheckinsStamp; });
    Server().ClearRecords();
    ASSERT_EQ(Refresh(QStringLiteral("$/Sample")), 0);
    EXPECT_EQ(Commands(), (std::vector<int32_t> {kSubItems, kPendingCheckins}));
    EXPECT_EQ(m_services->GetPendingCheckinsListStamp(), stamp + 1);
    EXPECT_EQ(received.size(), 2u);
}

TEST_F(SessionCacheServicesTest, FailedPendingCheckinsKeepStampsAndWriteAnErrorLine)
{
    Server().InjectFault(Fault::RefuseWith(kPendingCheckins, 4712, QStringLiteral("Not now")));
    // The refusal hits only the pending check-ins, so the refresh as a whole still returns 0.
    ASSERT_EQ(Refresh(QStringLiteral("$/")), 0);
    // The session already knows the server's stamp 1, but the list stays at 0 because it was not
    // read. That gap is what makes a later check ask again.
    EXPECT_EQ(m_services->GetPendingCheckinsListStamp(), 0u);
    EXPECT_EQ(Session().GetPendingCheckinsStamp(), 1u);
    const auto it = std::find(lines.begin(), lines.end(), std::make_pair(QStringLiteral("Not now"), 0));
    EXPECT_NE(it, lines.end());
    // The sync itself went on.
    EXPECT_EQ(lines.back(), std::make_pair(QStringLiteral("Completed"), 1));

    // A later check asks again, because the list is still behind.
    Server().ClearRecords();
    // The injected fault is used up by the first request, so this one succeeds and the list's
    // stamp catches up to 1.
    m_services->CheckPendingCheckins(false);
    EXPECT_EQ(Commands(), std::vector<int32_t> {kPendingCheckins});
    EXPECT_EQ(m_services->GetPendingCheckinsListStamp(), 1u);
}

TEST_F(SessionCacheServicesTest, ParentProjectCheckSendsCachedIdOfFirstPathsProject)
{
    ASSERT_EQ(Refresh(QStringLiteral("$/")), 0);
    struct Case
    {
        QStringList paths;
        QString project;
        uint64_t id;
    };
    // The first case has paths in two projects, and only the project of the first path may be
    // asked about. The second has a project that is not in the cache, so its id goes out as 0.
    const std::vector<Case> cases = {
        {{"$/Sample/src/main.cpp", "$/Docs/guide.txt"}, "$/Sample/src", ServerId("$/Sample/src")},
        {{"$/Uncached/x.txt"}, "$/Uncached", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.project.toStdString());
        Server().ClearRecords();
        QString message;
        EXPECT_EQ(m_services->CheckParentProject(c.paths, m_cache, message), 0);
        EXPECT_EQ(message, QStringLiteral("Completed"));
        std::optional<FieldReader> request;
        for (const testserver::RecordedFrame& frame : Server().ReceivedFrames())
            if (frame.command == kProjectInfo) {
                request.emplace(frame.body);
                // The same Int32 and two bytes as in the lookup request come before the request's
                // own fields.
                request->Int32();
                request->Bytes(2);
            }
        ASSERT_TRUE(request.has_value());
        EXPECT_EQ(request->String(), c.project);
        EXPECT_EQ(request->Int64(), c.id);
        // The flag tells whether an id was known: true for $/Sample/src, false for $/Uncached.
        EXPECT_EQ(request->Bool(), c.id != 0);
    }

    Server().InjectFault(Fault::RefuseWith(kProjectInfo, 4713, QStringLiteral("Locked")));
    QString message;
    // A refusal comes back with the server's own code and text, not a general error.
    EXPECT_EQ(m_services->CheckParentProject({QStringLiteral("$/Docs/guide.txt")}, m_cache, message), 4713);
    EXPECT_EQ(message, QStringLiteral("Locked"));
}

TEST_F(SessionCacheServicesTest, WebProjectsOfTheSessionReachTheCachedRecords)
{
    auto list = std::make_unique<CWebProjectList>();
    CWebProjectEntry entry;
    entry.projectPath = QStringLiteral("$/Sample");
    list->entries.push_back(entry);
    // The key is in lower case while the entry keeps the server's spelling; the list must still
    // reach $/Sample. The entry is added before this line because the map takes over ownership of
    // the list.
    m_webProjects.SetObject(QStringLiteral("$/sample"), std::move(list));
    ASSERT_EQ(Refresh(QStringLiteral("$/")), 0);
    const CCachedProjectInfo sample = m_cache.GetProjectInfo(QStringLiteral("$/Sample"));
    EXPECT_EQ(sample.webProjectFlag, 1);
    ASSERT_EQ(sample.webProjects.size(), 1u);
    // A project without an entry in the map keeps the flag at 0.
    EXPECT_EQ(m_cache.GetProjectInfo(QStringLiteral("$/Docs")).webProjectFlag, 0);
}

} // namespace
