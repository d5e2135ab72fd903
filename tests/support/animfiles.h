// Engine file handles for tests of the animation blocks: one that reads given bytes,
// one that keeps what a writer puts into it, and a real disk file round trip.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "host/vfile.h"
#include "tests/support/memoryfile.h"

namespace animfiles {

// A read-only handle on its own copy of the bytes.
class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {
        const VFileMemory memory{bytes_.data(), bytes_.size()};
        handle_ = kvVFile_OpenNewSystem(nullptr, VFileKind::Memory, nullptr, &memory, VFileOpen::ReadOnly);
    }
    ~Reader() { kvVFile_Close(handle_); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    kvVFile* get() const { return handle_; }
    // Bytes not read yet; a reader that took a whole block leaves the rest.
    std::string Rest() const {
        return std::string(std::istreambuf_iterator<char>(*handle_->file), std::istreambuf_iterator<char>());
    }

private:
    std::string bytes_;
    kvVFile* handle_ = nullptr;
};

using testfiles::VectorFile;
using testfiles::Written;

// The answer of write on a file whose stream has already failed, as a full disk leaves it.
inline bool AnswerOnFailedFile(const std::function<bool(kvVFile*)>& write) {
    auto* out = new VectorFile;
    out->setstate(std::ios::badbit);
    kvVFile* file = kvVFile_FromStream(out);
    const bool answer = write(file);
    kvVFile_Close(file);
    return answer;
}

// A handle on the named file of the base folder (testfiles::ClientFolder), opened through a
// folder handle as the client opens its files: Create writes, ReadOnly reads.
inline kvVFile* OpenOnDisk(const char* name, unsigned flags) {
    kvVFile* folder =
        kvVFile_OpenNewSystem(nullptr, VFileKind::Disk, "", nullptr, VFileOpen::ReadOnly | VFileOpen::Directory);
    if (!folder) return nullptr;
    kvVFile* file = kvVFile_Open(folder, name, flags);
    kvVFile_Close(folder);
    return file;
}

// What write puts into a real disk file of that name, read back from the disk.
inline std::string WrittenToDisk(const char* name, const std::function<bool(kvVFile*)>& write) {
    kvVFile* file = OpenOnDisk(name, VFileOpen::Create);
    EXPECT_NE(file, nullptr);
    if (!file) return {};
    EXPECT_TRUE(write(file));
    kvVFile_Close(file);
    kvVFile* back = OpenOnDisk(name, VFileOpen::ReadOnly);
    EXPECT_NE(back, nullptr);
    if (!back) return {};
    std::string bytes(std::istreambuf_iterator<char>(*back->file), std::istreambuf_iterator<char>());
    kvVFile_Close(back);
    return bytes;
}

// Little-endian fields for building binary fixtures.
inline std::string U32(std::uint32_t value) {
    std::string out;
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
    return out;
}
inline std::string F32(float value) {
    std::uint32_t raw;
    std::memcpy(&raw, &value, sizeof raw);
    return U32(raw);
}
inline std::uint32_t GetU32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes.at(at + static_cast<std::size_t>(i)));
    return value;
}

}  // namespace animfiles
