/*
 * Checks that passwords go to the session's keyring and not into the settings file, and what
 * callers are told when no keyring answers. The KeyringSecretStore tests expect their calls to
 * succeed while the NoKeyring tests expect the same kind of calls to report NoKeyring, so the two
 * suites cannot pass in one session. The store is driven directly and also through the login
 * settings and client options, which save to a registry store in a temporary folder. The direct
 * tests share one service name, so an entry left by one is visible to the others.
 */
#include "platform/registry_store.h"
#include "platform/secret_store.h"
#include "workspace/client_options.h"
#include "workspace/client_registry_settings.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

// Runs inside a private D-Bus session with an unlocked keyring (run_in_keyring_session.sh).

namespace {

const QString Service = QStringLiteral("Keystead keyring test");

TEST(KeyringSecretStore, StoresReadsAndDeletesASecret)
{
    CKeyringSecretStore store(Service);
    const QString secret = QStringLiteral("pässwörd with spaces; and \"quotes\"");

    // Nothing may be stored under this name when the test starts, or the first read would find it.
    EXPECT_EQ(store.ReadSecret(QStringLiteral("entry")).status, SecretStatus::NotFound);
    const SecretResult stored = store.StoreSecret(QStringLiteral("entry"), secret);
    ASSERT_EQ(stored.status, SecretStatus::Ok) << stored.message.toStdString();

    const SecretResult read = store.ReadSecret(QStringLiteral("entry"));
    EXPECT_EQ(read.status, SecretStatus::Ok);
    EXPECT_EQ(read.secret, secret);
    EXPECT_TRUE(read.message.isEmpty());

    // Storing under a name already in use replaces the value, so a changed password needs no
    // delete first.
    ASSERT_EQ(store.StoreSecret(QStringLiteral("entry"), QStringLiteral("second")).status, SecretStatus::Ok);
    EXPECT_EQ(store.ReadSecret(QStringLiteral("entry")).secret, QStringLiteral("second"));
    EXPECT_EQ(store.ReadSecret(QStringLiteral("other")).status, SecretStatus::NotFound);

    EXPECT_EQ(store.DeleteSecret(QStringLiteral("entry")).status, SecretStatus::Ok);
    EXPECT_EQ(store.ReadSecret(QStringLiteral("entry")).status, SecretStatus::NotFound);
}

TEST(KeyringSecretStore, WorkerThreadsWithoutAnEventLoopGetTheirAnswers)
{
    CKeyringSecretStore store(Service);
    ASSERT_EQ(store.StoreSecret(QStringLiteral("shared"), QStringLiteral("s3cret")).status, SecretStatus::Ok);
    SecretResult fromWorker;
    // The worker runs just this function and no event loop, and the main thread is blocked in
    // wait() meanwhile, so the store must get its answers without help from either loop.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        fromWorker = store.ReadSecret(QStringLiteral("shared"));
        store.StoreSecret(QStringLiteral("from worker"), QStringLiteral("w"));
    }));
    worker->start();
    // fromWorker has no lock; the finished wait is what orders the worker's write before the reads
    // below.
    ASSERT_TRUE(worker->wait(60000));
    EXPECT_EQ(fromWorker.status, SecretStatus::Ok);
    EXPECT_EQ(fromWorker.secret, QStringLiteral("s3cret"));
    EXPECT_EQ(store.ReadSecret(QStringLiteral("from worker")).secret, QStringLiteral("w"));
    // A second store (as after a restart) sees the same keyring entries.
    CKeyringSecretStore again(Service);
    EXPECT_EQ(again.ReadSecret(QStringLiteral("shared")).secret, QStringLiteral("s3cret"));
}

// Reads the file behind the registry store as raw bytes, so a test can search it for text that
// must not be there; a file that cannot be opened gives an empty array.
QByteArray HiveText(const CRegistryStore& root)
{
    QFile file(root.FilePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(KeyringSecretStore, LoginAndProxyPasswordsAreRememberedInTheProgramsKeyring)
{
    QTemporaryDir dir;
    CRegistryStore root(dir.path(), RegistryHive::CurrentUser);
    QString status;
    {
        // These objects end with the block, so the pair built after it has to get its values from
        // the file and the keyring.
        CClientRegistrySettings settings(root, CSecretStore::Keyring());
        settings.LoadSettings(status);
        settings.m_rememberPassword = 1;
        settings.SetPasswordAccount(
            QStringLiteral("server"), QStringLiteral("7777"), QStringLiteral("admin"));
        settings.SetPassword(QStringLiteral("login-secret"));
        ASSERT_EQ(settings.SaveSettings(status), 1);
        EXPECT_TRUE(settings.GetKeyringMessage().isEmpty()) << settings.GetKeyringMessage().toStdString();

        CClientOptions options(root, CSecretStore::Keyring());
        options.Load(status);
        options.SetProxyType(ClientOption::ProxyHttp);
        options.SetProxyServer(QStringLiteral("proxy.example"));
        options.SetProxyPort(3128);
        options.SetProxyUser(QStringLiteral("alice"));
        options.SetProxyPassword(QStringLiteral("proxy-secret"));
        ASSERT_EQ(options.Save(status), 1);
    }
    // Both passwords, login-secret and proxy-secret, contain this word, so one search covers the
    // two.
    EXPECT_FALSE(HiveText(root).contains("secret"));

    CClientRegistrySettings settings(root, CSecretStore::Keyring());
    settings.LoadSettings(status);
    settings.SetPasswordAccount(QStringLiteral("server"), QStringLiteral("7777"), QStringLiteral("admin"));
    EXPECT_EQ(settings.GetPassword(), QStringLiteral("login-secret"));
    CClientOptions options(root, CSecretStore::Keyring());
    options.Load(status);
    EXPECT_EQ(options.GetProxyPassword(), QStringLiteral("proxy-secret"));

    // Saving with remembering turned off must also remove the entry stored earlier.
    settings.m_rememberPassword = 0;
    ASSERT_EQ(settings.SaveSettings(status), 1);
    EXPECT_EQ(CSecretStore::Keyring()
                  .ReadSecret(CClientRegistrySettings::PasswordSecretName("server", "7777", "admin"))
                  .status,
        SecretStatus::NotFound);
}

TEST(NoKeyring, ARememberedPasswordIsNotKeptAndTheUserIsTold)
{
    QTemporaryDir dir;
    CRegistryStore root(dir.path(), RegistryHive::CurrentUser);
    CClientRegistrySettings settings(root, CSecretStore::Keyring());
    QString status;
    settings.LoadSettings(status);
    settings.m_rememberPassword = 1;
    settings.SetPasswordAccount(QStringLiteral("server"), QStringLiteral("7777"), QStringLiteral("admin"));
    settings.SetPassword(QStringLiteral("login-secret"));
    // The save still counts as done; that the password was not kept is reported through the
    // keyring message instead.
    ASSERT_EQ(settings.SaveSettings(status), 1);
    EXPECT_EQ(settings.GetKeyringMessage(), CKeyringSecretStore::NoKeyringMessage());
    EXPECT_FALSE(HiveText(root).contains("secret"));
}

TEST(NoKeyring, EveryCallReportsThatNoKeyringAnswers)
{
    CKeyringSecretStore store(Service, 10000);
    // The braces evaluate store, read and delete in that order, and each must fail alike, with an
    // empty secret and a one-line message.
    for (const SecretResult& result : {store.StoreSecret(QStringLiteral("entry"), QStringLiteral("pw")),
             store.ReadSecret(QStringLiteral("entry")), store.DeleteSecret(QStringLiteral("entry"))}) {
        EXPECT_EQ(result.status, SecretStatus::NoKeyring);
        EXPECT_TRUE(result.secret.isEmpty());
        EXPECT_EQ(result.message, CKeyringSecretStore::NoKeyringMessage());
        EXPECT_FALSE(result.message.contains(QLatin1Char('\n')));
    }
}

} // namespace
