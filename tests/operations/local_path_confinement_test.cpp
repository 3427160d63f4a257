// Local paths the server hands back (as the Pending Checkins pane passes them on) are replaced,
// deleted or uploaded only inside the working folder of their project on this computer, with no link
// on the way, and only when they name a regular file.
#include "operations/operation_result_codes.h"
#include "tests/operations/file_request_fixture.h"
#include "workspace/chosen_folder_copies.h"
#include "workspace/directory_cache.h"
#include "workspace/scc_cache_file.h"

#include <sys/stat.h>

namespace {

constexpr int32_t CmdUndoCheckOut = 38;
constexpr int32_t CmdShelve = 518;

class LocalPathConfinementTest : public FileRequestFixture
{
protected:
    void SetUp() override
    {
        FileRequestFixture::SetUp();
        Open();
        CDirectoryCache& cache = Session().GetDirectoryCache();
        COperationClient::EnsureProjectInCache(QStringLiteral("$/Docs"), cache);
        cache.SetWorkingFolder(QStringLiteral("$/Docs"), work.filePath(QStringLiteral("ws/Docs")));
        // The client keeps its records of check outs beside the cache file.
        cache.SetCacheFilePath(work.filePath(QStringLiteral("cache/S_R_admin.KV")));
        ASSERT_TRUE(QDir().mkpath(work.filePath(QStringLiteral("ws/Docs"))));
    }

    int Count(int32_t command)
    {
        const std::vector<int32_t> commands = Commands();
        return static_cast<int>(std::count(commands.begin(), commands.end(), command));
    }

    const QString kGuide = QStringLiteral("$/Docs/guide.txt");
};

// Each road with a path the server named: outside the working folder, through a link below it, and
// onto a pipe. The item fails with a line saying why, keeps its check out, and nothing is created,
// removed or sent.
TEST_F(LocalPathConfinementTest, ServerNamedPathsOutsideLinkedOrSpecialFailTheirRowAndTouchNothing)
{
    const QString outside = work.filePath(QStringLiteral("outside"));
    const QString linked = work.filePath(QStringLiteral("ws/Docs/linked"));
    ASSERT_TRUE(QDir().mkpath(outside));
    ASSERT_TRUE(QFile::link(outside, linked));
    const QString pipe = work.filePath(QStringLiteral("ws/Docs/guide.txt"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
    const QString workingFolder = work.filePath(QStringLiteral("ws/Docs"));

    enum class Road { UndoReplace, UndoDelete, Shelve };
    struct Place
    {
        const char* what;
        QString localPath;
        QString victim; // the file outside that must stay as it is ("" when none)
        bool victimExists;
        std::function<QString(const QString& outcome)> reason;
    };
    const QString outsideFile = outside + QStringLiteral("/guide.txt");
    // Spelled from inside the working folder, its ".." steps lead out of it.
    const QString steppedOut = workingFolder + QStringLiteral("/../../outside/guide.txt");
    // A sibling whose name extends the working folder's.
    const QString sibling = work.filePath(QStringLiteral("ws/Docs2"));
    const QString siblingFile = sibling + QStringLiteral("/guide.txt");
    ASSERT_TRUE(QDir().mkpath(sibling));
    const Place places[] = {
        {"outside the working folder", outsideFile, outsideFile, true,
            [&](const QString&) {
                return outsideFile + QStringLiteral(" is not in the working folder ") + workingFolder;
            }},
        {"not yet existing outside", outside + QStringLiteral("/autostart.desktop"),
            outside + QStringLiteral("/autostart.desktop"), false,
            [&](const QString&) {
                return outside + QStringLiteral("/autostart.desktop is not in the working folder ")
                    + workingFolder;
            }},
        {"through .. steps out of the working folder", steppedOut, outsideFile, true,
            [&](const QString&) {
                return steppedOut + QStringLiteral(" is not in the working folder ") + workingFolder;
            }},
        {"in a sibling folder whose name extends the working folder's", siblingFile, siblingFile, true,
            [&](const QString&) {
                return siblingFile + QStringLiteral(" is not in the working folder ") + workingFolder;
            }},
        {"through a link", linked + QStringLiteral("/guide.txt"), outsideFile, true,
            [&](const QString& outcome) {
                return QStringLiteral("The folder ") + linked + QStringLiteral(" is a symbolic link: ")
                    + linked + QStringLiteral("/guide.txt was not ") + outcome + u'.';
            }},
        {"onto a pipe", pipe, QString(), false,
            [&](const QString& outcome) {
                return pipe + QStringLiteral(" is not a regular file: it was not ") + outcome + u'.';
            }},
    };
    struct RoadCase
    {
        Road road;
        const char* what;
        QString outcome;
        QString linePrefix;
    };
    const RoadCase roads[] = {
        {Road::UndoReplace, "undo, replace", QStringLiteral("replaced"),
            QStringLiteral("Undoing check out $/Docs/guide.txt... : ")},
        {Road::UndoDelete, "undo, delete", QStringLiteral("deleted"),
            QStringLiteral("Undoing check out $/Docs/guide.txt... : ")},
        {Road::Shelve, "shelve", QStringLiteral("shelved"),
            QStringLiteral("Shelving $/Docs/guide.txt ... : ")},
    };
    const QByteArray serverBody = ServerBody(kGuide);
    for (const RoadCase& road : roads) {
        for (const Place& place : places) {
            SCOPED_TRACE(std::string(road.what) + ", " + place.what);
            if (!place.victim.isEmpty())
                QFile::remove(place.victim);
            if (place.victimExists) {
                WriteFile(QDir(work.path()).relativeFilePath(place.victim), "private key\n");
                ASSERT_TRUE(QFile::exists(place.victim));
            }
            Server().EditRepository([](testserver::Repository& repo) { repo.checkOuts.clear(); });
            CheckOutOnServer(kGuide, place.localPath);
            Server().ClearRecords();
            Session().TakeLines();
            COperationResultArray results;
            int rc = 0;
            if (road.road == Road::Shelve)
                rc = Session().ShelveFiles(QStringLiteral("parked"), {kGuide}, {place.localPath}, {},
                    QStringLiteral("parked"), 0, 0, 1, 2, 1, 0, 1, 0, cancelled, message, results);
            else
                rc = Session().UndoCheckOutFiles({kGuide}, {0}, 0, {place.localPath},
                    road.road == Road::UndoDelete ? UndoLocalCopy::Delete : UndoLocalCopy::Replace,
                    Answer::Yes, 1, CGetOptions {}, cancelled, message, results);
            EXPECT_NE(rc, 0) << message.toStdString();
            ASSERT_EQ(results.size(), 1u);
            EXPECT_NE(results[0].result, 0);
            const std::vector<StatusLine> lines = Session().TakeLines();
            EXPECT_TRUE(HasLine(lines, road.linePrefix + place.reason(road.outcome), 0))
                << (lines.empty() ? std::string() : lines.front().first.toStdString());
            EXPECT_TRUE(CheckedOutByAdmin(kGuide));
            EXPECT_EQ(Count(CmdUndoCheckOut), 0);
            EXPECT_EQ(ServerBody(kGuide), serverBody);
            // What lies outside stays as it was.
            if (!place.victim.isEmpty())
                EXPECT_EQ(ReadAll(place.victim),
                    place.victimExists ? QByteArray("private key\n") : QByteArray("<missing>"));
        }
    }
    Server().EditRepository([](testserver::Repository& repo) {
        for (const testserver::ShelvesetRecord& shelveset : repo.shelvesets)
            EXPECT_NE(shelveset.name, QStringLiteral("parked"));
    });
}

} // namespace

namespace {

// A check out into a folder the user chose outside the working folder records the file in that
// folder's control file: the copy there is shelved and replaced on undo like one inside. The record
// is the item's own: another file the server places in the same folder is still refused.
TEST_F(LocalPathConfinementTest, AFolderTheCheckOutRecordedIsUsedLikeTheWorkingFolder)
{
    Server().EditRepository(
        [](testserver::Repository& repo) { repo.AddFile(QStringLiteral("$/Docs/notes.txt"), "Notes.\r\n"); });
    const QString copy = work.filePath(QStringLiteral("chosen/guide.txt"));
    COperationResultArray results;
    ASSERT_EQ(Session().CheckOutFiles(
                  {kGuide}, {0}, 0, {copy}, 0, QString(), 0, CGetOptions {}, cancelled, message, results),
        0)
        << message.toStdString();
    const QByteArray serverBody = ServerBody(kGuide);
    ASSERT_EQ(ReadAll(copy), serverBody);
    WriteFile(QStringLiteral("chosen/guide.txt"), "Edited in the chosen folder.\n");

    results.clear();
    // Shelved keeping the change and the check out.
    EXPECT_EQ(Session().ShelveFiles(QStringLiteral("parked"), {kGuide}, {copy}, {}, QStringLiteral("parked"),
                  1, 0, 1, 2, 1, 0, 1, 0, cancelled, message, results),
        0)
        << message.toStdString();
    bool shelved = false;
    Server().EditRepository([&](testserver::Repository& repo) {
        for (const testserver::ShelvesetRecord& shelveset : repo.shelvesets)
            shelved = shelved
                || (shelveset.name == QStringLiteral("parked") && shelveset.items.size() == 1
                    && shelveset.items[0].body == "Edited in the chosen folder.\n");
    });
    EXPECT_TRUE(shelved);

    results.clear();
    EXPECT_EQ(Session().UndoCheckOutFiles({kGuide}, {0}, 0, {copy}, UndoLocalCopy::Replace, Answer::Yes, 1,
                  CGetOptions {}, cancelled, message, results),
        0)
        << (results.empty() ? message : results[0].message).toStdString();
    EXPECT_EQ(ReadAll(copy), serverBody);
    EXPECT_FALSE(CheckedOutByAdmin(kGuide));

    const QString planted = WriteFile(QStringLiteral("chosen/notes.txt"), "Kept as it is.\n");
    CheckOutOnServer(QStringLiteral("$/Docs/notes.txt"), planted);
    ASSERT_EQ(Session().RefreshProject(QStringLiteral("$/Docs"), 0, 0, 0, cancelled, message), 0);
    ASSERT_NE(Session().GetDirectoryCache().FindFileByPath(QStringLiteral("$/Docs/notes.txt")), nullptr);
    results.clear();
    EXPECT_NE(Session().UndoCheckOutFiles({QStringLiteral("$/Docs/notes.txt")}, {0}, 0, {planted},
                  UndoLocalCopy::Replace, Answer::Yes, 1, CGetOptions {}, cancelled, message, results),
        0);
    EXPECT_EQ(ReadAll(planted), QByteArray("Kept as it is.\n"));
    EXPECT_TRUE(CheckedOutByAdmin(QStringLiteral("$/Docs/notes.txt")));
}

// A get into a folder the user chose gives a copy to take away: the folder's control file lists it,
// but the client checked nothing out there. A check out the server claims in that folder reaches
// nothing in it.
TEST_F(LocalPathConfinementTest, AGetIntoAChosenFolderDoesNotMakeItAFolderOfCheckOuts)
{
    const QString copy = work.filePath(QStringLiteral("taken/guide.txt"));
    COperationResultArray results;
    CGetOptions options;
    options.makeWritable = 1;
    options.modifiedFileAction = ModifiedFileAction::Replace;
    ASSERT_EQ(Session().GetFiles({kGuide}, {0}, 0, {copy}, options, cancelled, message, results), 0)
        << message.toStdString();
    ASSERT_EQ(ReadAll(copy), ServerBody(kGuide));
    WriteFile(QStringLiteral("taken/guide.txt"), "Taken away and changed.\n");
    CheckOutOnServer(kGuide, copy);
    ASSERT_EQ(Session().RefreshProject(QStringLiteral("$/Docs"), 0, 0, 0, cancelled, message), 0);

    results.clear();
    EXPECT_NE(Session().UndoCheckOutFiles({kGuide}, {0}, 0, {copy}, UndoLocalCopy::Replace, Answer::Yes, 1,
                  CGetOptions {}, cancelled, message, results),
        0);
    EXPECT_EQ(ReadAll(copy), QByteArray("Taken away and changed.\n"));
    EXPECT_TRUE(CheckedOutByAdmin(kGuide));
    results.clear();
    EXPECT_NE(Session().ShelveFiles(QStringLiteral("parked"), {kGuide}, {copy}, {}, QStringLiteral("parked"),
                  1, 0, 1, 2, 1, 0, 1, 0, cancelled, message, results),
        0);
    EXPECT_EQ(Count(CmdShelve), 0);
}

// The client's record of its check outs into chosen folders is trusted only as its own file: a link
// in its place, to a record that names a file outside the working folder whose folder's control file
// lists the item, admits nothing. The undo with Delete the server's check out there asks for deletes
// nothing, and its line names the record and why it was not used.
TEST_F(LocalPathConfinementTest, ARecordOfChosenFolderCopiesReachedThroughALinkAdmitsNothing)
{
    const QString victim = WriteFile(QStringLiteral("outside/guide.txt"), "private key\n");
    CSccCacheFile control;
    control.SetFolder(work.filePath(QStringLiteral("outside")), false);
    control.SetEntry(IdOf(kGuide), SccCacheEntry {1, 0, SccCacheEntry::StateSet});
    ASSERT_TRUE(control.Update(message)) << message.toStdString();
    const QString elsewhere = work.filePath(QStringLiteral("elsewhere/records"));
    ASSERT_TRUE(QDir().mkpath(work.filePath(QStringLiteral("elsewhere"))));
    ASSERT_TRUE(CChosenFolderCopies(elsewhere).Change(
        [&](CChosenFolderCopies::Records& records) { records[IdOf(kGuide)] = victim; }, message));
    const QString record
        = CChosenFolderCopies::PathBesideCache(Session().GetDirectoryCache().GetCacheFilePath());
    ASSERT_TRUE(QDir().mkpath(QFileInfo(record).path()));
    ASSERT_TRUE(QFile::link(elsewhere, record));
    CheckOutOnServer(kGuide, victim);
    ASSERT_EQ(Session().RefreshProject(QStringLiteral("$/Docs"), 0, 0, 0, cancelled, message), 0);
    ASSERT_NE(Session().GetDirectoryCache().FindFileByPath(kGuide), nullptr);
    Server().ClearRecords();

    COperationResultArray results;
    EXPECT_NE(Session().UndoCheckOutFiles({kGuide}, {0}, 0, {victim}, UndoLocalCopy::Delete, Answer::Yes, 1,
                  CGetOptions {}, cancelled, message, results),
        0);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].message.endsWith(
        QStringLiteral("The record of your check outs into folders you chose is not used: The file %1 could "
                       "not be read: it is a symbolic link")
            .arg(record)))
        << results[0].message.toStdString();
    EXPECT_EQ(ReadAll(victim), QByteArray("private key\n"));
    EXPECT_TRUE(CheckedOutByAdmin(kGuide));
    EXPECT_EQ(Count(CmdUndoCheckOut), 0);
    EXPECT_EQ(QFile::symLinkTarget(record), elsewhere);
}

} // namespace
