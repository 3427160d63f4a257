/*
 * Enciphers and deciphers byte arrays with Blowfish, each 8-byte block on its own with no
 * chaining, so equal blocks give equal output. The constructor expands the key once, and both
 * directions share that schedule without changing it. Encrypt fills up the last block with zeros;
 * Decrypt accepts whole blocks only and leaves those zeros in place, so the caller must know the
 * real length.
 */
#include "tests/server/blowfish_codec.h"

#include "tests/server/wire_codec.h"

// The low-level block functions are the only way to get this wire's block byte order.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <openssl/blowfish.h>

namespace testserver {

struct BlowfishCodec::Schedule
{
    BF_KEY key;
};

namespace {

enum class Direction { Encrypt, Decrypt };

QByteArray Transform(const BF_KEY& key, QByteArray data, Direction direction)
{
    auto* bytes = reinterpret_cast<uint8_t*>(data.data());
    for (qsizetype at = 0; at + 8 <= data.size(); at += 8) {
        BF_LONG halves[2];
        for (int h = 0; h < 2; ++h) {
            const uint8_t* b = bytes + at + 4 * h;
            // The lowest byte comes first: 01 02 03 04 is read as 0x04030201, and the loop after
            // the cipher writes it back in the same order.
            halves[h] = static_cast<BF_LONG>(b[0] | (b[1] << 8) | (b[2] << 16) | (uint32_t(b[3]) << 24));
        }
        if (direction == Direction::Encrypt)
            BF_encrypt(halves, &key);
        else
            BF_decrypt(halves, &key);
        for (int h = 0; h < 2; ++h)
            for (int i = 0; i < 4; ++i)
                bytes[at + 4 * h + i] = static_cast<uint8_t>((halves[h] >> (8 * i)) & 0xFF);
    }
    return data;
}

} // namespace

BlowfishCodec::BlowfishCodec(const QByteArray& key)
    : schedule_(std::make_unique<Schedule>())
{
    if (key.isEmpty() || key.size() > 56)
        throw WireError("Blowfish key must be 1 to 56 bytes");
    BF_set_key(&schedule_->key, static_cast<int>(key.size()),
        reinterpret_cast<const unsigned char*>(key.constData()));
}

BlowfishCodec::~BlowfishCodec() = default;

QByteArray BlowfishCodec::Encrypt(const QByteArray& plain) const
{
    QByteArray padded = plain;
    // The outer remainder keeps full blocks unpadded: 13 bytes gain 3 zeros, 16 gain none.
    padded.append(QByteArray((8 - plain.size() % 8) % 8, '\0'));
    return Transform(schedule_->key, padded, Direction::Encrypt);
}

QByteArray BlowfishCodec::Decrypt(const QByteArray& cipher) const
{
    // Transform would leave an incomplete last block unchanged, so such input is refused here.
    if (cipher.size() % 8 != 0)
        throw WireError("enciphered body is not a whole number of 8-byte blocks");
    return Transform(schedule_->key, cipher, Direction::Decrypt);
}

} // namespace testserver

#pragma GCC diagnostic pop
