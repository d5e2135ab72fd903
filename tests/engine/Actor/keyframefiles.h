// Files for the key-frame tests: memory handles over bytes, a disk file written through
// the engine's handle and read back whole, a key kind's readers and writer over them,
// and little-endian byte building.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/Actor/tkarray.h"
#include "host/vfile.h"
#include "tests/support/engineerrors.h"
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

using KeyWriter = bool (*)(kvVFile*, const kvTKArray*, std::int32_t, std::int32_t);
using KeyReader = kvTKArray* (*)(kvVFile*, std::int32_t*, std::int32_t*);

// The binary writer and the binary and text readers of one key kind.
struct KeyFiles {
    KeyWriter writeBinary;
    KeyReader readBinary;
    KeyReader readText;

    // What the writer puts into a real disk file, read back from the disk.
    std::string WriteBinary(const kvTKArray* keys, std::int32_t kind, std::int32_t looped) const {
        DiskFile disk;
        {
            auto file = disk.Write();
            EXPECT_TRUE(writeBinary(file.get(), keys, kind, looped));
        }
        return disk.Bytes();
    }
    kvTKArray* ReadBinary(const std::string& bytes, std::int32_t* kind = nullptr, std::int32_t* looped = nullptr) const {
        auto file = Memory(bytes);
        return readBinary(file.get(), kind, looped);
    }
    kvTKArray* ReadText(const std::string& text, std::int32_t* kind = nullptr, std::int32_t* looped = nullptr) const {
        auto file = Memory(text);
        return readText(file.get(), kind, looped);
    }
};

// read refuses the bytes and logs why: the message when one is given, else anything.
inline void ExpectRefused(KeyReader read, const std::string& bytes, const char* message = nullptr) {
    testsupport::EngineErrors errors;
    auto file = Memory(bytes);
    if (message) {
        EXPECT_EQ(read(file.get(), nullptr, nullptr), nullptr) << message;
        EXPECT_TRUE(errors.Has(message)) << message;
    } else {
        EXPECT_EQ(read(file.get(), nullptr, nullptr), nullptr) << bytes;
        EXPECT_GE(errors.Count(), 1) << bytes;
    }
}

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
