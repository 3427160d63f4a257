#pragma once

// A cipher's speed on one core as OpenSSL itself measures it: `openssl speed -evp` run as a process,
// the yardstick of the Blowfish benchmarks.

#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

namespace bench {

// The arguments of `openssl speed` for cipher (an EVP name such as "bf-ecb") over buffers of
// bufferBytes for seconds, with the machine-readable output. OpenSSL 3 keeps Blowfish in its legacy
// provider, so both providers are loaded.
inline QStringList OpensslSpeedArguments(const QString& cipher, int bufferBytes, int seconds)
{
    return {QStringLiteral("speed"), QStringLiteral("-mr"), QStringLiteral("-provider"),
        QStringLiteral("legacy"), QStringLiteral("-provider"), QStringLiteral("default"),
        QStringLiteral("-evp"), cipher, QStringLiteral("-bytes"), QString::number(bufferBytes),
        QStringLiteral("-seconds"), QString::number(seconds)};
}

// Bytes per second that `openssl speed` measured (its "+F:index:name:bytes-per-second" line); exits
// when openssl cannot run or gives no such figure.
inline double OpensslSpeed(const QString& cipher, int bufferBytes, int seconds)
{
    QProcess openssl;
    openssl.setStandardErrorFile(QProcess::nullDevice());
    openssl.start(QStringLiteral("openssl"), OpensslSpeedArguments(cipher, bufferBytes, seconds));
    if (!openssl.waitForFinished(-1) || openssl.exitStatus() != QProcess::NormalExit
        || openssl.exitCode() != 0) {
        std::fprintf(stderr, "openssl speed -evp %s failed to run\n", qPrintable(cipher));
        std::exit(2);
    }
    for (const QByteArray& line : openssl.readAllStandardOutput().split('\n')) {
        if (!line.startsWith("+F:"))
            continue;
        bool ok = false;
        const double bytesPerSecond = line.split(':').last().trimmed().toDouble(&ok);
        if (ok && bytesPerSecond > 0)
            return bytesPerSecond;
    }
    std::fprintf(stderr, "openssl speed -evp %s gave no figure\n", qPrintable(cipher));
    std::exit(2);
}

// How the yardstick was run, for the benchmarks' printed lines.
inline QString OpensslSpeedCommand(const QString& cipher, int bufferBytes, int seconds)
{
    return QStringLiteral("openssl ") + OpensslSpeedArguments(cipher, bufferBytes, seconds).join(u' ');
}

} // namespace bench
