#pragma once

// Opening a session on the loopback test server as the benchmarks do: plain transport, user
// admin/admin, repository "Sample".

#include "operations/operation_client.h"
#include "platform/secret_store.h"

#include <QString>

#include <cstdint>

namespace bench {

// The benchmarks store no password: there is no keyring, and nothing is found in it.
class CNoSecrets : public CSecretStore
{
public:
    SecretResult StoreSecret(const QString&, const QString&) override
    {
        return {SecretStatus::NoKeyring, {}, {}};
    }
    SecretResult ReadSecret(const QString&) override { return {SecretStatus::NotFound, {}, {}}; }
    SecretResult DeleteSecret(const QString&) override { return {SecretStatus::NotFound, {}, {}}; }
};

// Connects, logs in and selects the repository; false with the server's message on the first step
// that fails. The session's temp folder is set either way.
inline bool OpenSampleSession(
    COperationClient& client, uint16_t port, const QString& tempFolder, QString& message)
{
    int mode = 0, v11 = 0, v13 = 0, keyRequired = 0, cancelled = 0, firstLogin = 0;
    int16_t days = 0;
    QString id1, id2;
    const int noCaFile = 0;
    CRepositoryInfoArray repositories;
    const bool opened
        = client.Connect(QStringLiteral("127.0.0.1"), port, mode, v11, v13, keyRequired, id1, id2, cancelled,
              message, 0, QString(), 0, QString(), 0, 0, QString(), QString(), &noCaFile)
            == 0
        && client.Login(QStringLiteral("admin"), QStringLiteral("admin"), StreamKey {}, firstLogin, days,
               repositories, cancelled, message)
            == 0
        && client.SelectRepository(QStringLiteral("Sample"), cancelled, message) == 0;
    client.SetTempFolder(tempFolder);
    return opened;
}

} // namespace bench
