// CBlowfish enciphering 64 MiB in calls of 64 KiB against `openssl speed -evp bf-ecb` over buffers of
// 64 KiB on one core, in the same run: both encipher 64 KiB buffers in ECB mode, one call each. The
// rounds alternate so that a change in the machine's load falls on both alike; prints both speeds
// in MB/s and the speed ratio (ours / OpenSSL).

#include "bench_support.h"
#include "openssl_speed.h"

#include "foundation/blowfish.h"

#include <cstdio>
#include <vector>

namespace {

constexpr size_t BufferBytes = 64u << 20;
constexpr int CallBytes = 64 << 10;
constexpr int OpensslSeconds = 1;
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
    std::vector<double> oursSpeed, opensslSpeed, ratios;
    for (int round = 0; round < Rounds; ++round) {
        const double seconds = bench::BestOf(1, [&] {
            for (size_t offset = 0; offset < input.size(); offset += CallBytes)
                ours.Encrypt(input.data() + offset, output.data() + offset, CallBytes);
        });
        oursSpeed.push_back(double(BufferBytes) / seconds);
        opensslSpeed.push_back(bench::OpensslSpeed(QStringLiteral("bf-ecb"), CallBytes, OpensslSeconds));
        ratios.push_back(oursSpeed.back() / opensslSpeed.back());
    }

    std::printf("blowfish stream, %d rounds:\n", Rounds);
    std::printf("  ours: CBlowfish::Encrypt over %zu MiB in calls of %d KiB, one core\n", BufferBytes >> 20,
        CallBytes >> 10);
    std::printf("  peer: %s (buffers of %d KiB for %d s, one core)\n",
        qPrintable(bench::OpensslSpeedCommand(QStringLiteral("bf-ecb"), CallBytes, OpensslSeconds)),
        CallBytes >> 10, OpensslSeconds);
    std::printf(
        "  CBlowfish median %.1f MB/s, openssl speed bf-ecb median %.1f MB/s; speed ratio ours/OpenSSL "
        "min %.3f median %.3f\n",
        bench::Median(oursSpeed) / 1e6, bench::Median(opensslSpeed) / 1e6,
        *std::min_element(ratios.begin(), ratios.end()), bench::Median(ratios));
    bench::Summary("Blowfish stream speed, 64 KiB calls", "openssl speed -evp bf-ecb",
        *std::min_element(ratios.begin(), ratios.end()), bench::Median(ratios), ratios.size());
    return 0;
}
