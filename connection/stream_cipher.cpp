/*
 * Separates storing a key from scheduling it: SetKey only copies the bytes, and Keyed reschedules
 * when they differ.
 */
#include "connection/stream_cipher.h"

#include <cstring>

void CStreamCipher::SetKey(const uint8_t* key16)
{
    std::memcpy(m_key.data(), key16, m_key.size());
}

CBlowfish& CStreamCipher::Keyed()
{
    if (!m_scheduled || m_scheduledKey != m_key) {
        m_blowfish.SetKey(m_key.data(), m_key.size());
        m_scheduledKey = m_key;
        m_scheduled = true;
    }
    return m_blowfish;
}
