#pragma once

#include <QByteArray>

#include <memory>

namespace testserver {

// Blowfish in ECB mode as the Keystead wire uses it: each 8-byte block is two little-endian
// 32-bit halves (left first), and the last partial block is padded with zero bytes.
class BlowfishCodec
{
public:
    explicit BlowfishCodec(const QByteArray& key); // key of 1 to 56 bytes
    ~BlowfishCodec();
    BlowfishCodec(const BlowfishCodec&) = delete;
    BlowfishCodec& operator=(const BlowfishCodec&) = delete;

    QByteArray Encrypt(const QByteArray& plain) const; // returns the length rounded up to 8
    QByteArray Decrypt(const QByteArray& cipher) const; // throws WireError unless whole blocks

private:
    struct Schedule;
    std::unique_ptr<Schedule> schedule_;
};

} // namespace testserver
