// Refresh through the main window when two projects keep their files in one working folder: the
// per-folder cache loses only the refreshed project's entries of files that are gone.
#include "mainwindow/main_frame.h"
#include "operations/interactive_session.h"
#include "operations/operation_result_codes.h"
#include "operations/progress_runner.h"
#include "resources/command_ids.h"
#include "tests/support/widgets/main_frame_road_fixture.h"
#include "workspace/directory_cache.h"
#include "workspace/scc_cache_file.h"

#include <QDir>

namespace {

// Two server projects share one local folder here, so one cache file holds entries for both. The
// helpers look up server ids, read projects through the frame, and reload that file from disk to
// see what Refresh left in it.
class RefreshFolderCacheRoadTest : public MainFrameRoadFixture
{
protected:
    // The path must name an item already on the server, as the result is dereferenced at once.
    uint64_t IdOf(const QString& path)
    {
        uint64_t id = 0;
        Server().EditRepository([&](testserver::Repository& repo) { id = repo.FindPath(path)->id; });
        return id;
    }

    // Refreshes through the frame's own progress runner, so the project is read over the logged-in
    // session. A failed assertion ends this helper only, not the test that called it.
    void Read(const QString& project)
    {
        int cancelled = 0;
        QString message;
        ASSERT_TRUE(OperationSucceeded(
            m_frame->GetProgressRunner().RefreshProject(project, 0, 0, cancelled, message), cancelled))
            << message.toStdString();
    }

    // Loads the file anew on each call, so the result shows what is on disk and not an object's
    // older state. An id without an entry comes back with localVersion 0.
    SccCacheEntry Entry(uint64_t id)
    {
        CSccCacheFile file;
        file.SetFolder(m_folder, false);
        QString message;
        file.Load(message);
        return file.GetEntry(id);
    }

    // Must be set before Entry is called, which looks for the cache file here.
    QString m_folder;
};

TEST_F(RefreshFolderCacheRoadTest, RefreshPrunesOnlyTheRefreshedProjectsGoneFiles)
{
    const QString src = QStringLiteral("$/Sample/src");
    const QString docs = QStringLiteral("$/Docs");
    LogIn([](testserver::Repository& repo) { repo.AddFile(QStringLiteral("$/Docs/old.txt"), "old\r\n"); });
    Read(QStringLiteral("$/Sample"));
    Read(src);
    Read(docs);
    m_folder = m_home.filePath(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkpath(m_folder));
    ASSERT_TRUE(Cache().SetWorkingFolder(src, m_folder));
    ASSERT_TRUE(Cache().SetWorkingFolder(docs, m_folder));
    // The order matters below: 0 and 1 lie under src, 2 and 3 under docs, and 3 is the file that
    // gets deleted.
    const std::vector<uint64_t> ids {IdOf(QStringLiteral("$/Sample/src/util.h")),
        IdOf(QStringLiteral("$/Sample/src/main.cpp")), IdOf(QStringLiteral("$/Docs/guide.txt")),
        IdOf(QStringLiteral("$/Docs/old.txt"))};
    {
        CSccCacheFile file;
        file.SetFolder(m_folder, false);
        for (const uint64_t id : ids)
            ASSERT_TRUE(file.SetEntry(id, SccCacheEntry {1, 1000, SccCacheEntry::StateSet}));
        QString message;
        ASSERT_TRUE(file.Update(message)) << message.toStdString();
    }
    // Deleted only after the project was read and the entry saved, so the Refresh below is the
    // first to meet the loss.
    Server().EditRepository(
        [&](testserver::Repository& repo) { repo.Delete(ids[3], QStringLiteral("admin")); });

    // Refresh works on the current project, so only docs is refreshed, though src maps to the same
    // folder.
    Cache().SetCurrentProject(docs);
    m_frame->ExecuteCommand(CommandId::Refresh);

    EXPECT_EQ(Entry(ids[0]).localVersion, 1u) << "another project's file keeps its entry";
    EXPECT_EQ(Entry(ids[1]).localVersion, 1u);
    EXPECT_EQ(Entry(ids[2]).localVersion, 1u);
    EXPECT_EQ(Entry(ids[3]).localVersion, 0u) << "the refreshed project's gone file loses its entry";
}

} // namespace
