/*
 * Speaks the test server's wire protocol over a loopback socket, with optional TLS, Blowfish and
 * deflate on top. A Body gathers request fields, Send frames them, Receive undoes the layers of
 * one reply, and a Reader then takes the fields out in wire order. Handshake runs on the bare
 * socket and tells the transport mode; once StartTls has set ssl_, SendRaw and ReceiveRaw go
 * through TLS on that same socket. Send compresses before it enciphers, so Receive deciphers
 * before it inflates. A handshake that the server declines returns a partly filled Hello, while
 * transport failures throw.
 */
#include "probe_client.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <openssl/blowfish.h>
#pragma GCC diagnostic pop
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <stdexcept>

namespace probe {

namespace {

void PutBE(Bytes& b, uint32_t v)
{
    b.push_back(uint8_t(v >> 24));
    b.push_back(uint8_t(v >> 16));
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

// Writes the lowest width bytes and drops the rest: 0x1234 with width 2 gives 34 12.
void PutLE(Bytes& b, uint32_t v, int width = 4)
{
    for (int i = 0; i < width; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

uint32_t BE(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

uint32_t LE(const uint8_t* p)
{
    return p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

} // namespace

Body& Body::i16(int16_t v)
{
    bytes.push_back(uint8_t(uint16_t(v) >> 8));
    bytes.push_back(uint8_t(v));
    return *this;
}

Body& Body::i32(int32_t v)
{
    PutBE(bytes, uint32_t(v));
    return *this;
}

// The low 32-bit word goes first, yet each word is big-endian: 0x0000000100000002 becomes 00 00 00
// 02 00 00 00 01. Reader::i64 mirrors this order.
Body& Body::i64(uint64_t v)
{
    PutBE(bytes, uint32_t(v));
    PutBE(bytes, uint32_t(v >> 32));
    return *this;
}

// The prefix is big-endian and counts bytes, not characters, while the UTF-16 units are
// little-endian: u"Hi" becomes 00 00 00 04 48 00 69 00.
Body& Body::str(const std::u16string& s)
{
    PutBE(bytes, uint32_t(s.size() * 2));
    for (char16_t c : s)
        PutLE(bytes, c, 2);
    return *this;
}

Body& Body::raw(const Bytes& b)
{
    bytes.insert(bytes.end(), b.begin(), b.end());
    return *this;
}

Bytes Reader::raw(size_t n)
{
    // Comparing with what is left, rather than testing at + n, keeps a huge length from wrapping
    // around. It relies on at never passing the end of bytes.
    if (n > bytes.size() - at)
        throw std::out_of_range("reply field past the end");
    Bytes out(bytes.begin() + long(at), bytes.begin() + long(at + n));
    at += n;
    return out;
}

uint8_t Reader::u8()
{
    return raw(1)[0];
}

int16_t Reader::i16()
{
    const Bytes b = raw(2);
    return int16_t((b[0] << 8) | b[1]);
}

int32_t Reader::i32()
{
    return int32_t(BE(raw(4).data()));
}

uint64_t Reader::i64()
{
    const Bytes b = raw(8);
    return BE(b.data()) | (uint64_t(BE(b.data() + 4)) << 32);
}

std::u16string Reader::str()
{
    // A negative length turns into a very large unsigned one, which raw then refuses.
    const auto n = uint32_t(i32());
    const Bytes b = raw(n);
    std::u16string s;
    // An odd last byte is consumed with the field but yields no character.
    for (size_t i = 0; i + 1 < b.size(); i += 2)
        s.push_back(char16_t(b[i] | (b[i + 1] << 8)));
    return s;
}

// OpenSSL's ECB routine reads each half big-endian; swapping each half's bytes before and after
// gives the little-endian halves of this protocol.
Bytes BlowfishLE(const std::string& key, Bytes data, bool encrypt)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    BF_KEY schedule;
    BF_set_key(&schedule, int(key.size()), reinterpret_cast<const unsigned char*>(key.data()));
    // Enciphering fills the last block with zeros: 13 bytes become 16, and 16 stay 16. The data
    // does not record the padding, so the receiver needs the original length to cut it off.
    if (encrypt)
        data.resize((data.size() + 7) / 8 * 8, 0);
    for (size_t at = 0; at + 8 <= data.size(); at += 8) {
        uint8_t block[8];
        // Positions 0 to 7 of the block take bytes 3, 2, 1, 0, 7, 6, 5, 4 of the data; the loop
        // after the cipher applies the same mapping to put them back.
        for (int i = 0; i < 8; ++i)
            block[i] = data[at + (i / 4) * 4 + 3 - i % 4];
        BF_ecb_encrypt(block, block, &schedule, encrypt ? BF_ENCRYPT : BF_DECRYPT);
        for (int i = 0; i < 8; ++i)
            data[at + (i / 4) * 4 + 3 - i % 4] = block[i];
    }
#pragma GCC diagnostic pop
    return data;
}

Bytes ZipForProbe(const Bytes& plain)
{
    // Room for input that does not shrink, so that the single deflate call below can finish the
    // stream.
    Bytes packed(compressBound(uLong(plain.size())) + 16);
    z_stream z {};
    // Negative window bits give raw deflate without the zlib header and trailer, the form a zip
    // entry holds.
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    z.next_in = const_cast<Bytef*>(plain.data());
    z.avail_in = uInt(plain.size());
    z.next_out = packed.data();
    z.avail_out = uInt(packed.size());
    deflate(&z, Z_FINISH);
    packed.resize(z.total_out);
    deflateEnd(&z);
    const uint32_t crc = uint32_t(crc32(0, plain.data(), uInt(plain.size())));
    const std::string name = "p";

    // Writes the local or the central header, which share their middle part. Only the central one
    // carries the checksum and sizes, so a reader that trusts the local header finds zeros there.
    auto head = [&](Bytes& out, bool central) {
        PutLE(out, central ? 0x02014B50 : 0x04034B50);
        if (central)
            PutLE(out, 20, 2);
        PutLE(out, 20, 2);
        PutLE(out, 0, 2);
        PutLE(out, 8, 2);
        PutLE(out, 0, 4); // time and date
        PutLE(out, central ? crc : 0);
        PutLE(out, central ? uint32_t(packed.size()) : 0);
        PutLE(out, central ? uint32_t(plain.size()) : 0);
        PutLE(out, uint32_t(name.size()), 2);
        // The extra field announced here is written after the name as 2 + 2 + 28 bytes; the two
        // places must agree or the data offset shifts.
        PutLE(out, 32, 2);
        if (central) {
            PutLE(out, 0, 2);
            PutLE(out, 0, 2);
            PutLE(out, 1, 2);
            PutLE(out, 0x20);
            // The entry's local header starts at offset 0, the beginning of the archive.
            PutLE(out, 0);
        }
        out.insert(out.end(), name.begin(), name.end());
        PutLE(out, 1, 2);
        PutLE(out, 0, 2);
        out.resize(out.size() + 28, 0);
    };
    Bytes zip;
    head(zip, false);
    zip.insert(zip.end(), packed.begin(), packed.end());
    const auto centralAt = uint32_t(zip.size());
    head(zip, true);
    const auto centralLength = uint32_t(zip.size()) - centralAt;
    PutLE(zip, 0x06054B50);
    PutLE(zip, 0, 2);
    PutLE(zip, 0, 2);
    PutLE(zip, 1, 2);
    PutLE(zip, 1, 2);
    PutLE(zip, centralLength);
    PutLE(zip, centralAt);
    PutLE(zip, 0, 2);
    return zip;
}

// Reads the first entry through its local header alone and never consults the central directory.
Bytes UnzipForProbe(const Bytes& zip)
{
    if (zip.size() < 30 || LE(zip.data()) != 0x04034B50)
        throw std::runtime_error("not a zip archive");
    // The data follows the 30 fixed bytes, the name and the extra field; for an archive from
    // ZipForProbe that is 30 + 1 + 32 = 63.
    const size_t dataAt = 30 + (zip[26] | (zip[27] << 8)) + (zip[28] | (zip[29] << 8));
    if ((zip[8] | (zip[9] << 8)) == 0) { // stored: the bytes themselves
        // A stored entry has no end mark, so its size must be present in the local header; a
        // deflated one ends itself and needs no size.
        const size_t size = LE(zip.data() + 18);
        if (dataAt + size > zip.size())
            throw std::runtime_error("stored data runs past the archive");
        return Bytes(zip.begin() + ptrdiff_t(dataAt), zip.begin() + ptrdiff_t(dataAt + size));
    }
    Bytes out(1 << 16);
    z_stream z {};
    inflateInit2(&z, -15);
    z.next_in = const_cast<Bytef*>(zip.data() + dataAt);
    // The input also covers the central directory and any cipher padding; inflate stops by itself
    // at the end of the stream.
    z.avail_in = uInt(zip.size() - dataAt);
    int rc = Z_OK;
    while (rc == Z_OK) {
        if (z.total_out == out.size())
            out.resize(out.size() * 2);
        // Growing the vector may move it, so the output pointer is worked out afresh on each pass
        // from the count written so far.
        z.next_out = out.data() + z.total_out;
        z.avail_out = uInt(out.size() - z.total_out);
        rc = inflate(&z, Z_NO_FLUSH);
    }
    out.resize(z.total_out);
    inflateEnd(&z);
    // Truncated input ends the loop with an error code instead of Z_STREAM_END and is reported
    // here.
    if (rc != Z_STREAM_END)
        throw std::runtime_error("bad deflate data");
    return out;
}

Probe::Probe(uint16_t port)
{
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        throw std::runtime_error("probe cannot connect");
}

Probe::~Probe()
{
    // SSL_set_fd leaves the socket with its caller, so SSL_free does not close it and the close
    // below is still needed.
    if (ssl_ != nullptr)
        SSL_free(ssl_);
    if (ctx_ != nullptr)
        SSL_CTX_free(ctx_);
    ::close(fd_);
}

void Probe::SendRaw(const Bytes& b)
{
    size_t sent = 0;
    // One call may take only part of the data. MSG_NOSIGNAL turns a closed peer into an error
    // return instead of a SIGPIPE that would end the test process.
    while (sent < b.size()) {
        const long n = ssl_ ? SSL_write(ssl_, b.data() + sent, int(b.size() - sent))
                            : ::send(fd_, b.data() + sent, b.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            throw std::runtime_error("probe send failed");
        sent += size_t(n);
    }
}

Bytes Probe::ReceiveRaw(size_t n)
{
    Bytes out(n);
    size_t have = 0;
    while (have < n) {
        pollfd p {fd_, POLLIN, 0};
        // Bytes already decrypted wait inside OpenSSL where poll cannot see them, so polling is
        // skipped while some are pending. The five seconds apply to each wait, not to the whole
        // read.
        if ((ssl_ == nullptr || SSL_pending(ssl_) == 0) && ::poll(&p, 1, 5000) <= 0)
            throw std::runtime_error("probe timed out");
        const long got = ssl_ ? SSL_read(ssl_, out.data() + have, int(n - have))
                              : ::recv(fd_, out.data() + have, n - have, 0);
        if (got <= 0)
            throw std::runtime_error("peer closed");
        have += size_t(got);
    }
    return out;
}

Hello Probe::Handshake(int kind, uint32_t value, const std::u16string& version, bool askCa)
{
    Hello h;
    Body out;
    out.i32(int32_t(value));
    SendRaw(out.bytes);
    h.echoed = BE(ReceiveRaw(4).data());
    // Both early returns leave the later fields at zero, so a test can tell from the Hello how far
    // the server went.
    if (h.echoed != value)
        return h;
    SendRaw(Body().str(version).bytes);
    h.compatible = LE(ReceiveRaw(4).data());
    if (h.compatible == 0)
        return h;
    // These two numbers go out little-endian, unlike the value sent first and the string lengths.
    Bytes b;
    PutLE(b, uint32_t(kind));
    PutLE(b, 7); // connect value
    SendRaw(Body().raw(b).str(u"").bytes);
    // Handshake strings come without a frame around them, so the length is read from the socket
    // first and then just that many bytes.
    auto str = [&] {
        const uint32_t n = BE(ReceiveRaw(4).data());
        Reader r {ReceiveRaw(n)};
        std::u16string s;
        for (size_t i = 0; i + 1 < n; i += 2)
            s.push_back(char16_t(r.bytes[i] | (r.bytes[i + 1] << 8)));
        return s;
    };
    // Only kind 1 is sent a status block; a status other than 0 ends the handshake there.
    if (kind == 1) {
        h.status = BE(ReceiveRaw(4).data());
        h.statusMessage = str();
        h.statusValue = BE(ReceiveRaw(4).data());
        if (h.status != 0)
            return h;
    }
    // Read and dropped to keep the following fields aligned.
    ReceiveRaw(4);
    h.mode = BE(ReceiveRaw(4).data());
    ReceiveRaw(4);
    h.identity1 = str();
    h.identity2 = str();
    h.keyRequired = LE(ReceiveRaw(4).data());
    if (h.mode == 2) {
        Bytes ask;
        PutLE(ask, askCa ? 1 : 0);
        SendRaw(ask);
        if (askCa)
            for (char16_t c : str())
                h.caPem.push_back(char(c));
    }
    return h;
}

void Probe::StartTls(const std::string& caPem)
{
    ctx_ = SSL_CTX_new(TLS_client_method());
    BIO* bio = BIO_new_mem_buf(caPem.data(), int(caPem.size()));
    X509* ca = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (ca == nullptr)
        throw std::runtime_error("authority text is not a PEM certificate");
    // The store keeps its own reference, so ca is freed right after. No default authorities are
    // loaded, which leaves this one as the only trust anchor.
    X509_STORE_add_cert(SSL_CTX_get_cert_store(ctx_), ca);
    X509_free(ca);
    SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
    ssl_ = SSL_new(ctx_);
    // The server's certificate must also name this IP address, or SSL_connect fails.
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), "127.0.0.1");
    SSL_set_fd(ssl_, fd_);
    if (SSL_connect(ssl_) != 1)
        throw std::runtime_error("TLS handshake or verification failed");
}

void Probe::Send(const Body& body, bool compress)
{
    Bytes payload = compress ? ZipForProbe(body.bytes) : body.bytes;
    if (key_)
        payload = BlowfishLE(*key_, payload, true);
    Bytes frame;
    // The first length counts the bytes on the wire and the second the plain body: an uncompressed
    // 13-byte body sent with a key gives 16 and 13. The header itself is not enciphered with the
    // key.
    PutBE(frame, uint32_t(payload.size()));
    PutBE(frame, uint32_t(body.bytes.size()));
    PutBE(frame, compress ? 1 : 0);
    frame.insert(frame.end(), payload.begin(), payload.end());
    SendRaw(frame);
}

Frame Probe::Receive()
{
    const Bytes h = ReceiveRaw(12);
    Frame f {BE(h.data()), BE(h.data() + 4), BE(h.data() + 8), {}};
    // Checked before the buffer is allocated, so a garbled length cannot ask for gigabytes.
    if (f.bodyLength > (64u << 20))
        throw std::runtime_error("reply length out of range");
    f.body = ReceiveRaw(f.bodyLength);
    if (key_)
        f.body = BlowfishLE(*key_, f.body, false);
    if (f.compressed != 0)
        f.body = UnzipForProbe(f.body);
    if (f.body.size() < f.originalLength)
        throw std::runtime_error("reply shorter than its original length");
    // Cuts off the cipher's zero padding, for example from 16 bytes back to 13.
    f.body.resize(f.originalLength);
    return f;
}

Bytes Probe::ReadUntilClosed(int timeoutMs)
{
    Bytes out;
    for (;;) {
        pollfd p {fd_, POLLIN, 0};
        // The timeout starts again after each arrival, so a peer that keeps sending can hold this
        // loop longer than timeoutMs.
        if ((ssl_ == nullptr || SSL_pending(ssl_) == 0) && ::poll(&p, 1, timeoutMs) <= 0)
            throw std::runtime_error("peer did not close");
        uint8_t buf[4096];
        const long got = ssl_ ? SSL_read(ssl_, buf, sizeof buf) : ::recv(fd_, buf, sizeof buf, 0);
        // An orderly close and a read error both count as closed.
        if (got <= 0)
            return out;
        out.insert(out.end(), buf, buf + got);
    }
}

bool Probe::ClosedByPeer(int timeoutMs)
{
    try {
        ReadUntilClosed(timeoutMs);
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

} // namespace probe
