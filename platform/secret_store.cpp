#include "platform/secret_store.h"

#include "platform/app_folders.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <qt6keychain/keychain.h>

#include <chrono>
#include <future>
#include <memory>

namespace {

SecretResult NoKeyring()
{
    return {SecretStatus::NoKeyring, QString(), CKeyringSecretStore::NoKeyringMessage()};
}

SecretResult ResultOf(const QKeychain::Job& job)
{
    switch (job.error()) {
    case QKeychain::NoError:
        return {SecretStatus::Ok, QString(), QString()};
    case QKeychain::EntryNotFound:
        return {SecretStatus::NotFound, QString(), QString()};
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        return NoKeyring();
    default:
        return {SecretStatus::Failed, QString(),
            QStringLiteral("The desktop keyring refused the request: %1")
                .arg(job.errorString().simplified())};
    }
}

// QtKeychain's jobs need an event loop, and its process-wide job queue belongs to the thread that first
// used it: once that thread ends, later jobs never start. All jobs therefore run on one thread that
// lives as long as the process; callers wait for the answer.
class KeyringThread
{
public:
    static KeyringThread& Instance()
    {
        static KeyringThread thread;
        return thread;
    }

    KeyringThread()
    {
        m_thread.setObjectName(QStringLiteral("keyring"));
        m_context.moveToThread(&m_thread);
        m_thread.start();
    }
    ~KeyringThread()
    {
        m_thread.quit();
        m_thread.wait();
    }

    // Runs make(job) and the job on the keyring thread; waits at most timeoutMs for the answer.
    SecretResult Run(const std::function<QKeychain::Job*()>& make,
        const std::function<void(const QKeychain::Job&, SecretResult&)>& collect, int timeoutMs)
    {
        if (!QCoreApplication::instance())
            return NoKeyring();
        auto promise = std::make_shared<std::promise<SecretResult>>();
        std::future<SecretResult> answer = promise->get_future();
        QMetaObject::invokeMethod(
            &m_context,
            [make, collect, promise] {
                if (!QDBusConnection::sessionBus().isConnected()) {
                    promise->set_value(NoKeyring());
                    return;
                }
                QKeychain::Job* job = make();
                job->setAutoDelete(true); // the job deletes itself after it reports
                job->setInsecureFallback(false);
                QObject::connect(
                    job, &QKeychain::Job::finished, job, [collect, promise](QKeychain::Job* done) {
                        SecretResult result = ResultOf(*done);
                        collect(*done, result);
                        promise->set_value(std::move(result));
                    });
                job->start();
            },
            Qt::QueuedConnection);
        if (answer.wait_for(std::chrono::milliseconds(timeoutMs)) != std::future_status::ready)
            return NoKeyring();
        return answer.get();
    }

private:
    QThread m_thread;
    QObject m_context;
};

} // namespace

void CSecretStore::ReadSecretAsync(const QString& name, QObject* context, ReadCallback done)
{
    // The answer goes through a relay that lives on the asking thread until it has delivered, so the
    // pool thread never posts to an object that may be gone; context is looked at on its own thread.
    auto* relay = new QObject;
    const QPointer<QObject> receiver(context);
    QThreadPool::globalInstance()->start([this, name, relay, receiver, done = std::move(done)] {
        const SecretResult result = ReadSecret(name);
        QMetaObject::invokeMethod(
            relay,
            [relay, receiver, done, result] {
                relay->deleteLater();
                if (receiver)
                    done(result);
            },
            Qt::QueuedConnection);
    });
}

CSecretStore& CSecretStore::Keyring()
{
    static CKeyringSecretStore store(QString::fromLatin1(AppIdentity::MessageCaption));
    return store;
}

CKeyringSecretStore::CKeyringSecretStore(QString service, int timeoutMs)
    : m_service(std::move(service))
    , m_timeoutMs(timeoutMs)
{ }

QString CKeyringSecretStore::NoKeyringMessage()
{
    return QStringLiteral("No desktop keyring is available: the password is not remembered.");
}

SecretResult CKeyringSecretStore::StoreSecret(const QString& name, const QString& secret)
{
    const QString service = m_service;
    return KeyringThread::Instance().Run(
        [service, name, secret] {
            auto* job = new QKeychain::WritePasswordJob(service);
            job->setKey(name);
            job->setTextData(secret);
            return job;
        },
        [](const QKeychain::Job&, SecretResult&) {}, m_timeoutMs);
}

SecretResult CKeyringSecretStore::ReadSecret(const QString& name)
{
    const QString service = m_service;
    return KeyringThread::Instance().Run(
        [service, name] {
            auto* job = new QKeychain::ReadPasswordJob(service);
            job->setKey(name);
            return job;
        },
        [](const QKeychain::Job& job, SecretResult& result) {
            if (result.status == SecretStatus::Ok)
                result.secret = static_cast<const QKeychain::ReadPasswordJob&>(job).textData();
        },
        m_timeoutMs);
}

SecretResult CKeyringSecretStore::DeleteSecret(const QString& name)
{
    const QString service = m_service;
    return KeyringThread::Instance().Run(
        [service, name] {
            auto* job = new QKeychain::DeletePasswordJob(service);
            job->setKey(name);
            return job;
        },
        [](const QKeychain::Job&, SecretResult&) {}, m_timeoutMs);
}
