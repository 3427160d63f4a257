#pragma once

// A TLS echo peer for the tests, with a certificate authority made for the run through the OpenSSL API.

#include "loopback.h"

#include <QByteArray>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

#include <csignal>

namespace loopback {

struct KeyDeleter
{
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertDeleter
{
    void operator()(X509* cert) const { X509_free(cert); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using CertPtr = std::unique_ptr<X509, CertDeleter>;

inline KeyPtr NewKey()
{
    return KeyPtr(EVP_EC_gen("P-256"));
}

// A certificate for key with subject commonName, signed by issuerKey (issuer = issuerCert, or itself).
inline CertPtr NewCertificate(EVP_PKEY* key, const char* commonName, EVP_PKEY* issuerKey, X509* issuerCert,
    bool isAuthority, long serial, const char* serverNames = "DNS:localhost,IP:127.0.0.1")
{
    CertPtr cert(X509_new());
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(
        name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509_set_issuer_name(cert.get(), issuerCert ? X509_get_subject_name(issuerCert) : name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuerCert ? issuerCert : cert.get(), cert.get(), nullptr, nullptr, 0);
    auto add = [&](int nid, const char* value) {
        if (X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value)) {
            X509_add_ext(cert.get(), ext, -1);
            X509_EXTENSION_free(ext);
        }
    };
    if (isAuthority) {
        add(NID_basic_constraints, "critical,CA:TRUE");
        add(NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        add(NID_basic_constraints, "CA:FALSE");
        add(NID_subject_alt_name, serverNames);
    }
    X509_sign(cert.get(), issuerKey, EVP_sha256());
    return cert;
}

inline QByteArray ToPem(X509* cert)
{
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    QByteArray pem(data, length);
    BIO_free(bio);
    return pem;
}

// An authority, a server certificate it signed (for serverNames, subject alternative names), and an
// unrelated second authority.
struct TestAuthorities
{
    explicit TestAuthorities(const char* serverNames = "DNS:localhost,IP:127.0.0.1")
        : server(NewCertificate(serverKey.get(), "localhost", caKey.get(), ca.get(), false, 2, serverNames))
    { }

    KeyPtr caKey = NewKey();
    CertPtr ca = NewCertificate(caKey.get(), "Keystead Test CA", caKey.get(), nullptr, true, 1);
    KeyPtr serverKey = NewKey();
    CertPtr server;
    KeyPtr otherKey = NewKey();
    CertPtr other = NewCertificate(otherKey.get(), "Other CA", otherKey.get(), nullptr, true, 3);

    QByteArray CaPem() const { return ToPem(ca.get()); }
    QByteArray OtherCaPem() const { return ToPem(other.get()); }
};

// Accepts one TCP connection, runs the TLS server handshake and echoes until the client leaves or
// stop is set. With echo off it reads and drops what comes (and never answers).
class TlsEchoServer
{
public:
    TlsEchoServer(const TestAuthorities& authorities, bool echo = true)
        : m_echo(echo)
    {
        // This end writes through a plain descriptor: a client that drops the connection (one that
        // refuses the certificate) must not end the test program with SIGPIPE.
        ::signal(SIGPIPE, SIG_IGN);
        m_ctx = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(m_ctx, authorities.server.get());
        SSL_CTX_use_PrivateKey(m_ctx, authorities.serverKey.get());
        m_thread = std::thread([this] { Run(); });
    }
    ~TlsEchoServer()
    {
        m_stop = true;
        m_thread.join();
        SSL_CTX_free(m_ctx);
    }
    int Port() const { return m_listener.Port(); }
    bool HandshakeFailed() const { return m_handshakeFailed; }

private:
    void Run()
    {
        Fd client;
        while (!m_stop && client.Get() < 0)
            client = m_listener.Accept(100);
        if (client.Get() < 0)
            return;
        timeval tv {0, 100000};
        ::setsockopt(client.Get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        SSL* ssl = SSL_new(m_ctx);
        SSL_set_fd(ssl, client.Get());
        int rc = 0;
        while (!m_stop && (rc = SSL_accept(ssl)) <= 0) {
            const int err = SSL_get_error(ssl, rc);
            if (err != SSL_ERROR_WANT_READ && err != SSL_ERROR_WANT_WRITE) {
                m_handshakeFailed = true;
                break;
            }
        }
        char buffer[16384];
        while (rc == 1 && !m_stop) {
            const int n = SSL_read(ssl, buffer, sizeof buffer);
            if (n <= 0) {
                const int err = SSL_get_error(ssl, n);
                if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE
                    || (err == SSL_ERROR_SYSCALL && (errno == EAGAIN || errno == EWOULDBLOCK)))
                    continue;
                break;
            }
            if (m_echo && SSL_write(ssl, buffer, n) <= 0)
                break;
        }
        SSL_free(ssl);
    }

    Listener m_listener;
    SSL_CTX* m_ctx = nullptr;
    bool m_echo;
    std::atomic<bool> m_stop {false};
    std::atomic<bool> m_handshakeFailed {false};
    std::thread m_thread;
};

} // namespace loopback
