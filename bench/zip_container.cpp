// The zip container against raw zlib at the same level on the same bytes: packing against a plain raw
// deflate of the buffer, unpacking against a plain raw inflate. Prints time ratios (container / zlib).
// Also a compressed frame at the expansion cap (255 MiB of zeros, about 254 KiB packed) expanded as
// the read buffer does, against a raw inflate of the same stream.

#include "bench_support.h"

#include "connection/message_compression.h"
#include "connection/message_limits.h"
#include "foundation/zip_container.h"
#include "platform/zip_codec.h"

#include <QRandomGenerator>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr qsizetype kBodySize = 8 * 1024 * 1024;

// Text-like bytes with some noise: compresses about 3:1, like source files.
const QByteArray& Body()
{
    // Built once, on the first call; the pack and unpack benchmarks then share it. The fixed seed
    // 1 gives the same bytes on each run, so ratios from different runs compare the same work.
    static const QByteArray body = [] {
        QRandomGenerator generator(1);
        const char* words[] = {"int ", "return ", "value", "(", ");\n", "    ", "if ", "else ", "{\n", "}\n",
            "const ", "QString ", "m_count", " = ", "+ 1", "// note\n"};
        QByteArray out;
        out.reserve(kBodySize);
        while (out.size() < kBodySize) {
            out += words[generator.bounded(int(std::size(words)))];
            if (generator.bounded(8) == 0)
                out += char('a' + generator.bounded(26));
        }
        // The loop ends only after the size is reached, so the last word or noise letter can
        // overshoot it. The cut makes the length exactly kBodySize, which ZlibInflate passes as
        // its output size and the byte rates count on.
        out.truncate(kBodySize);
        return out;
    }();
    return body;
}

// Packs in a single deflate call into a buffer that is big enough from the start. The sizes are
// cast to zlib's 32-bit uInt, so data must stay below 4 GiB.
QByteArray RawDeflate(const QByteArray& data)
{
    z_stream stream {};
    // Negative window bits ask for a raw stream: a 32 KiB window (2 to the 15th) without the zlib
    // header and checksum. RawInflate must use the same -15 to read it.
    deflateInit2(&stream, ZipCodec::DeflateLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound is the worst case for this stream's settings, so one call with Z_FINISH has
    // room for the whole output. It has to come after deflateInit2, whose settings it reads.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.truncate(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// A raw stream does not carry its expanded length, so the caller has to know the size. Filling the
// buffer with zeros first is part of the time measured.
QByteArray RawInflate(const QByteArray& data, qsizetype size)
{
    z_stream stream {};
    inflateInit2(&stream, -15);
    QByteArray out(size, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    inflate(&stream, Z_FINISH);
    inflateEnd(&stream);
    return out;
}

// One archiver serves all the container benchmarks, so its construction is not repeated in each
// iteration. The cancel source always answers no, and setting it again on each call changes
// nothing.
CZipArchiver& Archiver()
{
    static CZipArchiver archiver;
    archiver.SetCancelSource([] { return false; });
    return archiver;
}

void ContainerZip(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(Archiver().ZipData(Body(), QStringLiteral("body.tmp")));
    state.SetBytesProcessed(state.iterations() * kBodySize);
}

void ZlibDeflate(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(RawDeflate(Body()));
    state.SetBytesProcessed(state.iterations() * kBodySize);
}

// The archive is packed before the loop, so only the unpacking is timed. The rate counts unpacked
// bytes, as in the packing benchmarks, which keeps the figures comparable.
void ContainerUnzip(benchmark::State& state)
{
    const QByteArray archive = Archiver().ZipData(Body(), QStringLiteral("body.tmp"));
    for (auto _ : state)
        benchmark::DoNotOptimize(Archiver().UnzipData(archive));
    state.SetBytesProcessed(state.iterations() * kBodySize);
}

void ZlibInflate(benchmark::State& state)
{
    const QByteArray raw = RawDeflate(Body());
    for (auto _ : state)
        benchmark::DoNotOptimize(RawInflate(raw, kBodySize));
    state.SetBytesProcessed(state.iterations() * kBodySize);
}

// 255 MiB is 267,386,880 bytes, which still fits the 32-bit counters that RawDeflate and
// RawInflate hand to zlib.
constexpr qsizetype kFrameExpandedSize = 255 * 1024 * 1024;

const QByteArray& Zeros()
{
    static const QByteArray zeros(kFrameExpandedSize, '\0');
    return zeros;
}

// Packs the zeros with the archiver, then times only DecompressMessageBody. The counter shows the
// packed size: an archive of 260,096 bytes reads as 254 KiB.
void FrameExpand(benchmark::State& state)
{
    const QByteArray archive = Archiver().ZipData(Zeros(), QStringLiteral("frame.tmp"));
    QString error;
    for (auto _ : state)
        benchmark::DoNotOptimize(DecompressMessageBody(archive, MaxExpandedBodyLength, error));
    state.counters["packed KiB"] = double(archive.size()) / 1024;
    state.SetBytesProcessed(state.iterations() * kFrameExpandedSize);
}

// The peer's input is deflated here from the same zeros at the same level, not taken out of the
// archive.
void ZlibInflateFrame(benchmark::State& state)
{
    const QByteArray raw = RawDeflate(Zeros());
    for (auto _ : state)
        benchmark::DoNotOptimize(RawInflate(raw, kFrameExpandedSize));
    state.SetBytesProcessed(state.iterations() * kFrameExpandedSize);
}

// The function names double as the keys that main looks up. An argument or a real-time setting
// would add a suffix to the reported name, and the lookup would no longer find it.
BENCHMARK(ContainerZip)->Unit(benchmark::kMillisecond);
BENCHMARK(FrameExpand)->Unit(benchmark::kMillisecond);
BENCHMARK(ZlibInflateFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(ZlibDeflate)->Unit(benchmark::kMillisecond);
BENCHMARK(ContainerUnzip)->Unit(benchmark::kMillisecond);
BENCHMARK(ZlibInflate)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // Adjusted real time is per iteration, in the benchmark's own unit. All are registered in
        // milliseconds, so the unit cancels out in Ratio. A later run under the same name replaces
        // the earlier one.
        for (const Run& run : runs)
            m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
        // Passing the runs on keeps the usual console table.
        ConsoleReporter::ReportRuns(runs);
    }
    // Below 1 the container is faster: 30 ms against 24 ms gives 1.25. Both benchmarks must have
    // run, since at() throws for a name that is not in the map, for example one left out by a
    // command-line filter.
    double Ratio(const std::string& mine, const std::string& peer) const
    {
        return m_times.at(mine) / m_times.at(peer);
    }

private:
    std::map<std::string, double> m_times;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    // The ratios can be taken only after this returns, when the reporter has seen all the runs.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("zip   container / raw deflate: %.3f\n", reporter.Ratio("ContainerZip", "ZlibDeflate"));
    std::printf("unzip container / raw inflate: %.3f\n", reporter.Ratio("ContainerUnzip", "ZlibInflate"));
    bench::Summary("zip container pack", "raw deflate", reporter.Ratio("ContainerZip", "ZlibDeflate"));
    bench::Summary("zip container unpack", "raw inflate", reporter.Ratio("ContainerUnzip", "ZlibInflate"));
    bench::Summary("frame expansion to 255 MiB", "raw inflate",
        reporter.Ratio("FrameExpand", "ZlibInflateFrame"), "<= 2.0");
    benchmark::Shutdown();
    return 0;
}
