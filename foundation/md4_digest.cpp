// MD4 is a legacy algorithm in OpenSSL 3: through EVP it needs the legacy provider loaded into a
// library context (process-wide state). The low-level functions need no provider and keep the whole
// state in our own object, so each digest is independent of every other; we use them and silence
// their deprecation here.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "foundation/md4_digest.h"

#include "foundation/local_file_digest.h"

#include <openssl/crypto.h>

CMD4Digest::CMD4Digest()
{
    Init();
}

CMD4Digest::~CMD4Digest()
{
    OPENSSL_cleanse(&m_context, sizeof(m_context));
}

void CMD4Digest::Init()
{
    MD4_Init(&m_context);
}

void CMD4Digest::Update(const void* data, size_t count)
{
    if (count != 0) {
        MD4_Update(&m_context, data, count);
    }
}

void CMD4Digest::Final(DigestBytes& out)
{
    MD4_Final(out.data(), &m_context);
    Init();
}

void CMD4Digest::DigestFile(const QString& path, DigestBytes& out)
{
    DigestLocalFile<CMD4Digest>(path, out);
}
