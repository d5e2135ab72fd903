// Writes the packed formats the client reads: archives of stored and compressed
// members, and single packed files. Header-only so that the installation
// builder, the tests and the benchmarks pack with the very same code.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/vfile_pak.h"

namespace pakwriter {

// One index record as it goes into the archive: name bytes exactly as given,
// the inflated size, and the bytes the member occupies (their length is the
// stored size).
struct PakRecord {
    std::string name;
    std::uint32_t size = 0;
    std::string data;
};

inline void PutU32(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> shift) & 0xFF);
}

inline std::uint32_t CheckedU32(std::uint64_t value, const char* what) {
    if (value > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error(std::string(what) + " does not fit the format's 32 bits");
    return static_cast<std::uint32_t>(value);
}

// One zlib stream (header, deflate data, Adler-32 trailer).
inline std::string Deflate(std::string_view bytes, int level = Z_DEFAULT_COMPRESSION) {
    z_stream stream{};
    if (deflateInit(&stream, level) != Z_OK) throw std::runtime_error("deflateInit failed");
    std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END) throw std::runtime_error("deflate did not finish");
    return out;
}

// The client looks names up in lower case with '\' separators.
inline std::string MemberName(std::string_view path) {
    std::string name(path);
    for (char& c : name) {
        if (c == '/') c = '\\';
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return name;
}

// A member compressed unless that does not make it smaller. A stored size equal
// to the size is how the reader tells a stored member, so compressed data of
// exactly the original length is never written.
inline PakRecord PackMember(std::string_view path, std::string_view content, bool compress = true) {
    PakRecord record;
    record.name = MemberName(path);
    record.size = CheckedU32(content.size(), "a member");
    if (compress) {
        std::string packed = Deflate(content);
        if (packed.size() < content.size()) {
            record.data = std::move(packed);
            return record;
        }
    }
    record.data = std::string(content);
    return record;
}

// Signature, count, the records, then each member's data in record order.
inline std::string EncodeArchive(const std::vector<PakRecord>& records) {
    std::uint64_t indexSize = PakFormat::kArchiveHeaderSize;
    for (const PakRecord& record : records) indexSize += PakFormat::kRecordFixedSize + record.name.size();
    std::string out;
    PutU32(out, PakFormat::kArchiveSignature);
    PutU32(out, CheckedU32(records.size(), "the number of members"));
    std::uint64_t offset = indexSize;
    for (const PakRecord& record : records) {
        PutU32(out, 0);  // not read by the client
        PutU32(out, CheckedU32(offset, "the archive"));
        PutU32(out, CheckedU32(record.data.size(), "a member"));
        PutU32(out, record.size);
        PutU32(out, CheckedU32(record.name.size(), "a member name"));
        out += record.name;
        offset += record.data.size();
    }
    CheckedU32(offset, "the archive");
    out.reserve(static_cast<std::size_t>(offset));
    for (const PakRecord& record : records) out += record.data;
    return out;
}

// Three signatures, the inflated size, one zlib stream.
inline std::string EncodeSingle(std::string_view content) {
    std::string out;
    PutU32(out, PakFormat::kSingleSignature1);
    PutU32(out, PakFormat::kSingleSignature2);
    PutU32(out, PakFormat::kSingleSignature3);
    PutU32(out, CheckedU32(content.size(), "the file"));
    out += Deflate(content);
    return out;
}

}  // namespace pakwriter
