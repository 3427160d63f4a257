#pragma once

#include <QByteArray>

#include <memory>

using SSL_CTX = struct ssl_ctx_st;

namespace testserver {

// A certificate authority made fresh at server start, and the server certificate it signs
// (subject alternative names 127.0.0.1 and localhost). The authority's PEM text is what the
// server sends in-band in transport mode 2.
class TlsAuthority
{
public:
    TlsAuthority();
    ~TlsAuthority();
    TlsAuthority(const TlsAuthority&) = delete;
    TlsAuthority& operator=(const TlsAuthority&) = delete;

    const QByteArray& CaPem() const { return caPem_; }
    SSL_CTX* ServerContext() const { return context_.get(); }

private:
    struct ContextFree
    {
        void operator()(SSL_CTX* ctx) const;
    };
    QByteArray caPem_;
    std::unique_ptr<SSL_CTX, ContextFree> context_;
};

} // namespace testserver
