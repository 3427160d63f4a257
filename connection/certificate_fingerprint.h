#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The SHA-256 fingerprint of the first certificate in pem, as upper-case hex pairs joined by ':'
// ("AB:12:..."), the form certificate viewers show. Empty when pem holds no readable certificate.
QString CertificateFingerprint(const QByteArray& pem);

// A fingerprint as messages show it: sixteen hex pairs a line, each line indented, so that a message
// box or a label shows it whole instead of cutting one long run of hex.
QString FingerprintLines(const QString& fingerprint);

// The first certificate of a PEM text, alone and re-encoded, with its fingerprint. Only this certificate
// is pinned and trusted: further certificates in the text could otherwise widen the trust unseen.
struct PinnedAuthority
{
    QByteArray pem;
    QString fingerprint;
};
std::optional<PinnedAuthority> FirstCertificateAuthority(const QByteArray& pem);
