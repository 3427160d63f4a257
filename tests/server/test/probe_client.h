#pragma once

// A tiny client used only by the test server's own tests. It builds and reads every byte itself
// (its own field helpers, its own block byte order and zip handling), so that a misreading of the
// wire shared with the server cannot go unnoticed.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using SSL = struct ssl_st;
using SSL_CTX = struct ssl_ctx_st;

namespace probe {

using Bytes = std::vector<uint8_t>;

// Request body builder.
struct Body
{
    Bytes bytes;
    Body& i16(int16_t v);
    Body& i32(int32_t v);
    Body& i64(uint64_t v);
    Body& str(const std::u16string& s);
    Body& raw(const Bytes& b);
    static Body Request(int32_t command) { return Body().i32(command).raw({0, 0}); }
};

// Reply reader; running past the end throws std::out_of_range.
struct Reader
{
    Bytes bytes;
    size_t at = 0;
    uint8_t u8();
    int16_t i16();
    int32_t i32();
    uint64_t i64();
    std::u16string str();
    Bytes raw(size_t n);
    std::vector<int16_t> time()
    {
        std::vector<int16_t> t;
        for (int i = 0; i < 8; ++i)
            t.push_back(i16());
        return t;
    }
};

struct Frame
{
    uint32_t bodyLength = 0, originalLength = 0, compressed = 0;
    Bytes body; // plain
};

struct Hello
{
    uint32_t echoed = 0, compatible = 0, status = 0, statusValue = 0, mode = 0, keyRequired = 0;
    std::u16string statusMessage, identity1, identity2;
    std::string caPem;
};

Bytes BlowfishLE(const std::string& key, Bytes data, bool encrypt); // zero-pads when enciphering
Bytes ZipForProbe(const Bytes& plain); // sizes in the central header only
Bytes UnzipForProbe(const Bytes& archive); // a deflated or a stored entry

class Probe
{
public:
    explicit Probe(uint16_t port);
    ~Probe();

    // Handshake up to the transport mode; in mode 2 asks for the authority text when askCa.
    Hello Handshake(int kind, uint32_t value, const std::u16string& version = u"4", bool askCa = true);
    void StartTls(const std::string& caPem); // verifies the server against that authority
    void SetKey(std::optional<std::string> key) { key_ = std::move(key); }

    void SendRaw(const Bytes& b);
    Bytes ReceiveRaw(size_t n); // throws std::runtime_error when the peer closes first
    void Send(const Body& body, bool compress = false);
    Frame Receive();
    Reader Call(const Body& body)
    {
        Send(body);
        return Reader {Receive().body};
    }
    // Reads until the peer closes (or timeoutMs passes) and returns what arrived.
    Bytes ReadUntilClosed(int timeoutMs = 3000);
    bool ClosedByPeer(int timeoutMs = 3000);

private:
    int fd_ = -1;
    SSL_CTX* ctx_ = nullptr;
    SSL* ssl_ = nullptr;
    std::optional<std::string> key_;
};

} // namespace probe
