// Files for the key-frame tests: memory handles over bytes, a disk file written through
// the engine's handle and read back whole, and little-endian byte building.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "host/vfile.h"
#include "tests/support/tempfolder.h"
#include "tests/support/vfiles.h"

namespace keyframetest {

using testfiles::VFileHandle;

// The memory kind reads the caller's bytes in place: they must outlive the handle.
inline VFileHandle Memory(std::string_view bytes) {
    VFileMemory memory{bytes.data(), bytes.size()};
    return VFileHandle(kvVFile_OpenNewSystem(nullptr, VFileKind::Memory, nullptr, &memory, VFileOpen::ReadOnly));
}

// One disk file in a folder of its own, which is the client's search and base folder
// while this lives.
class DiskFile {
public:
    DiskFile() : client_(folder_.path()) { EXPECT_TRUE(client_.ok()); }
    VFileHandle Write() const { return VFileHandle(kvVFile_OpenNewSystem(nullptr, VFileKind::Disk, kName, nullptr, 0)); }
    VFileHandle Read() const {
        return VFileHandle(kvVFile_OpenNewSystem(nullptr, VFileKind::Disk, kName, nullptr, VFileOpen::ReadOnly));
    }
    std::string Bytes() const { return testfiles::ReadFile(folder_ / kName); }

private:
    static constexpr const char* kName = "keys.bin";
    testfiles::TempFolder folder_;
    testfiles::ClientFolder client_;
};

// Little-endian fields appended to a string.
struct Bytes {
    std::string data;
    Bytes& U32(std::uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) data.push_back(static_cast<char>(value >> shift));
        return *this;
    }
    Bytes& F32(float value) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, 4);
        return U32(bits);
    }
};

inline std::uint32_t U32At(const std::string& bytes, std::size_t offset) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes.at(offset + i));
    return value;
}

inline float F32At(const std::string& bytes, std::size_t offset) {
    const std::uint32_t bits = U32At(bytes, offset);
    float value = 0.0f;
    std::memcpy(&value, &bits, 4);
    return value;
}

}  // namespace keyframetest
