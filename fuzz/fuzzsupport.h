// What the fuzz targets share: one scratch installation folder per process that is
// the working, base and only search folder, and small helpers over the input bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/testing.h"

struct kvVFile;

namespace Kv {
class VFile;
}

namespace fuzz {

// A clock that stands still but for what a sleep moves it on, so that an input runs
// the same every time.
class StillClock : public platform::testing::Clock {
public:
    static constexpr std::uint64_t Start = 1000000000u;
    std::uint64_t MonotonicNs() override { return now; }
    std::int64_t WallClockUnixNs() override { return 0; }
    void Sleep(std::uint32_t milliseconds) override { now += std::uint64_t{milliseconds} * 1000000u; }
    std::uint64_t now = Start;
};

// Made on the first call (with its "logs" and "ini" folders), entered as the working
// folder and made the base folder with no search folders in front; removed at exit.
const std::filesystem::path& Folder();

// Writes the bytes to a file below Folder(), making its parent folders; aborts when
// the file cannot be written, since every later check would be meaningless.
void WriteFile(const std::filesystem::path& relative, std::string_view bytes);
void RemoveFile(const std::filesystem::path& relative);
// A header line for every definition table the database reads, in the scratch folder's
// "definitions": what a target writes after it fills the few tables it needs.
void WriteEmptyDefinitionTables();

inline std::string_view Bytes(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The input cut at every occurrence of separator, at most parts pieces (the last
// keeps the rest). Lets one input carry several files.
std::vector<std::string_view> Split(std::string_view input, std::string_view separator, std::size_t parts);

// The input up to its first zero byte, as a C text.
inline std::string Text(std::string_view input) { return std::string(input.substr(0, input.find('\0'))); }

// Reads a virtual file to its end in steps; a file that reads on past 64 MiB is a
// broken promise (what names it). False when the stream went bad on the way.
bool ReadAll(Kv::VFile& file, std::string& out, const char* what);

// Runs write on a growable file in memory; bytes receives what it wrote. The answer is
// write's own.
bool WriteToMemory(const std::function<bool(kvVFile*)>& write, std::string& bytes);

// A broken promise of the reader: stops the run so the input is kept.
[[noreturn]] void Violated(const char* what);

}  // namespace fuzz

#define FUZZ_CHECK(condition) \
    do {                      \
        if (!(condition)) ::fuzz::Violated(#condition); \
    } while (0)
