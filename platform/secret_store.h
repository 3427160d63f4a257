#pragma once

#include <QString>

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

// Stores secrets (passwords) outside the settings files. The keyring implementation runs each call to
// the end before returning, so callers on worker threads and on the user-interface thread use it alike.
class CSecretStore
{
public:
    virtual ~CSecretStore() = default;
    virtual SecretResult StoreSecret(const QString& name, const QString& secret) = 0;
    virtual SecretResult ReadSecret(const QString& name) = 0;
    // Deleting a secret that is not stored gives NotFound.
    virtual SecretResult DeleteSecret(const QString& name) = 0;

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
