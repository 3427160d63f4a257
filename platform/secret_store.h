#pragma once

#include <QString>

#include <functional>

class QObject;

// Outcome of one keyring call.
enum class SecretStatus {
    Ok,
    NotFound, // read or delete of a secret that is not stored
    NoKeyring, // no desktop keyring answered (no session bus, no Secret Service, timed out)
    Failed, // the keyring answered with an error (locked and not unlocked, access denied, ...)
};

struct SecretResult
{
    SecretStatus status = SecretStatus::Failed;
    QString secret; // the secret read; empty otherwise
    QString message; // one line for the user when status is NoKeyring or Failed
};

// Stores secrets (passwords) outside the settings files. Each call runs to the end before returning,
// which with a keyring that waits for the user to unlock it can take up to its time-out: the
// user-interface thread reads through ReadSecretAsync, worker threads call the blocking forms.
class CSecretStore
{
public:
    using ReadCallback = std::function<void(const SecretResult& result)>;

    virtual ~CSecretStore() = default;
    virtual SecretResult StoreSecret(const QString& name, const QString& secret) = 0;
    virtual SecretResult ReadSecret(const QString& name) = 0;
    // Deleting a secret that is not stored gives NotFound.
    virtual SecretResult DeleteSecret(const QString& name) = 0;

    // ReadSecret on a pool thread; done gets the result on the thread of context, through its event
    // loop, and is dropped when context is destroyed first. The store must outlive the read.
    void ReadSecretAsync(const QString& name, QObject* context, ReadCallback done);

    // The program's desktop keyring, service "Vortelian Brimvault Keystead".
    static CSecretStore& Keyring();
};

// The desktop keyring (Secret Service or KWallet) through QtKeychain. Never falls back to storing the
// secret in a plain file. Needs a QCoreApplication; without one, or without a session bus, or when the
// keyring does not answer within the time-out, every call reports NoKeyring.
class CKeyringSecretStore : public CSecretStore
{
public:
    explicit CKeyringSecretStore(QString service, int timeoutMs = 30000);

    SecretResult StoreSecret(const QString& name, const QString& secret) override;
    SecretResult ReadSecret(const QString& name) override;
    SecretResult DeleteSecret(const QString& name) override;

    // The line shown when no keyring answers.
    static QString NoKeyringMessage();

private:
    QString m_service;
    int m_timeoutMs;
};
