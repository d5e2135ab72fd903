// SHA-1 throughput over a large block in memory, and over a large disk file against
// sha1sum reading the same file in the same run. The file's digest is checked against
// the one sha1sum prints.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/sha1.h"
#include "tests/support/tempfolder.h"

namespace {

constexpr std::uint32_t kSize = 64u << 20;
constexpr std::size_t kFileSize = std::size_t{256} << 20;

std::vector<std::uint8_t> NoiseBytes(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t x = 0x9E3779B9u;
    for (auto& b : bytes) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    return bytes;
}

void BM_Sha1HashMemory(benchmark::State& state) {
    const std::vector<std::uint8_t> bytes = NoiseBytes(kSize);
    SHA1DIGEST digest{};
    for (auto _ : state) {
        HashMemory(bytes.data(), kSize, &digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kSize);
}
BENCHMARK(BM_Sha1HashMemory)->Unit(benchmark::kMillisecond);

// One 256 MiB file for both file benches, written once and removed at exit. Both read
// it warm from the page cache, so the figures compare hashing rather than the disk.
const std::filesystem::path& BigFile() {
    static testfiles::TempFolder folder;
    static const std::filesystem::path path = [] {
        const auto file = folder / "big.bin";
        const std::vector<std::uint8_t> bytes = NoiseBytes(kFileSize);
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return file;
    }();
    return path;
}

// What sha1sum prints first for the file: its digest in hex; empty when it fails.
std::string Sha1sumOf(const std::string& path) {
    const std::string command = "sha1sum '" + path + "'";
    char line[256] = {};
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe || !std::fgets(line, sizeof line, pipe.get()) || pclose(pipe.release()) != 0) return {};
    return std::string(line, std::min<std::size_t>(40, std::strlen(line)));
}

std::string Hex(const SHA1DIGEST& digest) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const std::uint8_t b : digest.bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

void BM_Sha1HashFile(benchmark::State& state) {
    const std::string path = BigFile().string();
    SHA1DIGEST digest{};
    {
        SHA1CONTEXT context;
        Sha1Init(&context);
        const bool hashed = Sha1HashFile(&context, path.c_str());
        Sha1Final(&context);
        Sha1GetDigest(&context, &digest);
        const std::string expected = Sha1sumOf(path);
        if (!hashed || expected.size() != 40 || Hex(digest) != expected) {
            state.SkipWithError("the file's digest is not the one sha1sum prints");
            return;
        }
    }
    for (auto _ : state) {
        SHA1CONTEXT context;
        Sha1Init(&context);
        if (!Sha1HashFile(&context, path.c_str())) {
            state.SkipWithError("Sha1HashFile failed");
            break;
        }
        Sha1Final(&context);
        Sha1GetDigest(&context, &digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_Sha1HashFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference: the system's sha1sum on the same file, started and waited for each time.
void BM_Sha1sumFile(benchmark::State& state) {
    const std::string command = "sha1sum '" + BigFile().string() + "'";
    char line[256];
    for (auto _ : state) {
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> pipe(popen(command.c_str(), "r"), pclose);
        if (!pipe || !std::fgets(line, sizeof line, pipe.get()) || pclose(pipe.release()) != 0) {
            state.SkipWithError("sha1sum failed");
            break;
        }
        benchmark::DoNotOptimize(line);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_Sha1sumFile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
