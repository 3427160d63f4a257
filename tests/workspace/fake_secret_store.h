#pragma once

#include "platform/secret_store.h"

#include <QMap>

// An in-memory keyring; with `available` false it answers like a desktop without one.
class FakeSecretStore : public CSecretStore
{
public:
    bool available = true;
    QMap<QString, QString> secrets;
    int calls = 0;

    SecretResult StoreSecret(const QString& name, const QString& secret) override
    {
        ++calls;
        if (!available)
            return Missing();
        secrets[name] = secret;
        return {SecretStatus::Ok, {}, {}};
    }
    SecretResult ReadSecret(const QString& name) override
    {
        ++calls;
        if (!available)
            return Missing();
        if (!secrets.contains(name))
            return {SecretStatus::NotFound, {}, {}};
        return {SecretStatus::Ok, secrets.value(name), {}};
    }
    SecretResult DeleteSecret(const QString& name) override
    {
        ++calls;
        if (!available)
            return Missing();
        return {secrets.remove(name) ? SecretStatus::Ok : SecretStatus::NotFound, {}, {}};
    }

private:
    static SecretResult Missing()
    {
        return {SecretStatus::NoKeyring, {}, CKeyringSecretStore::NoKeyringMessage()};
    }
};
