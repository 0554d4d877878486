// Opening and verifying a 256 MiB pack file against zlib's crc32 over the same bytes already in
// memory: the reader should cost little more than the checksum it has to compute anyway, and
// hold little more than the file's bytes.
//
// Prints both times, their ratio (goal: at most 1.3) and the peak resident size after the
// reader's runs (goal: at most the file's size + 16 MiB).

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "base/output.h"
#include "bench/support/goal.h"
#include "bench/support/ratio_reporter.h"
#include "pack/unpack_image.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t FILE_SIZE = std::size_t{256} << 20;
constexpr std::size_t PIECE = std::size_t{1} << 20;
constexpr uint32_t IMAGES = 4;

fs::path g_file;

void put_le(std::vector<uint8_t>& bytes, std::size_t at, uint64_t value, int width) {
    for (int i = 0; i < width; ++i) {
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// Writes the file piece by piece so that making it never holds it whole in memory: a header,
// then IMAGES images that fill it exactly, their bytes from a cheap generator.
void make_pack_file(const fs::path& path) {
    const uint64_t entry_size = (FILE_SIZE - 16) / IMAGES;
    std::vector<uint8_t> piece(PIECE);
    uint64_t state = 0x9E3779B97F4A7C15;
    uLong crc = crc32(0, Z_NULL, 0);
    std::ofstream file(path, std::ios::binary);
    for (std::size_t at = 0; at < FILE_SIZE; at += PIECE) {
        for (std::size_t i = 0; i < PIECE; i += 8) {
            state ^= state << 13, state ^= state >> 7, state ^= state << 17;
            put_le(piece, i, state, 8);
        }
        if (at == 0) {
            piece[0] = ' ', piece[1] = 'Q', piece[2] = 'Z', piece[3] = 'R';
            put_le(piece, 8, IMAGES, 4);
        }
        for (uint64_t entry = 16; entry < FILE_SIZE; entry += entry_size) {
            if (entry >= at && entry < at + PIECE) {
                put_le(piece, entry - at, entry_size - 24, 8);
            }
        }
        std::size_t skip = at == 0 ? 8 : 0;
        crc = crc32_z(crc, piece.data() + skip, PIECE - skip);
        file.write(reinterpret_cast<const char*>(piece.data()), PIECE);
    }
    std::vector<uint8_t> field(4);
    put_le(field, 0, crc, 4);
    file.seekp(4);
    file.write(reinterpret_cast<const char*>(field.data()), 4);
}

void BM_OpenAndVerify(benchmark::State& state) {
    for (auto _ : state) {
        qv20::UnpackImage pack(g_file.string(), 0);
        if (pack.img_count() != IMAGES) {
            state.SkipWithError("wrong image count");
        }
        benchmark::DoNotOptimize(pack);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FILE_SIZE));
}

void BM_Crc32InMemory(benchmark::State& state) {
    std::vector<uint8_t> bytes(FILE_SIZE);
    std::ifstream(g_file, std::ios::binary)
        .read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(FILE_SIZE));
    for (auto _ : state) {
        benchmark::DoNotOptimize(crc32_z(crc32_z(0, Z_NULL, 0), bytes.data() + 8, FILE_SIZE - 8));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FILE_SIZE));
}

long peak_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    qv20::out::set_stdout_sink([](std::string_view) {});
    std::string dir_template = (fs::temp_directory_path() / "qv20-bench-pack-XXXXXX").string();
    fs::path dir = mkdtemp(dir_template.data());
    g_file = dir / "bench.pak";
    make_pack_file(g_file);

    benchmark::Initialize(&argc, argv);
    qv20bench::RatioReporter reporter;
    // The reader runs first and alone, so that the peak below is the reader's own.
    benchmark::RegisterBenchmark("BM_OpenAndVerify", BM_OpenAndVerify)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(8);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    long reader_peak = peak_rss_kib();
    benchmark::ClearRegisteredBenchmarks();
    benchmark::RegisterBenchmark("BM_Crc32InMemory", BM_Crc32InMemory)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(8);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    fs::remove_all(dir);

    double ratio = reporter.seconds["BM_OpenAndVerify"] / reporter.seconds["BM_Crc32InMemory"];
    double peak_mib = reader_peak / 1024.0;
    double limit_mib = FILE_SIZE / double(1 << 20) + 16;
    std::printf("peak resident size after the reader: %.1f MiB (goal <= %.0f MiB)\n", peak_mib,
                limit_mib);
    qv20bench::print_ratio("pack", ratio, 1.3);  // open+verify against crc32 in memory
    return 0;
}
