// Web Deploy's requests, one per web project and deploy location, argument by argument, over a small
// cache with two web projects; the targets the Deploy dialog is offered; the FTP login and the
// question before a named login goes out over a session without SSL.
#include "commands/web_deploy_worker.h"
#include "platform/registry_store.h"
#include "tests/commands/item_command_fakes.h"
#include "tests/mainwindow/fake_ui_services.h"
#include "tests/workspace/fake_secret_store.h"
#include "workspace/client_options.h"
#include "workspace/directory_cache.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <ostream>

// Failures show the texts rather than their bytes.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

using itemfakes::List;

// Turns each request into one line: web root, deploy path, items, ids, anonymous, user name,
// password, make writable. An anonymous request has an empty name and password, which leaves three
// blanks in a row, as in "1   0". Each request reports success, and the two output parameters are
// left as they came.
class RecordingDeployRunner : public IDeployRunner
{
public:
    int DeployItem(const QString& webRoot, const QString& deployPath, const QStringList& items,
        const std::vector<uint64_t>& ids, int anonymous, const QString& userName, const QString& password,
        int makeWritable, int&, QString&) override
    {
        calls << QStringList({webRoot, deployPath, List(items), List(ids), QString::number(anonymous),
                                 userName, password, QString::number(makeWritable)})
                     .join(u' ');
        return 0;
    }
    QStringList calls;
};

// Chooses the targets the filter keeps (all by default) and answers logins from the script.
class ScriptedDeployDialogs : public IDeployDialogs
{
public:
    // makeWritable goes in and out: the worker's proposal is kept in offeredWritable before the
    // scripted choice replaces it. The chosen list is filled even when choose is false, so the
    // worker has to go by the return value and not by whether the list is empty.
    bool ChooseTargets(const CDeployTargetArray& targets, const QStringList& items, int& makeWritable,
        CDeployTargetArray& chosen, QWidget*) override
    {
        shownItems = items;
        offeredWritable = makeWritable;
        for (const CDeployTarget& target : targets) {
            // The group number and the target text form one entry, such as "0 /srv/www/x.txt",
            // which the tests compare with their expected lists.
            shown << QString::number(target.group) + u' ' + target.target;
            if (!keep || keep(target))
                chosen.push_back(target);
        }
        makeWritable = chosenWritable;
        return choose;
    }
    // The question is noted before the answer is given, so a cancelled login shows up in asked
    // too. The login is also filled in on cancel, and only the return value says that it must not
    // be used.
    bool AskFtpLogin(const QString& server, CFtpLogin& login, QWidget*) override
    {
        asked << QStringLiteral("login ") + server;
        login = ftpLogin;
        return giveLogin;
    }
    bool ConfirmUnencryptedFtpLogin(const QString& server, QWidget*) override
    {
        asked << QStringLiteral("unencrypted ") + server;
        return sendUnencrypted;
    }

    bool choose = true;
    // Left empty, it keeps each target; a test sets it to act like a user who picks some of them.
    std::function<bool(const CDeployTarget&)> keep;
    int chosenWritable = 1;
    bool giveLogin = true;
    // The leading 0 means a named login and 1 an anonymous one. The blanks around the name are
    // deliberate: the requests are expected to carry "web" without them.
    CFtpLogin ftpLogin {0, QStringLiteral(" web "), QStringLiteral("s3cret")};
    bool sendUnencrypted = true;
    QStringList shown;
    QStringList shownItems;
    // The value -1 stands for never offered, as the worker offers 0 or 1.
    int offeredWritable = -1;
    QStringList asked;
};

// $/Web (id 10), a web project with a local location "/srv/www" and an FTP location that asks for a
// login, "ftp.example.test/site/"; $/Web/a/b/f.txt (41) and $/Web/x.txt (42); $/Site (20), a web
// project with one FTP location without a login, and $/Site/s.txt (51); $/Other/o.txt (61), in no web
// project. "Read Only Flag For Not Checkout" is on (Make Writable defaults to off); the Deploy dialog
// is off in the options.
class WebDeployWorkerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        for (const char* name : {"Web", "Site", "Other"})
            m_cache.AddProject(QStringLiteral("$/"), QString::fromUtf8(name));
        m_cache.AddProject(QStringLiteral("$/Web"), QStringLiteral("a"));
        m_cache.AddProject(QStringLiteral("$/Web/a"), QStringLiteral("b"));
        // The first number marks a local location and the last one a location that asks for a
        // login. $/Web thus has one of each kind, which lets a test tell a skipped FTP request
        // from a skipped project.
        SetWebProject("$/Web", 10,
            {{QStringLiteral("$/Web"), 1, QStringLiteral("/srv/www"), 0},
                {QStringLiteral("$/Web"), 0, QStringLiteral("ftp.example.test/site/"), 1}});
        SetWebProject("$/Site", 20, {{QStringLiteral("$/Site"), 0, QStringLiteral("ftp.site.test/root"), 0}});
        AddFile("$/Web/a/b", "f.txt", 41);
        AddFile("$/Web", "x.txt", 42);
        AddFile("$/Site", "s.txt", 51);
        AddFile("$/Other", "o.txt", 61);
        // Deploying after check in is switched on here because DeployCheckedInFiles does nothing
        // without it. With the dialog off in the options, a test that wants it holds Shift.
        SetOptions([](CClientOptions& o) {
            o.SetReadOnlyFlagForNotCheckout(1);
            o.SetTreeCommandDialogs({0, 0, 0, 0});
            o.SetDeployFilesAfterCheckIn(1);
        });
        CWebDeployContext context;
        context.cache = [this] { return &m_cache; };
        context.runner = &m_runner;
        context.dialogs = &m_dialogs;
        context.userHive = &m_hive;
        context.secrets = &m_secrets;
        context.keyboard = &m_keyboard;
        // Reads the flag at the time of the call, so a test can change m_encrypted after the
        // worker has been built.
        context.sessionEncrypted = [this] { return m_encrypted; };
        m_worker = std::make_unique<CWebDeployWorker>(std::move(context));
    }

    // Changes the record the cache already has and puts it back, so the project must have been
    // added first.
    void SetWebProject(const char* path, uint64_t id, const CWebProjectEntryArray& locations)
    {
        CCachedProjectInfo project = m_cache.GetProjectInfo(QString::fromUtf8(path));
        project.itemId = id;
        project.webProjectFlag = 1;
        project.webProjects = locations;
        m_cache.SetProjectInfo(QString::fromUtf8(path), project);
    }

    void AddFile(const char* project, const char* name, uint64_t id)
    {
        CCachedFileInfo record;
        record.name = QString::fromUtf8(name);
        record.itemId = id;
        m_cache.SetFileRecord(QString::fromUtf8(project), record.name, record);
    }

    // Loading before the change keeps the options set earlier. A test can switch one value and
    // rely on the rest of the set-up, and the worker sees the result because it uses the same
    // hive.
    void SetOptions(const std::function<void(CClientOptions&)>& change)
    {
        CClientOptions options(m_hive, m_secrets);
        QString status;
        options.Load(status);
        change(options);
        options.Save(status);
    }

    static COperationResultArray CheckedIn(const QStringList& paths, int failedIndex = -1)
    {
        COperationResultArray rows;
        for (const QString& path : paths) {
            COperationResult row;
            row.path = path;
            // The size before push_back is the index of the row being built, so failedIndex 1
            // marks the second row as failed. The default -1 becomes the largest size_t value,
            // which no row reaches, and all rows succeed.
            row.result = rows.size() == static_cast<size_t>(failedIndex) ? 1 : 0;
            rows.push_back(row);
        }
        return rows;
    }

    QTemporaryDir m_dir;
    CRegistryStore m_hive {m_dir.filePath("hive"), RegistryHive::CurrentUser};
    FakeSecretStore m_secrets;
    FakeKeyboard m_keyboard;
    CDirectoryCache m_cache;
    RecordingDeployRunner m_runner;
    ScriptedDeployDialogs m_dialogs;
    bool m_encrypted = false;
    std::unique_ptr<CWebDeployWorker> m_worker;
};

// Each case runs one action and lists what must come out of it in three places: the targets
// offered, the requests sent and the questions asked. An empty list is an expectation too, namely
// that nothing happened there.
struct DeployCase
{
    const char* name;
    std::function<void(CWebDeployWorker&)> run;
    bool shift;
    QStringList shown; // "group target" as offered to the Deploy dialog; empty: no dialog
    QStringList calls;
    QStringList asked;
};

TEST_F(WebDeployWorkerTest, RequestsPerWebProjectAndLocation)
{
    // Both questions belong to the FTP location of $/Web. They come in this order because the
    // warning depends on the login being a named one, and the session here is not encrypted.
    const QString ftpLogin = QStringLiteral("login ftp.example.test/site/");
    const QString ftpWarning = QStringLiteral("unencrypted ftp.example.test/site/");
    const std::vector<DeployCase> cases = {
        {"the web root itself goes to each deploy path unchanged",
            [](CWebDeployWorker& w) {
                // Kind 0 with no names selects the project itself. Its two locations are offered
                // as groups 0 and 1, while the file cases below number the groups by web project:
                // 0 for both locations of $/Web and 1 for $/Site.
                w.DeploySelection({0, QStringLiteral("$/Web"), {}});
            },
            true, {"0 /srv/www", "1 ftp.example.test/site/"},
            {"$/Web /srv/www [$/Web] [10] 1   1", "$/Web ftp.example.test/site/ [$/Web] [10] 0 web s3cret 1"},
            {ftpLogin, ftpWarning}},
        {"two projects below the root, a separator already there is not doubled",
            [](CWebDeployWorker& w) { w.DeployFiles({QStringLiteral("$/Web/a/b/f.txt")}, nullptr); }, true,
            {"0 /srv/www/a/b/f.txt", "0 ftp.example.test/site/a/b/f.txt"},
            {"$/Web /srv/www [$/Web/a/b/f.txt] [41] 1   1",
                "$/Web ftp.example.test/site/ [$/Web/a/b/f.txt] [41] 0 web s3cret 1"},
            {ftpLogin, ftpWarning}},
        {"a location without the login question is anonymous, without the dialog unless Shift is held",
            [](CWebDeployWorker& w) { w.DeployFiles({QStringLiteral("$/Site/s.txt")}, nullptr); }, false, {},
            {"$/Site ftp.site.test/root [$/Site/s.txt] [51] 1   0"}, {}},
        {"the file list's selection, in selection order without the dialog",
            [](CWebDeployWorker& w) {
                // Kind 1 takes the names as files of the project. new.txt is not in the cache and
                // is still sent, with id 0. It also shows that the order is kept, since sorting
                // would put it before x.txt.
                w.DeploySelection(
                    {1, QStringLiteral("$/Web"), {QStringLiteral("x.txt"), QStringLiteral("new.txt")}});
            },
            false, {},
            {"$/Web /srv/www [$/Web/x.txt,$/Web/new.txt] [42,0] 1   0",
                "$/Web ftp.example.test/site/ [$/Web/x.txt,$/Web/new.txt] [42,0] 0 web s3cret 0"},
            {ftpLogin, ftpWarning}},
        {"checked-in rows outside any web project, and failed rows, deploy nothing",
            [this](CWebDeployWorker& w) {
                // Each row is dropped for its own reason: o.txt lies in no web project and s.txt,
                // at index 1, has failed. Shift is held, so the dialog would have recorded any
                // target that was left.
                w.DeployCheckedInFiles(
                    CheckedIn({QStringLiteral("$/Other/o.txt"), QStringLiteral("$/Site/s.txt")}, 1), nullptr);
            },
            true, {}, {}, {}},
        {"a row of 0 whose file was not checked in (undone, left alone) deploys nothing",
            [this](CWebDeployWorker& w) {
                COperationResultArray rows = CheckedIn({QStringLiteral("$/Site/s.txt")});
                // The result of this row stays 0, so looking at the result alone would deploy the
                // file. The done field has to be checked as well.
                rows[0].done = 0;
                w.DeployCheckedInFiles(rows, nullptr);
            },
            true, {}, {}, {}},
        {"two web projects: one request per web project and location, in the order met, items sorted",
            [this](CWebDeployWorker& w) {
                // $/Web is met first and so comes before $/Site, although its second file is the
                // last row. Within $/Web the items are sorted, a/b/f.txt before x.txt, and the
                // login is asked once for both files.
                w.DeployCheckedInFiles(
                    CheckedIn({QStringLiteral("$/Web/x.txt"), QStringLiteral("$/Site/s.txt"),
                        QStringLiteral("$/Web/a/b/f.txt")}),
                    nullptr);
            },
            true,
            {"0 /srv/www/a/b/f.txt", "0 /srv/www/x.txt", "0 ftp.example.test/site/a/b/f.txt",
                "0 ftp.example.test/site/x.txt", "1 ftp.site.test/root/s.txt"},
            {"$/Web /srv/www [$/Web/a/b/f.txt,$/Web/x.txt] [41,42] 1   1",
                "$/Web ftp.example.test/site/ [$/Web/a/b/f.txt,$/Web/x.txt] [41,42] 0 web s3cret 1",
                "$/Site ftp.site.test/root [$/Site/s.txt] [51] 1   1"},
            {ftpLogin, ftpWarning}},
    };
    // One worker serves all the cases, so what the fakes recorded is cleared before each run.
    // Otherwise the requests of one case would show up in the next.
    for (const DeployCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_runner.calls.clear();
        m_dialogs.shown.clear();
        m_dialogs.asked.clear();
        m_keyboard.shiftDown = c.shift;
        c.run(*m_worker);
        EXPECT_EQ(m_dialogs.shown, c.shown);
        EXPECT_EQ(m_runner.calls, c.calls);
        EXPECT_EQ(m_dialogs.asked, c.asked);
    }
}

TEST_F(WebDeployWorkerTest, DialogChoicesAndOptionsDecideWhatIsSent)
{
    // The option shows the dialog without Shift; Make Writable is offered as the opposite of the
    // read-only option for Web Deploy, off for a list of paths; only the chosen targets go out.
    SetOptions([](CClientOptions& o) {
        // The read-only option at 0 makes DeploySelection offer 1, while DeployFiles further down
        // still offers 0.
        o.SetReadOnlyFlagForNotCheckout(0);
        o.SetTreeCommandDialogs({0, 0, 0, 1});
    });
    // Drops the FTP location. As the login is asked only for targets that were chosen, asked must
    // stay empty at the end of this part.
    m_dialogs.keep = [](const CDeployTarget& target) { return target.local == 1; };
    // The dialog is offered 1 and answers 0, and the request carries the 0: the user's choice wins
    // over the proposal.
    m_dialogs.chosenWritable = 0;
    m_worker->DeploySelection({1, QStringLiteral("$/Web"), {QStringLiteral("x.txt")}});
    EXPECT_EQ(m_dialogs.offeredWritable, 1);
    EXPECT_EQ(m_dialogs.shownItems, QStringList({"$/Web/x.txt"}));
    m_worker->DeployFiles({QStringLiteral("$/Web/x.txt")}, nullptr);
    EXPECT_EQ(m_dialogs.offeredWritable, 0);
    EXPECT_EQ(m_runner.calls,
        QStringList({"$/Web /srv/www [$/Web/x.txt] [42] 1   0", "$/Web /srv/www [$/Web/x.txt] [42] 1   0"}));
    EXPECT_TRUE(m_dialogs.asked.isEmpty());

    // Close in the Deploy dialog sends nothing; with the deploy after check in off nothing is asked.
    m_runner.calls.clear();
    // The dialog is still switched on by the option saved above, so the worker does get as far as
    // asking before it is told to stop.
    m_dialogs.choose = false;
    m_worker->DeployFiles({QStringLiteral("$/Web/x.txt")}, nullptr);
    SetOptions([](CClientOptions& o) { o.SetDeployFilesAfterCheckIn(0); });
    // Cleared because the closed dialog has just recorded its targets. With choose still false
    // there would be no request in either case, so the empty shown list is what proves that the
    // worker stopped before the dialog.
    m_dialogs.shown.clear();
    m_worker->DeployCheckedInFiles(CheckedIn({QStringLiteral("$/Web/x.txt")}), nullptr);
    EXPECT_TRUE(m_dialogs.shown.isEmpty());
    EXPECT_TRUE(m_runner.calls.isEmpty());
}

TEST_F(WebDeployWorkerTest, FtpLoginCancelSkipsTheLocationAndNamedLoginsNeedSslOrConsent)
{
    const auto deployX = [this] { m_worker->DeployFiles({QStringLiteral("$/Web/x.txt")}, nullptr); };
    // The local location never asks for a login, so this request goes out in each of the runs
    // below, whatever happens to the FTP one.
    const QString local = QStringLiteral("$/Web /srv/www [$/Web/x.txt] [42] 1   0");

    // Cancel in the login dialog skips the FTP location only.
    m_dialogs.giveLogin = false;
    deployX();
    EXPECT_EQ(m_runner.calls, QStringList({local}));

    // A named login over a session without SSL: No sends nothing to that location.
    m_runner.calls.clear();
    m_dialogs.giveLogin = true;
    m_dialogs.sendUnencrypted = false;
    deployX();
    EXPECT_EQ(m_runner.calls, QStringList({local}));
    // The last question is the warning, so the login was given first and it was the refusal that
    // stopped the request.
    EXPECT_EQ(m_dialogs.asked.last(), QStringLiteral("unencrypted ftp.example.test/site/"));

    // Over SSL, and for an anonymous login, nothing is asked.
    m_runner.calls.clear();
    m_dialogs.asked.clear();
    m_encrypted = true;
    deployX();
    // Set back before the anonymous run. Were the session still encrypted, the missing warning
    // would prove nothing about anonymous logins.
    m_encrypted = false;
    m_dialogs.ftpLogin = {1, QString(), QString()};
    deployX();
    EXPECT_EQ(m_dialogs.asked, QStringList({"login ftp.example.test/site/", "login ftp.example.test/site/"}));
    // The two runs add up to four requests, the local one first in each. The third value of the
    // FTP requests changes from 0 with a name and password to 1 with both empty.
    EXPECT_EQ(m_runner.calls,
        QStringList({local, "$/Web ftp.example.test/site/ [$/Web/x.txt] [42] 0 web s3cret 0", local,
            "$/Web ftp.example.test/site/ [$/Web/x.txt] [42] 1   0"}));
}

TEST_F(WebDeployWorkerTest, ItemsWhoseNamesWouldLeaveTheDeployFolderAreLeftOut)
{
    // The cache separates projects with a forward slash, so this is one project with an odd name.
    // Where a backslash also separates folders, the same text reads as a step up and would lead
    // out of the deploy path.
    m_cache.AddProject(QStringLiteral("$/Web"), QStringLiteral("up\\.."));
    // Cancelling the login leaves only the local request to compare.
    m_dialogs.giveLogin = false;
    // The bad item comes first and is dropped alone; x.txt after it must still be deployed.
    m_worker->DeployFiles({QStringLiteral("$/Web/up\\../x.txt"), QStringLiteral("$/Web/x.txt")}, nullptr);
    EXPECT_EQ(m_runner.calls, QStringList({"$/Web /srv/www [$/Web/x.txt] [42] 1   0"}));
}

} // namespace
