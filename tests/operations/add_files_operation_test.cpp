// Adding files and folders, creating a project and reading the pending check-ins, through the
// operation client against the loopback server.
#include "operations/operation_result_codes.h"
#include "tests/operations/file_request_fixture.h"
#include "tests/server/request_context.h"
#include "workspace/scc_cache_file.h"

#include <QFileInfo>

#include <sys/stat.h>

namespace {

// Command numbers as the server records them: Count looks for them among the recorded requests,
// and one test uses CmdAddFiles as the key under which it replaces the server's handler.
constexpr int32_t CmdAddFiles = 36;
constexpr int32_t CmdCreateProject = 5;
constexpr int32_t CmdPendingCheckins = 516;

// True when the mode has a write bit for user, group or others: 0644 & 0222 leaves 0200, while
// 0444 leaves 0. A path that cannot be read by stat also gives false, so a false result does not
// prove that the file exists.
bool HasWriteBits(const QString& path)
{
    // The struct keyword is needed because stat is also the name of the function called below.
    struct stat st
    { };
    return ::stat(path.toLocal8Bit().constData(), &st) == 0 && (st.st_mode & 0222) != 0;
}

// Finds the first row whose path matches, ignoring case, or gives nullptr. The pointer leads into
// the caller's array, so it holds only while that array lives and does not change.
const COperationResult* RowOf(const COperationResultArray& rows, const QString& path)
{
    for (const COperationResult& row : rows)
        if (row.path.Text().compare(path, Qt::CaseInsensitive) == 0)
            return &row;
    return nullptr;
}

// The parameter is the protocol mode, which only the TEST_P case reads. The TEST_F cases share
// this fixture but have no parameter, so they must not call GetParam and take the default mode of
// OpenWithCache instead.
class AddFilesOperationTest : public FileRequestFixture, public ::testing::WithParamInterface<int>
{
protected:
    // Enters $/Sample in the directory cache once the session is open. An add to a project the
    // cache does not hold ends with 30002 and sends nothing, as the $/Docs call below shows.
    void OpenWithCache(int mode = Protocol::Plain)
    {
        Open(mode);
        COperationClient::EnsureProjectInCache(QStringLiteral("$/Sample"), Session().GetDirectoryCache());
    }

    // Adds a local folder under $/Sample with the fixture's own cancelled and message, so a test
    // can check message after the call. The per-file rows come back in results.
    int AddTree(const QString& folder, int recursive, COperationResultArray& results, int readOnly = 1)
    {
        return Session().AddFolders(QStringLiteral("$/Sample"), 0, 0, folder, recursive,
            QStringLiteral("a tree"), readOnly, 2, 0, 0, 0, cancelled, message, results);
    }

    // Counts the recorded requests of one command. Tests call ClearRecords first where only the
    // requests of the next step should count.
    int Count(int32_t command)
    {
        const std::vector<int32_t> commands = Commands();
        return static_cast<int>(std::count(commands.begin(), commands.end(), command));
    }
};

// Five files go in and one is of an excluded type, so the run must store the other four and still
// report ItemsFailed. It runs once for each protocol mode.
TEST_P(AddFilesOperationTest, FolderTreeBecomesProjectsWithExcludedAndBinaryFilesHandled)
{
    OpenWithCache(GetParam());
    // The length is given because the data starts with a zero byte, where a plain C string would
    // end: four escaped bytes and the seven characters of " binary" make 11. The space also ends
    // the \xff escape, since the b after it would count as another hex digit.
    const QByteArray binary("\x00\x01\x02\xff binary", 11);
    WriteFile(QStringLiteral("tree/a.txt"), "alpha\r\n");
    WriteFile(QStringLiteral("tree/skip.obj"), "object code");
    WriteFile(QStringLiteral("tree/img.bin"), binary);
    WriteFile(QStringLiteral("tree/sub/b.cpp"), "int b;\r\n");
    WriteFile(QStringLiteral("tree/sub/deep/c.h"), "#pragma once\r\n");
    COperationResultArray results;
    ASSERT_EQ(AddTree(work.filePath(QStringLiteral("tree")), 1, results), OperationResult::ItemsFailed)
        << message.toStdString();

    EXPECT_EQ(ServerBody(QStringLiteral("$/Sample/tree/a.txt")), QByteArray("alpha\r\n"));
    EXPECT_EQ(ServerBody(QStringLiteral("$/Sample/tree/sub/b.cpp")), QByteArray("int b;\r\n"));
    EXPECT_EQ(ServerBody(QStringLiteral("$/Sample/tree/sub/deep/c.h")), QByteArray("#pragma once\r\n"));
    EXPECT_EQ(ServerBody(QStringLiteral("$/Sample/tree/img.bin")), binary);
    EXPECT_EQ(ServerBody(QStringLiteral("$/Sample/tree/skip.obj")), QByteArray("<missing>"));
    Server().EditRepository([](testserver::Repository& repo) {
        EXPECT_FALSE(repo.FindPath(QStringLiteral("$/Sample/tree/img.bin"))->mergeable);
        EXPECT_TRUE(repo.FindPath(QStringLiteral("$/Sample/tree/a.txt"))->mergeable);
        EXPECT_TRUE(repo.FindPath(QStringLiteral("$/Sample/tree/sub/deep"))->isProject);
    });

    // One row for each file: a.txt, skip.obj, img.bin, b.cpp and c.h. The folders tree, sub and
    // deep became projects but get no row of their own.
    ASSERT_EQ(results.size(), 5u);
    // The refused file's row carries its local path relative to the added folder's parent, while
    // the added file's row below carries its server path. A lookup has to use the matching form.
    const COperationResult* skipped = RowOf(results, QStringLiteral("tree/skip.obj"));
    ASSERT_NE(skipped, nullptr);
    EXPECT_EQ(skipped->result, 30018);
    EXPECT_EQ(skipped->message, QStringLiteral("The file type is excluded by server"));
    const COperationResult* added = RowOf(results, QStringLiteral("$/Sample/tree/a.txt"));
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->result, 0);
    EXPECT_EQ(added->itemId, IdOf(QStringLiteral("$/Sample/tree/a.txt")));
    // Added files are read-only now (the option asks for it); the refused one is untouched.
    EXPECT_FALSE(HasWriteBits(work.filePath(QStringLiteral("tree/sub/b.cpp"))));
    EXPECT_TRUE(HasWriteBits(work.filePath(QStringLiteral("tree/skip.obj"))));
    // The project's listing was read into the cache afterwards.
    EXPECT_TRUE(Session().GetDirectoryCache().ProjectExists(QStringLiteral("$/Sample/tree")));

    const std::vector<StatusLine> lines = Session().TakeLines();
    // The number beside the text tells the kind of line: in these tests progress and completion
    // lines carry 1, refusals and failure totals 0.
    EXPECT_EQ(lines.front(), StatusLine(QStringLiteral("Adding files..."), 1));
    EXPECT_TRUE(HasLine(lines,
        QStringLiteral("Adding ") + work.filePath(QStringLiteral("tree/skip.obj"))
            + QStringLiteral(" ... : The file type is excluded by server"),
        0));
    // The excluded file is counted: the run does not read as completed.
    EXPECT_EQ(lines.back(), StatusLine(QStringLiteral("Add files failed: 1 of 5 files failed"), 0));
    EXPECT_FALSE(HasLine(lines, QStringLiteral("Add files completed"), 1));
    EXPECT_EQ(message, QStringLiteral("Add files failed: 1 of 5 files failed"));
}

// The mode's number becomes the end of the test name. GoogleTest accepts only letters, digits and
// underscores there, so a negative mode would need another way of naming.
INSTANTIATE_TEST_SUITE_P(Modes, AddFilesOperationTest,
    ::testing::Values(Protocol::Plain, Protocol::Blowfish, Protocol::Ssl),
    [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param); });

// Six paths cover one usable file and five reasons for refusal: a name the project already has, a
// binding file, a $ in the name, a folder, and a path with nothing there.
TEST_F(AddFilesOperationTest, FilesAlreadyListedOrUnusableAreRefusedBeforeAnyRequest)
{
    OpenWithCache();
    const QString fresh = WriteFile(QStringLiteral("files/fresh.txt"), "fresh\r\n");
    const QString clash = WriteFile(QStringLiteral("files/README.txt"), "clash\r\n");
    const QString binding = WriteFile(QStringLiteral("files/mssccprj.scc"), "x");
    const QString dollar = WriteFile(QStringLiteral("files/pay$.txt"), "x");
    const QString folder = work.filePath(QStringLiteral("files/sub"));
    QDir().mkpath(folder);
    // The order matters: the missing file must stay at index 5, because the check of its status
    // line reads paths[5].
    const QStringList paths
        = {fresh, clash, binding, dollar, folder, work.filePath(QStringLiteral("nothing.txt"))};
    ASSERT_EQ(Session().AddFiles(QStringLiteral("$/Sample"), 0, 0, paths, 2, 0, QStringLiteral("files"), 0, 0,
                  0, cancelled, message),
        OperationResult::ItemsFailed)
        << message.toStdString();
    EXPECT_EQ(ServerBody(QStringLiteral("$/Sample/fresh.txt")), QByteArray("fresh\r\n"));
    // The server's README.txt keeps its own text, so the local file of the same name did not
    // replace it.
    EXPECT_EQ(ServerBody(QStringLiteral("$/Sample/README.txt")),
        QByteArray("Sample project of the Keystead test server.\r\n"));
    EXPECT_TRUE(HasWriteBits(fresh)); // read-only option off
    // The one request is for fresh.txt; the refused paths cause none of their own.
    EXPECT_EQ(Count(CmdAddFiles), 1);

    const std::vector<StatusLine> lines = Session().TakeLines();
    EXPECT_TRUE(HasLine(lines, QStringLiteral("$/Sample/README.txt exists on server already"), 0));
    EXPECT_TRUE(HasLine(lines,
        QStringLiteral("Adding ") + binding
            + QStringLiteral(
                " ... : The file is a Vortelian Brimvault Keystead configuration file and can not be added"),
        0));
    // The double space and the missing space after the comma belong to the expected message.
    EXPECT_TRUE(HasLine(lines,
        QStringLiteral("Adding ") + folder + QStringLiteral(" ... : A folder with the  name ") + folder
            + QStringLiteral(" exists,can not to add file"),
        0));
    EXPECT_TRUE(HasLine(lines,
        QStringLiteral("Adding ") + paths[5] + QStringLiteral(" ... : Local File ") + paths[5]
            + QStringLiteral(" not found"),
        0));
    // Only the start of the line and its 0 are compared, so this check does not depend on the
    // wording of the reason.
    const auto refusedDollar = std::find_if(lines.begin(), lines.end(), [&](const StatusLine& l) {
        return l.first.startsWith(QStringLiteral("Adding ") + dollar) && l.second == 0;
    });
    EXPECT_NE(refusedDollar, lines.end());
    // Five of the six were refused here: the run closes with their count, not as completed.
    EXPECT_EQ(lines.back(), StatusLine(QStringLiteral("Add files failed: 5 of 6 files failed"), 0));
    EXPECT_FALSE(HasLine(lines, QStringLiteral("Add files completed"), 1));

    // A project the cache does not know stops the core before anything is checked.
    Server().ClearRecords();
    Session().TakeLines();
    // OpenWithCache entered only $/Sample, so $/Docs is unknown here. The file passed is the one
    // that was added without trouble above, which leaves the project as the cause of the refusal.
    EXPECT_EQ(
        Session().AddFiles(QStringLiteral("$/Docs"), 0, 0, {fresh}, 2, 0, {}, 0, 0, 0, cancelled, message),
        30002);
    EXPECT_EQ(Count(CmdAddFiles), 0);
}

TEST_F(AddFilesOperationTest, AFileTheServerRefusesFailsTheRun)
{
    OpenWithCache();
    const QString fresh = WriteFile(QStringLiteral("files/fresh.txt"), "fresh\r\n");
    const QString late = WriteFile(QStringLiteral("files/late.txt"), "mine\r\n");
    // Another user adds late.txt after this client listed the project: the server refuses that row.
    testserver::DispatchTable table;
    testserver::RegisterAddHandlers(table);
    // The standard handler is copied into the lambda, so the replacement does not depend on the
    // local table. It runs inside the request, after the client's own checks have passed; had
    // late.txt been on the server when the project was listed, the client would have refused it
    // itself, as it does README.txt in the test before.
    Server().SetHandler(CmdAddFiles,
        [handler = table[CmdAddFiles]](testserver::RequestContext& ctx, testserver::Reply& reply) {
            ctx.repository.AddFile(QStringLiteral("$/Sample/late.txt"), "theirs\r\n");
            handler(ctx, reply);
        });
    // Read-only and "Remove local copy after add" on: they apply to the added file alone.
    EXPECT_EQ(Session().AddFiles(QStringLiteral("$/Sample"), 0, 0, {fresh, late}, 2, 1,
                  QStringLiteral("files"), 0, 0, 1, cancelled, message),
        OperationResult::ItemsFailed);
    EXPECT_EQ(message, QStringLiteral("Add files failed: 1 of 2 files failed"));
    EXPECT_EQ(ServerBody(QStringLiteral("$/Sample/fresh.txt")), QByteArray("fresh\r\n"));
    EXPECT_EQ(ServerBody(QStringLiteral("$/Sample/late.txt")), QByteArray("theirs\r\n"));
    // The local copy goes only for the file that was really added; late.txt, checked next, must
    // survive the same option.
    EXPECT_FALSE(QFile::exists(fresh));
    // The refused file is the user's only copy: it stays as it was and is recorded nowhere.
    EXPECT_EQ(ReadAll(late), QByteArray("mine\r\n"));
    EXPECT_TRUE(HasWriteBits(late));
    EXPECT_EQ(Session().GetDirectoryCache().FindFileByPath(QStringLiteral("$/Sample/late.txt")), nullptr);
    CSccCacheFile versions;
    versions.SetFolder(work.filePath(QStringLiteral("files")), false);
    QString loadMessage;
    versions.Load(loadMessage);
    // The server does have a late.txt, the other user's, so the id looked up is a real one. A
    // local version of 0 under it shows that the refused file was not recorded as a copy of that
    // item.
    EXPECT_EQ(versions.GetEntry(IdOf(QStringLiteral("$/Sample/late.txt"))).localVersion, 0u);
    const std::vector<StatusLine> lines = Session().TakeLines();
    EXPECT_EQ(lines.back(), StatusLine(QStringLiteral("Add files failed: 1 of 2 files failed"), 0));
    EXPECT_FALSE(HasLine(lines, QStringLiteral("Add files completed"), 1));
}

TEST_F(AddFilesOperationTest, CreateProjectEntersTheNewIdAndRefusesAKnownName)
{
    OpenWithCache();
    ASSERT_EQ(Session().CreateProject(QStringLiteral("$/Sample"), IdOf(QStringLiteral("$/Sample")), 1,
                  QStringLiteral("made"), QStringLiteral("new"), cancelled, message),
        0)
        << message.toStdString();
    const uint64_t id = IdOf(QStringLiteral("$/Sample/made"));
    EXPECT_NE(id, 0u);
    // The cache must hold the id the server gave the new project, not merely its name.
    EXPECT_EQ(Session().GetDirectoryCache().GetProjectInfo(QStringLiteral("$/Sample/made")).itemId, id);

    Server().ClearRecords();
    Session().TakeLines();
    // The first call left the project in place, so the same name is refused with 30011. The zero
    // count below shows that this is settled before any create request is sent.
    EXPECT_EQ(Session().CreateProject(
                  QStringLiteral("$/Sample"), 0, 0, QStringLiteral("made"), {}, cancelled, message),
        30011);
    EXPECT_EQ(Count(CmdCreateProject), 0);
    EXPECT_TRUE(HasLine(Session().TakeLines(),
        QStringLiteral("An item with the name made exists already under item $/Sample"), 0));

    // The root takes the name without a second '/'.
    ASSERT_EQ(
        Session().CreateProject(QStringLiteral("$/"), 0, 0, QStringLiteral("Top"), {}, cancelled, message), 0)
        << message.toStdString();
    // Joining parent, '/' and name suits $/Sample and made, but for the root it would give $//Top,
    // and the project would not be found under $/Top.
    EXPECT_NE(Session().GetDirectoryCache().GetProjectInfo(QStringLiteral("$/Top")).itemId, 0u);
}

TEST_F(AddFilesOperationTest, PendingCheckinsAreAskedForByForceButRefreshedOnlyWhenTheStampMoved)
{
    OpenWithCache();
    ASSERT_EQ(Session().GetPendingCheckins(cancelled, message), 0) << message.toStdString();
    // The second call comes with nothing changed in between and still sends its request, hence the
    // count of 2: a direct call does not look at the stamp, unlike the refresh below.
    ASSERT_EQ(Session().GetPendingCheckins(cancelled, message), 0) << message.toStdString();
    EXPECT_EQ(Count(CmdPendingCheckins), 2);

    // Nothing moved since: an add's refresh sends nothing more than its own listing brought.
    Server().ClearRecords();
    Session().RefreshPendingCheckinsAndReport(false);
    EXPECT_EQ(Count(CmdPendingCheckins), 0);

    // A check out elsewhere moves the server's stamp; the add's listing brings it, so its refresh asks once.
    Server().EditRepository([](testserver::Repository& repo) { ++repo.pendingCheckinsStamp; });
    const QString file = WriteFile(QStringLiteral("p/new.txt"), "n\r\n");
    ASSERT_EQ(
        Session().AddFiles(QStringLiteral("$/Sample"), 0, 0, {file}, 2, 0, {}, 0, 0, 0, cancelled, message),
        0);
    // The records were cleared before the refresh that sent nothing, so this single request
    // belongs to the add.
    EXPECT_EQ(Count(CmdPendingCheckins), 1);
    Server().ClearRecords();
    // The add's refresh has caught up with the new stamp, so a further one finds nothing moved and
    // stays silent.
    Session().RefreshPendingCheckinsAndReport(false);
    EXPECT_EQ(Count(CmdPendingCheckins), 0);
}

} // namespace
