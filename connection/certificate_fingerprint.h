#pragma once

#include <QByteArray>
#include <QString>

// The SHA-256 fingerprint of the first certificate in pem, as upper-case hex pairs joined by ':'
// ("AB:12:..."), the form certificate viewers show. Empty when pem holds no readable certificate.
QString CertificateFingerprint(const QByteArray& pem);
