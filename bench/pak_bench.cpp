// Reading a large compressed member through the packed-archive stream, against
// inflating the same bytes straight into memory with zlib; and a large stored
// member, against reading the same bytes from the archive file with read().
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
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
    std::string content;
    std::string compressed;
    std::uint32_t storedOffset = 0;  // where the stored member's bytes start in the archive

    Fixture() {
        std::string pattern = (fs::temp_directory_path() / "kelvara-pak-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        folder = pattern;
        content = CompressibleBuffer();
        pakwriter::PakRecord record = pakwriter::PackMember("big.dat", content);
        compressed = record.data;
        pakwriter::PakRecord stored = pakwriter::PackMember("stored.dat", content, false);
        std::ofstream(folder / "bench.pak", std::ios::binary) << pakwriter::EncodeArchive({record, stored});
        SetSearchFolders({folder.string()});
        SetBaseFolder(folder.string());
        const PakIndex* index = LoadPakIndex("bench.pak", folder / "bench.pak");
        if (index == nullptr || index->entries.count("stored.dat") == 0)
            throw std::runtime_error("the bench archive has no index");
        storedOffset = index->entries.at("stored.dat").offset;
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

// Whether the member reads back its content whole, checked once per member and run
// before any timing, so that a fast read of wrong bytes does not count.
bool ReadsBack(const std::string& name) {
    static std::map<std::string, bool> checked;
    if (auto found = checked.find(name); found != checked.end()) return found->second;
    const std::string& content = Shared().content;
    std::string bytes(kMemberSize, '\0');
    kvVFile* handle = kvVFile_FromStream(OpenFileOrPak(name).release());
    const bool ok = handle != nullptr && kvVFile_Read(handle, bytes.data(), bytes.size()) && bytes == content;
    kvVFile_Close(handle);
    return checked[name] = ok;
}

// The member read through the client's flat API in 1 MiB blocks, opened anew each time.
void ReadMember(benchmark::State& state, const char* name) {
    if (!ReadsBack(name)) {
        state.SkipWithError("member does not read back its content");
        return;
    }
    std::vector<char> block(kBlock);
    for (auto _ : state) {
        kvVFile* handle = kvVFile_FromStream(OpenFileOrPak(name).release());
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

void BM_PakMemberRead(benchmark::State& state) { ReadMember(state, "bench\\big.dat"); }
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

void BM_PakStoredMemberRead(benchmark::State& state) { ReadMember(state, "bench\\stored.dat"); }
BENCHMARK(BM_PakStoredMemberRead)->Unit(benchmark::kMillisecond);

// The stored member's bytes read from the archive file with read() into the same
// size of block, the file opened anew each time.
void BM_PlainFileRead(benchmark::State& state) {
    const Fixture& fixture = Shared();
    const std::string path = (fixture.folder / "bench.pak").string();
    std::vector<char> block(kBlock);
    for (auto _ : state) {
        const int fd = open(path.c_str(), O_RDONLY);
        if (fd < 0 || lseek(fd, fixture.storedOffset, SEEK_SET) != static_cast<off_t>(fixture.storedOffset)) {
            state.SkipWithError("archive did not open");
            if (fd >= 0) close(fd);
            return;
        }
        for (std::size_t done = 0; done < kMemberSize;) {
            const ssize_t got = read(fd, block.data(), std::min(kBlock, kMemberSize - done));
            if (got <= 0) {
                state.SkipWithError("read failed");
                break;
            }
            done += static_cast<std::size_t>(got);
        }
        benchmark::DoNotOptimize(block.data());
        close(fd);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kMemberSize);
}
BENCHMARK(BM_PlainFileRead)->Unit(benchmark::kMillisecond);

}  // namespace
