// Reading a large compressed member through the packed-archive stream, against
// inflating the same bytes straight into memory with zlib.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/paths.h"
#include "host/vfile.h"
#include "host/vfile_pak.h"
#include "tools/mkpak/pakwriter.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMemberSize = 64u << 20;
constexpr std::size_t kBlock = 1u << 20;

// Text-like data: words from a small vocabulary in an irregular order, so it
// compresses several times over but not to nothing.
std::string CompressibleBuffer() {
    static const char* const words[] = {"archive ", "member ",  "stream ", "index ", "folder ", "the ",
                                        "of ",      "packed ",  "data ",   "zlib ",  "read ",   "seek ",
                                        "kelvara ", "texture ", "world ",  "sound ", "\r\n",    "0123 "};
    std::string bytes;
    bytes.reserve(kMemberSize);
    std::uint32_t state = 12345;
    while (bytes.size() < kMemberSize) {
        state = state * 1103515245u + 12345u;
        bytes += words[(state >> 16) % (sizeof words / sizeof words[0])];
        if ((state & 0xF) == 0) bytes += static_cast<char>('A' + (state >> 8) % 26);
    }
    bytes.resize(kMemberSize);
    return bytes;
}

// One archive for the whole run, in a folder of its own that is the only search folder.
struct Fixture {
    fs::path folder;
    std::string compressed;

    Fixture() {
        std::string pattern = (fs::temp_directory_path() / "kelvara-pak-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        folder = pattern;
        pakwriter::PakRecord record = pakwriter::PackMember("big.dat", CompressibleBuffer());
        compressed = record.data;
        std::ofstream(folder / "bench.pak", std::ios::binary) << pakwriter::EncodeArchive({record});
        SetSearchFolders({folder.string()});
        SetBaseFolder(folder.string());
    }
    ~Fixture() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

void BM_PakMemberRead(benchmark::State& state) {
    Shared();
    std::vector<char> block(kBlock);
    for (auto _ : state) {
        kvVFile* handle = kvVFile_FromStream(OpenFileOrPak("bench\\big.dat").release());
        if (handle == nullptr) {
            state.SkipWithError("member did not open");
            return;
        }
        for (std::size_t done = 0; done < kMemberSize; done += kBlock)
            if (!kvVFile_Read(handle, block.data(), kBlock)) {
                state.SkipWithError("read failed");
                break;
            }
        benchmark::DoNotOptimize(block.data());
        kvVFile_Close(handle);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kMemberSize);
}
BENCHMARK(BM_PakMemberRead)->Unit(benchmark::kMillisecond);

void BM_DirectInflate(benchmark::State& state) {
    const std::string& compressed = Shared().compressed;
    std::vector<char> out(kMemberSize);
    for (auto _ : state) {
        z_stream stream{};
        inflateInit(&stream);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
        stream.avail_in = static_cast<uInt>(compressed.size());
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = static_cast<uInt>(out.size());
        if (inflate(&stream, Z_FINISH) != Z_STREAM_END) state.SkipWithError("inflate failed");
        inflateEnd(&stream);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kMemberSize);
    state.counters["compressed_bytes"] = static_cast<double>(compressed.size());
}
BENCHMARK(BM_DirectInflate)->Unit(benchmark::kMillisecond);

}  // namespace
