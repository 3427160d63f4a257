#pragma once

// A session against the loopback test server, with its settings and its data folder in temporary
// folders, and the questions it asks answered by the test.
#include "connection/client_session.h"
#include "connection/protocol_constants.h"
#include "platform/registry_store.h"
#include "tests/server/sample_repository.h"
#include "tests/server/test_server_fixture.h"
#include "tests/support/core_application.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <thread>

class ScriptedSession : public CClientSession
{
public:
    int AskTrustCertificateAuthority(const QString& host, int port, const QString& fingerprint,
        const QString& previousFingerprint) override
    {
        ++questions;
        askedHost = host;
        askedPort = port;
        askedFingerprint = fingerprint;
        askedPrevious = previousFingerprint;
        return trustAnswer;
    }

    int AskAcceptTransportWithoutSsl(const QString& host, int port, int transportMode) override
    {
        ++downgradeQuestions;
        askedHost = host;
        askedPort = port;
        askedMode = transportMode;
        return downgradeAnswer;
    }

    int trustAnswer = 1;
    int downgradeAnswer = 0;
    int downgradeQuestions = 0;
    int askedMode = -1;
    int questions = 0;
    QString askedHost;
    int askedPort = 0;
    QString askedFingerprint;
    QString askedPrevious;
};

inline StreamKey SampleKey(int account = 0)
{
    StreamKey key {};
    const char* text = testserver::SampleAccounts[account].blowfishKey;
    std::copy(text, text + 16, key.begin());
    return key;
}

// Everything Connect reports.
struct ConnectOutcome
{
    int result = -1;
    int transportMode = -1;
    int value11 = 0;
    int value13 = 0;
    int userKeyRequired = -1;
    QString identity1;
    QString identity2;
    int cancelled = -1;
    QString message;
};

struct ProxySettings
{
    int type = 0;
    uint16_t port = 0;
    int useAuthentication = 0;
    QString user;
    QString password;
};

// The session class is a parameter so that the layers above can run their own session chain against
// the same server; the helpers call the session's plain requests.
template<class SessionT> class BasicSessionFixture : public TestServerFixture
{
protected:
    void SetUp() override
    {
        m_app = MakeCoreApplicationIfNone();
        ASSERT_TRUE(m_dataHome.isValid());
        qputenv("XDG_DATA_HOME", m_dataHome.path().toUtf8());
        m_settings = std::make_unique<CRegistryStore>(m_configHome.path(), RegistryHive::CurrentUser);
        MakeSession();
    }

    void TearDown() override
    {
        m_session.reset();
        TestServerFixture::TearDown();
    }

    template<class... Args> void MakeSession(Args&&... args)
    {
        m_session.reset();
        m_session = std::make_unique<SessionT>(std::forward<Args>(args)...);
        m_session->SetSettingsStore(m_settings.get());
    }

    SessionT& Session() { return *m_session; }
    CRegistryStore& SettingsStore() { return *m_settings; }

    ConnectOutcome Connect(
        const ProxySettings& proxy = {}, const int* haveCaFile = nullptr, uint16_t port = 0)
    {
        ConnectOutcome out;
        const int noCaFile = 0;
        out.result = m_session->CClientSession::Connect(QStringLiteral("127.0.0.1"),
            port != 0 ? port : Port(), out.transportMode, out.value11, out.value13, out.userKeyRequired,
            out.identity1, out.identity2, out.cancelled, out.message, 0, QString(), proxy.type,
            QStringLiteral("127.0.0.1"), proxy.port, proxy.useAuthentication, proxy.user, proxy.password,
            haveCaFile != nullptr ? haveCaFile : &noCaFile);
        return out;
    }

    int Login(const QString& user = QStringLiteral("admin"),
        const QString& password = QStringLiteral("admin"), const StreamKey& key = SampleKey(),
        QString* message = nullptr, CRepositoryInfoArray* repositories = nullptr)
    {
        int firstLogin = -1;
        int16_t days = -1;
        CRepositoryInfoArray repos;
        int cancelled = -1;
        QString text;
        const int rc
            = m_session->CClientSession::Login(user, password, key, firstLogin, days, repos, cancelled, text);
        if (message)
            *message = text;
        if (repositories)
            *repositories = repos;
        return rc;
    }

    int Select(const QString& name = QString::fromLatin1(testserver::SampleRepositoryName), int keep = 1,
        QStringList* list1 = nullptr, QStringList* list2 = nullptr, QString* message = nullptr)
    {
        QStringList first;
        QStringList second;
        int cancelled = -1;
        QString text;
        const int rc
            = m_session->CClientSession::SelectRepository(name, keep, first, second, cancelled, text);
        if (list1)
            *list1 = first;
        if (list2)
            *list2 = second;
        if (message)
            *message = text;
        return rc;
    }

    // Connect, log in as admin and select the sample repository.
    void OpenSession(const ProxySettings& proxy = {})
    {
        const ConnectOutcome c = Connect(proxy);
        ASSERT_EQ(c.result, 0) << c.message.toStdString();
        QString message;
        ASSERT_EQ(Login(QStringLiteral("admin"), QStringLiteral("admin"), SampleKey(), &message), 0)
            << message.toStdString();
        ASSERT_EQ(Select(), 0);
    }

    // The server records a handshake once its side is done, which may be a moment after the client's.
    std::vector<testserver::HandshakeRecord> WaitForHandshakes(size_t count)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        auto records = Server().Handshakes();
        while (records.size() < count && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            records = Server().Handshakes();
        }
        return records;
    }

    // Commands the server received since the last ClearRecords, in order.
    std::vector<int32_t> Commands() { return Server().ReceivedCommands(); }

private:
    std::unique_ptr<QCoreApplication> m_app;
    QTemporaryDir m_dataHome;
    QTemporaryDir m_configHome;
    std::unique_ptr<CRegistryStore> m_settings;
    std::unique_ptr<SessionT> m_session;
};

using SessionFixture = BasicSessionFixture<ScriptedSession>;

template<class Param>
class SessionFixtureWithParam : public SessionFixture, public ::testing::WithParamInterface<Param>
{ };
