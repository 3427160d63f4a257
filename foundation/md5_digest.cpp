// The low-level MD5 functions keep the whole state in our own object, so each digest is independent
// of every other and costs no provider fetch; they are deprecated in OpenSSL 3 (as is MD4, which the
// legacy provider would otherwise be needed for), so we silence that here.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "foundation/md5_digest.h"

#include "foundation/local_file_digest.h"

#include <openssl/crypto.h>

CMD5Digest::CMD5Digest()
{
    Init();
}

CMD5Digest::~CMD5Digest()
{
    OPENSSL_cleanse(&m_context, sizeof(m_context));
}

void CMD5Digest::Init()
{
    MD5_Init(&m_context);
}

void CMD5Digest::Update(const void* data, size_t count)
{
    if (count != 0) {
        MD5_Update(&m_context, data, count);
    }
}

void CMD5Digest::Final(DigestBytes& out)
{
    MD5_Final(out.data(), &m_context);
    Init();
}

void CMD5Digest::DigestFile(const QString& path, DigestBytes& out)
{
    DigestLocalFile<CMD5Digest>(path, out);
}

void CMD5Digest::DigestFileOnce(const QString& path, DigestBytes& out)
{
    DigestLocalFile<CMD5Digest>(path, out, CLocalFile::modeReadThrough);
}
