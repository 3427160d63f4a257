/*
 * Creates a certificate authority and a server certificate signed by it, all in memory, and loads
 * the server's half into an OpenSSL context. The constructor runs the whole chain: authority key,
 * self-signed certificate, server key, server certificate, PEM text, context. Each object makes
 * new keys, so a client has to trust the PEM text of the very instance it connects to. A step that
 * fails its check throws, and the smart pointers release what was built so far.
 */
#include "tests/server/tls_authority.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace testserver {

namespace {

struct KeyFree
{
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree
{
    void operator()(X509* c) const { X509_free(c); }
};
struct BioFree
{
    void operator()(BIO* b) const { BIO_free(b); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertPtr = std::unique_ptr<X509, CertFree>;

void Check(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string("TLS setup failed: ") + what);
}

KeyPtr MakeKey()
{
    KeyPtr key(EVP_EC_gen("P-256"));
    Check(key != nullptr, "EVP_EC_gen");
    return key;
}

// The value is text in OpenSSL's configuration syntax, such as "critical,CA:TRUE". The context
// names both certificates because "hash" and "keyid" are worked out from them.
void AddExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    Check(ext != nullptr, "X509V3_EXT_conf_nid");
    // Adds a copy at the end of the list, so the extension made here must still be freed.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// A null issuer makes a self-signed authority, and issuerKey must then be the same pair as key.
// Otherwise the result is a server certificate signed by issuer.
CertPtr MakeCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, long serial)
{
    CertPtr cert(X509_new());
    Check(cert != nullptr, "X509_new");
    // The field counts from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Valid from one hour ago, so a slightly slow clock still accepts it, until 604800 seconds
    // (seven days) from now.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
    // Must precede the extensions, since the "hash" identifier is computed from this key.
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(
        name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Keystead test server"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(
        name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    if (issuer == nullptr) {
        AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    } else {
        AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        AddExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        AddExtension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
        // Copies the authority's subject key identifier, which therefore has to exist already.
        AddExtension(cert.get(), signer, NID_authority_key_identifier, "keyid");
    }
    // Signing comes last because the signature covers every field set above. Success returns the
    // signature's size, hence the test for more than zero.
    Check(X509_sign(cert.get(), issuerKey, EVP_sha256()) > 0, "X509_sign");
    return cert;
}

QByteArray ToPem(X509* cert)
{
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    Check(bio && PEM_write_bio_X509(bio.get(), cert) == 1, "PEM_write_bio_X509");
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    // Copies the bytes, as data points into the buffer that is freed with bio.
    return QByteArray(data, static_cast<qsizetype>(length));
}

} // namespace

void TlsAuthority::ContextFree::operator()(SSL_CTX* ctx) const
{
    SSL_CTX_free(ctx);
}

TlsAuthority::TlsAuthority()
{
    const KeyPtr caKey = MakeKey();
    const CertPtr ca = MakeCertificate(caKey.get(), "Keystead test authority", nullptr, caKey.get(), 1);
    const KeyPtr serverKey = MakeKey();
    const CertPtr server = MakeCertificate(serverKey.get(), "localhost", ca.get(), caKey.get(), 2);
    caPem_ = ToPem(ca.get());

    context_.reset(SSL_CTX_new(TLS_server_method()));
    Check(context_ != nullptr, "SSL_CTX_new");
    SSL_CTX_set_min_proto_version(context_.get(), TLS1_2_VERSION);
    // The context takes its own references to certificate and key, so the locals may go when the
    // constructor ends.
    Check(SSL_CTX_use_certificate(context_.get(), server.get()) == 1, "SSL_CTX_use_certificate");
    Check(SSL_CTX_use_PrivateKey(context_.get(), serverKey.get()) == 1, "SSL_CTX_use_PrivateKey");
    Check(SSL_CTX_check_private_key(context_.get()) == 1, "SSL_CTX_check_private_key");
}

TlsAuthority::~TlsAuthority() = default;

} // namespace testserver
