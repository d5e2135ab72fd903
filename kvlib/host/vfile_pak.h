// Reading by name with the fallback to packed data: the loose file under the
// search folders and the base folder comes first, then a single packed file
// "pak_<name>" beside it, then the member of the archive named after the first
// folder component ("maps\sub\f.dat" is member "sub\f.dat" of "maps.pak").
// Packed data is read-only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <streambuf>
#include <string>
#include <string_view>

#include "host/kvstream.h"
#include "host/vfile.h"
#include "host/vfile_dos.h"

struct z_stream_s;

// The formats, little-endian throughout.
namespace PakFormat {
// Single packed file: three signatures, the inflated size, then one zlib stream.
constexpr std::uint32_t kSingleSignature1 = 0x883DF70A;
constexpr std::uint32_t kSingleSignature2 = 0x93847584;
constexpr std::uint32_t kSingleSignature3 = 0xABFDEFBD;
constexpr std::size_t kSingleHeaderSize = 16;
// Archive: signature, record count, then records of 20 fixed bytes (unused,
// data offset, stored size, size, signed name length) and the name bytes.
constexpr std::uint32_t kArchiveSignature = 0x3D458CDE;
constexpr std::size_t kArchiveHeaderSize = 8;
constexpr std::size_t kRecordFixedSize = 20;
}  // namespace PakFormat

// Where one member's bytes lie in its archive. Stored size equal to size means
// the bytes are kept as they are; anything else is a zlib stream.
struct PakEntry {
    std::uint32_t size = 0;
    std::uint32_t offset = 0;
    std::uint32_t storedSize = 0;
};

// An archive's index, read once and kept (with its file open) for the rest of
// the run. Members read through clones of the file.
struct PakIndex {
    std::unique_ptr<Kv::VFileDos> file;
    std::map<std::string, PakEntry> entries;  // lower-case names, '\' separators
};

// What both kinds of member share: a get area refilled a step at a time by Produce,
// and reads of a whole step or more that Produce fills in the caller's buffer.
class VFilePakReader : public Kv::VFile, public Kv::SeekPosAsOffset<std::streambuf> {
public:
    // Both bases name these; the buffer's are meant.
    using char_type = std::streambuf::char_type;
    using int_type = std::streambuf::int_type;
    using pos_type = std::streambuf::pos_type;
    using off_type = std::streambuf::off_type;
    using traits_type = std::streambuf::traits_type;

protected:
    VFilePakReader() : Kv::VFile(nullptr) { rdbuf(static_cast<std::streambuf*>(this)); }

    int_type underflow() override;
    std::streamsize xsgetn(char_type* buffer, std::streamsize count) override;
    // Up to capacity next bytes of the member into out; 0 at its end or where it fails.
    virtual std::size_t Produce(char* out, std::size_t capacity) = 0;
    // Called once a read has taken what it could.
    virtual void ReadDone() {}
    // The get area's buffer, of one step.
    void SetArea(char* buffer, std::size_t size) {
        area = buffer;
        areaSize = size;
        setg(area, area, area);
    }
    void EmptyArea() { setg(area, area, area); }

private:
    char* area = nullptr;
    std::size_t areaSize = 0;
};

// A compressed member or single packed file: inflates the range [start, end) of
// its source in steps of 64 KiB (less for a smaller member), reads of a whole
// step or more straight into the caller's buffer. Damaged data ends the reading
// once the reader has every byte before the damage, with the stream's bad state
// set and one error logged.
class VFilePak : public VFilePakReader {
public:
    // origin names the packed file (and member) in error messages.
    VFilePak(std::unique_ptr<Kv::VFile> source, std::uint64_t start, std::uint64_t end,
             const VFileProperties& properties, std::string origin);
    ~VFilePak() override;

    std::unique_ptr<Kv::VFile> Clone() const override;
    VFileProperties& GetProperties() override { return properties; }
    std::string GetPath() const override { return "@DOS:" + properties.folder + "\\" + properties.name; }

protected:
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode which) override;
    std::size_t Produce(char* out, std::size_t capacity) override { return Inflate(out, capacity); }
    void ReadDone() override;

private:
    // Steps of this size keep zlib's own work far above the cost of each call and
    // each read of the source.
    static constexpr std::size_t kStepSize = 64 * 1024;

    bool StartInflater();
    void EndInflater();
    // Inflates up to capacity bytes into out; 0 at the end of the member.
    std::size_t Inflate(char* out, std::size_t capacity);
    // Reads the next step of compressed bytes; null when some came, else why none can.
    const char* FillInput();
    // Once the member's last byte is out: null when the data's checksum agrees (or more
    // data follows than the index says, which is read no further), else what is wrong.
    const char* CheckEnd();
    void Fail(const char* what);
    std::uint32_t Position() const;
    void Skip(std::uint64_t count);

    std::unique_ptr<Kv::VFile> source;
    std::uint64_t start;
    std::uint64_t end;
    VFileProperties properties;
    std::string origin;
    std::unique_ptr<z_stream_s> inflater;
    bool inflaterReady = false;
    bool streamEnded = false;
    bool failed = false;  // damaged data: reads end here until a restart
    const char* pendingFailure = nullptr;  // damage met while inflating bytes the reader has yet to take
    bool failureLogged = false;
    std::uint64_t sourceAt = ~std::uint64_t{0};  // where the source's read position is known to be
    // On the heap, once per open file: many files can be open at once.
    std::size_t inputSize;
    std::size_t outputSize;
    std::unique_ptr<char[]> input;
    std::unique_ptr<char[]> output;
};

// A stored member: its bytes fetched from the source in blocks of 64 KiB (less
// for a smaller member, never past its end), reads of a whole block or more
// straight into the caller's buffer.
class VFilePakUncompressed : public VFilePakReader {
public:
    VFilePakUncompressed(std::unique_ptr<Kv::VFile> source, std::uint64_t start, const VFileProperties& properties,
                         std::string origin);

    std::unique_ptr<Kv::VFile> Clone() const override;
    VFileProperties& GetProperties() override { return properties; }
    std::string GetPath() const override { return "@DOS:" + properties.folder + "\\" + properties.name; }

protected:
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode which) override;
    std::size_t Produce(char* out, std::size_t capacity) override { return Fetch(out, capacity); }

private:
    static constexpr std::size_t kBlockSize = 64 * 1024;

    std::uint64_t Current() const { return position - static_cast<std::uint64_t>(egptr() - gptr()); }
    // Fetches up to count bytes from position on into out; 0 at the member's end
    // or, with the failure set and logged, where the archive file ends.
    std::size_t Fetch(char* out, std::size_t count);

    std::unique_ptr<Kv::VFile> source;
    std::uint64_t start;
    VFileProperties properties;
    std::string origin;
    std::uint64_t position = 0;  // offset in the member of the next byte to fetch
    bool failureLogged = false;
    std::size_t blockSize;
    std::unique_ptr<char[]> block;  // the get area: the bytes before position
};

// The file opened for reading under name, or null (with one line on standard
// error) when nothing answers.
std::unique_ptr<Kv::VFile> OpenFileOrPak(std::string_view name);

// "folder\pak_name" for the normalised name; null unless its header is right.
std::unique_ptr<Kv::VFile> OpenPakSingleFile(const std::string& name);

// The member "rest" of archive "first.pak" for a normalised "first\rest"
// (compared in lower case); null for a top-level name or a missing member.
std::unique_ptr<Kv::VFile> OpenPakMember(const std::string& name);

// The cached index of the archive at resolvedPath, reading it on first use under
// the cache's lock. Null when the archive is missing or its signature is wrong;
// such failures are not remembered.
const PakIndex* LoadPakIndex(std::string_view archiveName, const std::filesystem::path& resolvedPath);
// Drops every cached index, for callers that know no member of them is still open
// (the fuzz targets, which rewrite one archive for every input).
void ForgetPakIndexes();
