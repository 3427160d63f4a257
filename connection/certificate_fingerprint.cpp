/*
 * Reads the first certificate of a PEM text through OpenSSL memory BIOs and derives from it a
 * SHA-256 fingerprint or a PEM holding that certificate alone. CertificateFingerprint and
 * FirstCertificateAuthority share the same two helpers, so a fingerprint shown and one stored with
 * a pinned authority are formed alike. Failure comes back as an empty string or nullopt.
 */
#include "connection/certificate_fingerprint.h"

#include <QStringList>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>

namespace {

using X509Ptr = std::unique_ptr<X509, decltype(&X509_free)>;

X509Ptr ReadFirstCertificate(const QByteArray& pem)
{
    if (pem.isEmpty())
        return X509Ptr(nullptr, X509_free);
    // The BIO reads pem's bytes in place, so pem must outlive it; the certificate is parsed before
    // either goes away.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(pem.constData(), int(pem.size())), BIO_free);
    if (!bio)
        return X509Ptr(nullptr, X509_free);
    return X509Ptr(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), X509_free);
}

QString Fingerprint(X509* certificate)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (X509_digest(certificate, EVP_sha256(), digest, &length) != 1)
        return {};
    // The 32 digest bytes become 95 characters: 64 hex digits and 31 colons.
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex(':').toUpper());
}

} // namespace

QString CertificateFingerprint(const QByteArray& pem)
{
    const X509Ptr certificate = ReadFirstCertificate(pem);
    return certificate ? Fingerprint(certificate.get()) : QString();
}

QString FingerprintLines(const QString& fingerprint)
{
    // A SHA-256 fingerprint has 32 pairs and so fills two lines.
    constexpr qsizetype PairsPerLine = 16;
    const QStringList pairs = fingerprint.split(u':');
    QStringList lines;
    for (qsizetype first = 0; first < pairs.size(); first += PairsPerLine)
        lines << QStringLiteral("    ") + pairs.mid(first, PairsPerLine).join(u':');
    return lines.join(u'\n');
}

std::optional<PinnedAuthority> FirstCertificateAuthority(const QByteArray& pem)
{
    const X509Ptr certificate = ReadFirstCertificate(pem);
    if (!certificate)
        return std::nullopt;
    std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), BIO_free);
    if (!out || PEM_write_bio_X509(out.get(), certificate.get()) != 1)
        return std::nullopt;
    char* data = nullptr;
    const long size = BIO_get_mem_data(out.get(), &data);
    // data points into the BIO's own memory, so the bytes are copied before out is freed.
    PinnedAuthority authority {QByteArray(data, int(size)), Fingerprint(certificate.get())};
    if (authority.fingerprint.isEmpty())
        return std::nullopt;
    return authority;
}
