// The settings' passwords read from the keyring without blocking the thread that asks.
#include "workspace/client_options.h"
#include "workspace/client_registry_settings.h"

#include "fake_secret_store.h"
#include "platform/registry_store.h"
#include "tests/support/core_application.h"
#include "tests/support/event_pump.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A keyring that answers a read only once the test opens the gate, as one waiting for an unlock.
class GatedSecretStore : public FakeSecretStore
{
public:
    // Holds the calling thread until Open is called. Once the gate is open it stays open, so later
    // reads pass straight through.
    SecretResult ReadSecret(const QString& name) override
    {
        m_gateFuture.wait();
        return FakeSecretStore::ReadSecret(name);
    }
    // A test and TearDown may both call this, and a second set_value on the same promise would
    // throw, hence the flag.
    void Open()
    {
        if (!m_opened)
            m_gate.set_value();
        m_opened = true;
    }

private:
    bool m_opened = false;
    // Must be declared before the future below, whose initialiser uses it. The future is shared
    // because get_future works once per promise, while many reads may wait.
    std::promise<void> m_gate;
    std::shared_future<void> m_gateFuture = m_gate.get_future().share();
};

struct Answer
{
    QString password;
    QString message;
    // Records where the callback ran, so that tests can tell the asking thread from a worker.
    QThread* thread = nullptr;
};

class SecretReadsAsyncTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // Comes after dir, so it is destroyed before the folder it was given goes away.
    CRegistryStore root {dir.path(), RegistryHive::CurrentUser};
    GatedSecretStore secrets;

    // The answers come through the event loop of this thread.
    void SetUp() override { m_app = MakeCoreApplicationIfNone(); }
    // No read may outlive the keyring it reads.
    void TearDown() override
    {
        // The order matters. The gate opens first, or a waiting read would keep waitForDone from
        // returning. Then the pool finishes, the queued answers are delivered, and the application
        // goes last, since delivery needs it.
        secrets.Open();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        // Objects released with deleteLater are not freed by the processEvents call above, so
        // their events are sent explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_app.reset();
    }

    // Options naming a proxy whose password the keyring holds.
    void NameProxy(CClientOptions& options)
    {
        options.SetProxyType(ClientOption::ProxyHttp);
        options.SetProxyServer(QStringLiteral("proxy.example"));
        options.SetProxyPort(3128);
        options.SetProxyUser(QStringLiteral("alice"));
        // The secret's name is built from the same four values as the options. If one differed,
        // the lookup would miss the password.
        secrets.secrets[CClientOptions::ProxyPasswordSecretName(
            ClientOption::ProxyHttp, QStringLiteral("proxy.example"), 3128, QStringLiteral("alice"))]
            = QStringLiteral("pr0xy");
    }

    // Reads through each settings class; read(context, callback) starts the read.
    std::unique_ptr<QCoreApplication> m_app;

    // Starts a read, checks that nothing came back during the call, then runs the event loop until
    // the callback has filled the answer. The result is empty if none arrived. Pass false for
    // openGate when the gate is open already or must stay shut.
    template<class Start> std::optional<Answer> ReadWithGate(Start start, bool openGate = true)
    {
        std::optional<Answer> answer;
        // Declared after the answer, so it is destroyed first and the callback's context is gone
        // before the variable it refers to.
        QObject context;
        start(&context, [&answer](const QString& password, const QString& message) {
            answer = Answer {password, message, QThread::currentThread()};
        });
        // The call returned while the keyring still waits: nothing answered yet.
        EXPECT_FALSE(answer.has_value());
        if (openGate)
            secrets.Open();
        PumpUntil([&] { return answer.has_value(); });
        return answer;
    }
};

TEST_F(SecretReadsAsyncTest, RememberedLoginPasswordArrivesOnTheAskingThreadOnceTheKeyringAnswers)
{
    secrets.secrets[CClientRegistrySettings::PasswordSecretName("server", "7777", "admin")]
        = QStringLiteral("s3cret");
    CClientRegistrySettings settings(root, secrets);
    // With 0 here the keyring would not be asked at all, as a later test shows.
    settings.m_rememberPassword = 1;
    settings.SetPasswordAccount(QStringLiteral("server"), QStringLiteral("7777"), QStringLiteral("admin"));
    const std::optional<Answer> answer
        = ReadWithGate([&](QObject* context, auto done) { settings.ReadPasswordAsync(context, done); });
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->password, QStringLiteral("s3cret"));
    EXPECT_TRUE(answer->message.isEmpty());
    EXPECT_EQ(answer->thread, QThread::currentThread());
}

// Both outcomes use the same callback: a password, or an empty password with a line that explains
// why.
TEST_F(SecretReadsAsyncTest, ProxyPasswordArrivesAndAMissingKeyringGivesItsLine)
{
    CClientOptions options(root, secrets);
    NameProxy(options);
    std::optional<Answer> answer
        = ReadWithGate([&](QObject* context, auto done) { options.ReadProxyPasswordAsync(context, done); });
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->password, QStringLiteral("pr0xy"));
    EXPECT_EQ(answer->thread, QThread::currentThread());

    secrets.available = false;
    // The first read already opened the gate, so this one does not need it opened again.
    answer = ReadWithGate(
        [&](QObject* context, auto done) { options.ReadProxyPasswordAsync(context, done); }, false);
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(answer->password.isEmpty());
    EXPECT_EQ(answer->message, CKeyringSecretStore::NoKeyringMessage());
}

// The gate stays shut throughout, so an answer can only come from a path that does not wait for
// the keyring. The call count of 0 confirms it. Even these answers arrive through the event loop,
// not inside the call.
TEST_F(SecretReadsAsyncTest, KnownOrNotRememberedPasswordAnswersWithoutAskingTheKeyring)
{
    CClientRegistrySettings settings(root, secrets);
    settings.m_rememberPassword = 0;
    std::optional<Answer> answer = ReadWithGate(
        [&](QObject* context, auto done) { settings.ReadPasswordAsync(context, done); }, false);
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(answer->password.isEmpty());

    settings.m_rememberPassword = 1;
    // A password set in memory is returned as it is, even though remembering is switched on.
    settings.SetPassword(QStringLiteral("typed"));
    answer = ReadWithGate(
        [&](QObject* context, auto done) { settings.ReadPasswordAsync(context, done); }, false);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->password, QStringLiteral("typed"));
    EXPECT_EQ(secrets.calls, 0);
}

TEST_F(SecretReadsAsyncTest, AnswerForAWindowThatHasClosedIsDropped)
{
    CClientOptions options(root, secrets);
    NameProxy(options);
    bool called = false;
    {
        // The window is destroyed while the read still waits at the gate, so the answer comes when
        // its context no longer exists.
        QObject window;
        options.ReadProxyPasswordAsync(&window, [&](const QString&, const QString&) { called = true; });
    }
    secrets.Open();
    QThreadPool::globalInstance()->waitForDone();
    // Pumping after the worker is done gives a wrongly queued answer the chance to run; without it
    // the check would pass for the wrong reason.
    PumpFor(200ms);
    EXPECT_FALSE(called);
}

} // namespace
