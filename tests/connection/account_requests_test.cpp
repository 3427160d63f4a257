#include "connection/secret_redaction.h"
#include "request_test_support.h"
#include "tests/server/handler_support.h"
#include "tests/server/server_results.h"

#include <gmock/gmock.h>

namespace {

using ::testing::ElementsAre;
using ::testing::Pair;
using testserver::FieldWriter;
using testserver::ScriptedReply;

// A session that keeps the output lines handed to it.
class CapturingSession : public CClientSession
{
public:
    void TransferOutputMessages(const CRequestResultArray& messages) override
    {
        for (const CRequestResult& line : messages)
            lines.emplace_back(line.result, line.message.toStdString());
    }
    std::vector<std::pair<int, std::string>> lines;
};

QByteArray Progress(const std::vector<std::pair<int32_t, QString>>& lines)
{
    FieldWriter w;
    w.Int32(46).Int32(static_cast<int32_t>(lines.size()));
    for (const auto& [flag, text] : lines)
        w.Int32(flag).String(text);
    return w.Data();
}

class AccountRequestsTest : public RequestsFixture
{
protected:
    void OpenCapturing()
    {
        m_capturing.SetSettingsStore(&SettingsStore());
        int mode = 0, v11 = 0, v13 = 0, keyRequired = 0;
        QString id1, id2;
        const int noCa = 0;
        ASSERT_EQ(m_capturing.Connect(QStringLiteral("127.0.0.1"), Port(), mode, v11, v13, keyRequired, id1,
                      id2, cancelled, message, 0, QString(), 0, QString(), 0, 0, QString(), QString(), &noCa),
            0);
        int first = 0;
        int16_t days = 0;
        CRepositoryInfoArray repos;
        ASSERT_EQ(m_capturing.Login(QStringLiteral("admin"), QStringLiteral("admin"), SampleKey(), first,
                      days, repos, cancelled, message),
            0);
        QStringList l1, l2;
        ASSERT_EQ(m_capturing.SelectRepository(QStringLiteral("Sample"), 1, l1, l2, cancelled, message), 0);
    }
    int Deploy(const QString& password, bool anonymous = false)
    {
        CDeployLineArray lines;
        return m_capturing.DeployItem(QStringLiteral("$/Sample"),
            QStringLiteral("ftp://web:hunter2@ftp.example.test/site"),
            {QStringLiteral("$/Sample/README.txt"), QStringLiteral("$/Sample/src/main.cpp")}, {m_readme, 0},
            anonymous, QStringLiteral("web"), password, true, lines, cancelled, message);
    }

    CapturingSession m_capturing;
    int cancelled = -1;
    QString message;
};

TEST_F(AccountRequestsTest, DeployLinesArriveInOrderThroughTheOutput)
{
    StartAndOpen();
    Server().SetHandler(514, [](testserver::RequestContext&, testserver::Reply& reply) {
        for (int i = 1; i <= 3; ++i)
            reply.leadingBodies.push_back(Progress({{0, QStringLiteral("step %1a").arg(i)},
                {i == 2 ? 1 : 0, QStringLiteral("step %1b").arg(i)}}));
        reply.data.Int32(1).Int32(0).String(QStringLiteral("done"));
    });
    OpenCapturing();
    ASSERT_EQ(Deploy(QStringLiteral("pw")), 0) << message.toStdString();
    EXPECT_THAT(m_capturing.lines,
        ElementsAre(Pair(0, "step 1a"), Pair(0, "step 1b"), Pair(0, "step 2a"), Pair(1, "step 2b"),
            Pair(0, "step 3a"), Pair(0, "step 3b"), Pair(0, "done")));
    EXPECT_FALSE(m_capturing.IsBusy());

    auto sent = LastRequest(514);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->String(), QStringLiteral("$/Sample"));
    sent->String();
    EXPECT_EQ(testserver::ReadStringList(*sent).size(), 2);
    ASSERT_EQ(sent->Int32(), 2);
    EXPECT_EQ(sent->Int64(), m_readme);
    EXPECT_EQ(sent->Int64(), 0u);
    EXPECT_FALSE(sent->Bool()) << "anonymous";
    EXPECT_EQ(sent->String(), QStringLiteral("web"));
    EXPECT_EQ(sent->String(), QStringLiteral("pw"));
    EXPECT_TRUE(sent->Bool()) << "make writable";
}

TEST_F(AccountRequestsTest, DeployAgainstTheServerAndAnImmediateRefusal)
{
    StartAndOpen();
    OpenCapturing();
    ASSERT_EQ(Deploy({}, true), 0) << message.toStdString();
    EXPECT_THAT(m_capturing.lines,
        ElementsAre(Pair(0, "Deploying $/Sample/README.txt"), Pair(0, "Deploying $/Sample/src/main.cpp"),
            Pair(0, "2 file(s) deployed to ftp://web:********@ftp.example.test/site")));

    m_capturing.lines.clear();
    Server().ScriptReply(514, ScriptedReply {61, QStringLiteral("Deploy refused"), {}, std::nullopt});
    EXPECT_EQ(Deploy({}), 61);
    EXPECT_EQ(message, QStringLiteral("Deploy refused"));
    EXPECT_TRUE(m_capturing.lines.empty()) << "a final reply at once: no progress lines";
}

TEST_F(AccountRequestsTest, DeployNeverShowsTheFtpPassword)
{
    StartAndOpen();
    Server().SetHandler(514, [](testserver::RequestContext& ctx, testserver::Reply& reply) {
        ctx.args.String();
        ctx.args.String();
        testserver::ReadStringList(ctx.args);
        for (int n = ctx.args.Count(); n > 0; --n)
            ctx.args.Int64();
        ctx.args.Bool();
        const QString user = ctx.args.String();
        const QString password = ctx.args.String();
        reply.leadingBodies.push_back(Progress({{0, QStringLiteral("login %1/%2").arg(user, password)}}));
        reply.Fail(62, QStringLiteral("ftp://%1:%2@host refused the login").arg(user, password));
    });
    OpenCapturing();
    EXPECT_EQ(Deploy(QStringLiteral("s3cr3t!")), 62);
    EXPECT_EQ(message, QStringLiteral("ftp://web:********@host refused the login"));
    EXPECT_THAT(m_capturing.lines, ElementsAre(Pair(0, "login web/********")));
}

TEST_F(AccountRequestsTest, CutProgressMessageDropsTheConnection)
{
    StartAndOpen();
    Server().SetHandler(514, [](testserver::RequestContext&, testserver::Reply& reply) {
        QByteArray cut = Progress({{0, QStringLiteral("first")}, {0, QStringLiteral("second")}});
        cut.chop(3);
        reply.leadingBodies.push_back(cut);
    });
    OpenCapturing();
    EXPECT_EQ(Deploy({}), SessionResult::MalformedReply);
    EXPECT_FALSE(m_capturing.IsBusy());
    EXPECT_FALSE(m_capturing.IsConnected());
    EXPECT_TRUE(m_capturing.lines.empty());
}

TEST_F(AccountRequestsTest, NewPasswordIsUsedForTheNextLoginFailedChangeKeepsTheOld)
{
    StartAndOpen();
    Server().InjectFault(testserver::Fault::RefuseWith(4, 70, QStringLiteral("Password too short")));
    EXPECT_EQ(Session().ChangePassword(QStringLiteral("x"), cancelled, message), 70);
    Session().Disconnect();
    QStringList users;
    ASSERT_EQ(Session().GetAllUsers(users, cancelled, message), 0) << "old password still stored";

    Session().Disconnect();
    Server().ClearRecords();
    ASSERT_EQ(Session().ChangePassword(QStringLiteral("n3w pass"), cancelled, message), 0);
    EXPECT_EQ(Server().ReceivedCommands(), (std::vector<int32_t> {2, 4}))
        << "logged in again, not re-selected";
    Session().Disconnect();
    ASSERT_EQ(Session().GetAllUsers(users, cancelled, message), 0) << message.toStdString();
    EXPECT_EQ(
        users, (QStringList {QStringLiteral("admin"), QStringLiteral("alice"), QStringLiteral("expired")}));
}

TEST_F(AccountRequestsTest, ListsOfWebProjectsUsersAndLogins)
{
    StartAndOpen();
    CWebProjectEntryArray projects;
    ASSERT_EQ(Session().GetWebProjects(projects, cancelled, message), 0);
    ASSERT_EQ(projects.size(), 1u);
    EXPECT_EQ(projects[0].projectPath, QStringLiteral("$/Sample"));
    EXPECT_EQ(projects[0].firstFlag, 0);
    EXPECT_EQ(projects[0].secondFlag, 1);

    CLoginLogEntryArray logins;
    ASSERT_EQ(Session().GetLoginInfo(logins, cancelled, message), 0);
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].successful, 1);
    EXPECT_EQ(logins[0].fromIp, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(logins[0].dns, QStringLiteral("localhost"));

    FieldWriter none;
    none.Int32(0);
    Server().ScriptReply(43, ScriptedReply {0, QStringLiteral("Completed"), none.Data(), std::nullopt});
    QStringList users {QStringLiteral("old")};
    ASSERT_EQ(Session().GetAllUsers(users, cancelled, message), 0);
    EXPECT_TRUE(users.isEmpty());
}

TEST(SecretRedaction, MasksThePasswordAndAddressPasswords)
{
    const struct
    {
        const char* text;
        const char* password;
        const char* expected;
    } cases[] = {
        {"user pw1 and pw1", "pw1", "user ******** and ********"},
        {"to ftp://bob:x@h/p", "", "to ftp://bob:********@h/p"},
        {"ftp://bob@h/p and http://h/a:b@c", "", "ftp://bob@h/p and http://h/a:b@c"},
        {"plain text", "", "plain text"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            RedactSecret(QString::fromUtf8(c.text), QString::fromUtf8(c.password)).toStdString(), c.expected)
            << c.text;
}

} // namespace
