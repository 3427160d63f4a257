#pragma once

#include "platform/secret_store.h"

#include <QMap>

#include <condition_variable>
#include <mutex>

// An in-memory keyring; with `available` false it answers like a desktop without one. HoldReads makes
// reads wait until ReleaseReads, as a keyring waiting for the user to unlock it (only for reads made
// off the test's thread, through ReadSecretAsync).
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
        {
            std::unique_lock lock(m_holdMutex);
            m_released.wait(lock, [this] { return !m_held; });
        }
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

    void HoldReads()
    {
        std::lock_guard lock(m_holdMutex);
        m_held = true;
    }
    void ReleaseReads()
    {
        {
            std::lock_guard lock(m_holdMutex);
            m_held = false;
        }
        m_released.notify_all();
    }

private:
    std::mutex m_holdMutex;
    std::condition_variable m_released;
    bool m_held = false;

    static SecretResult Missing()
    {
        return {SecretStatus::NoKeyring, {}, CKeyringSecretStore::NoKeyringMessage()};
    }
};
