// Enciphers one buffer with CBlowfish and with a plain OpenSSL BF_ecb_encrypt loop over the same bytes
// and prints the time ratio (ours / plain loop). Both run the same block function; the difference is
// our byte-order and padding work around it.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "bench_support.h"

#include "foundation/blowfish.h"

#include <openssl/blowfish.h>

#include <cstdio>
#include <vector>

namespace {

constexpr size_t BufferBytes = 64u << 20;
constexpr int Rounds = 5;

} // namespace

int main()
{
    const unsigned char key[16]
        = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
    std::vector<uint8_t> input(BufferBytes);
    for (size_t i = 0; i < input.size(); ++i) {
        input[i] = uint8_t(i * 131 + 7);
    }
    std::vector<uint8_t> output(BufferBytes);

    CBlowfish ours;
    ours.SetKey(key, sizeof(key));
    const double oursSeconds
        = bench::BestOf(Rounds, [&] { ours.Encrypt(input.data(), output.data(), input.size()); });

    BF_KEY plainKey;
    BF_set_key(&plainKey, sizeof(key), key);
    const double plainSeconds = bench::BestOf(Rounds, [&] {
        for (size_t offset = 0; offset < input.size(); offset += 8) {
            BF_ecb_encrypt(input.data() + offset, output.data() + offset, &plainKey, BF_ENCRYPT);
        }
    });

    const double mib = double(BufferBytes) / (1 << 20);
    std::printf("blowfish stream: %zu MiB, CBlowfish %.1f MiB/s, BF_ecb_encrypt loop %.1f MiB/s\n",
        BufferBytes >> 20, mib / oursSeconds, mib / plainSeconds);
    std::printf("ratio (CBlowfish time / plain loop time): %.3f\n", oursSeconds / plainSeconds);
    bench::Summary("Blowfish stream, 64 MiB", "BF_ecb_encrypt loop", oursSeconds / plainSeconds);
    return 0;
}
