#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>

// Base64 with the standard alphabet and '=' padding (RFC 4648), no line breaks. Built on the stack
// for one use; keeps its last result.
class CBase64Coder
{
public:
    // Encodes count bytes; the text is then in EncodedMessage().
    void Encode(const uint8_t* data, size_t count);
    void Encode(const QByteArray& data);
    // Encodes an 8-bit NUL-terminated text without its terminating NUL.
    void EncodeString(const char* text);

    // Decodes count characters, ignoring white space (codes 7 to 13 and 32). Alphabet characters
    // also decode with their top bit set; '=' may stand only in the last two places of the final
    // group and adds no byte. A final group of two or three characters decodes as if padded.
    // Returns false, with empty decoded bytes, for any other character or a final lone character.
    bool Decode(const char* text, size_t count);
    bool Decode(const QByteArray& text);
    bool DecodeString(const char* text);

    // The encoded text (also NUL-terminated through constData()).
    const QByteArray& EncodedMessage() const { return m_encoded; }
    // The decoded bytes.
    const QByteArray& DecodedMessage() const { return m_decoded; }
    size_t DecodedMessageSize() const { return size_t(m_decoded.size()); }

private:
    QByteArray m_encoded;
    QByteArray m_decoded;
};
