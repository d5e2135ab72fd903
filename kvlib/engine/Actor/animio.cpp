/*
 * Turns bytes from engine file handles into numbers and back, and parses the small text forms that
 * animation files share. The binary side rests on GetU32 and PutU32: signed and float values pass
 * through them as raw bits, so the byte order is decided in those two places. Readers return false
 * on a short read, while the Get functions trust the caller to supply four bytes. The Put
 * functions only append to a vector, which WriteBytes then sends out in one go.
 */
#include "engine/Actor/animio.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "engine/Engine/kverrorlog.h"
#include "host/vfile.h"

namespace kvAnimIO {

// For a Size of 100000 the steps are 65536 and 34464. After a failure Out holds a partly read
// block and must not be used; a Size of 0 succeeds without a read.
bool ReadBytes(kvVFile* File, std::uint64_t Size, std::vector<std::uint8_t>& Out) {
    constexpr std::uint64_t kStep = 1u << 16;
    Out.clear();
    while (Out.size() < Size) {
        const std::uint64_t done = Out.size();
        const std::uint64_t step = std::min(kStep, Size - done);
        Out.resize(static_cast<std::size_t>(done + step));
        if (!kvVFile_Read(File, Out.data() + done, step)) return false;
    }
    return true;
}

bool ReadTag(kvVFile* File, char (&Tag)[4]) { return kvVFile_Read(File, Tag, sizeof Tag); }

// Value is left alone when the read fails.
bool ReadU32(kvVFile* File, std::uint32_t& Value) {
    std::uint8_t bytes[4];
    if (!kvVFile_Read(File, bytes, sizeof bytes)) return false;
    Value = GetU32(bytes);
    return true;
}

bool ReadI32(kvVFile* File, std::int32_t& Value) {
    std::uint32_t raw = 0;
    if (!ReadU32(File, raw)) return false;
    Value = static_cast<std::int32_t>(raw);
    return true;
}

// Bytes 41 43 54 52 give 0x52544341. The casts come before the shifts because a byte promotes to
// int, where a shift by 24 can reach the sign bit.
std::uint32_t GetU32(const std::uint8_t* Bytes) {
    return static_cast<std::uint32_t>(Bytes[0]) | static_cast<std::uint32_t>(Bytes[1]) << 8 |
           static_cast<std::uint32_t>(Bytes[2]) << 16 | static_cast<std::uint32_t>(Bytes[3]) << 24;
}

float GetF32(const std::uint8_t* Bytes) {
    const std::uint32_t raw = GetU32(Bytes);
    float value;
    // Copies the bit pattern, so NaNs and negative zero arrive as stored; a pointer cast would
    // break the aliasing rules.
    std::memcpy(&value, &raw, sizeof value);
    return value;
}

void PutU32(std::vector<std::uint8_t>& Out, std::uint32_t Value) {
    for (int i = 0; i < 4; ++i) Out.push_back(static_cast<std::uint8_t>(Value >> (8 * i)));
}

void PutF32(std::vector<std::uint8_t>& Out, float Value) {
    std::uint32_t raw;
    std::memcpy(&raw, &Value, sizeof raw);
    PutU32(Out, raw);
}

// Data must not point into Out, as the insert may move its storage.
void PutBytes(std::vector<std::uint8_t>& Out, const void* Data, std::size_t Size) {
    const auto* bytes = static_cast<const std::uint8_t*>(Data);
    Out.insert(Out.end(), bytes, bytes + Size);
}

bool WriteBytes(kvVFile* File, const std::vector<std::uint8_t>& Bytes) {
    if (!File || !File->file) return false;
    if (!Bytes.empty())
        File->file->write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
    return File->file->good();
}

namespace {

// A hexadecimal number of at most 8 digits at Text; Next is past it.
bool ParseHex(const char* Text, std::uint32_t& Value, const char*& Next) {
    Value = 0;
    int digits = 0;
    for (; std::isxdigit(static_cast<unsigned char>(*Text)); ++Text, ++digits) {
        // Eight digits fill 32 bits, so a ninth fails the parse even if the leading ones are
        // zeros.
        if (digits == 8) return false;
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(*Text)));
        Value = Value * 16 + static_cast<std::uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    Next = Text;
    return digits > 0;
}

}  // namespace

// "1.A" gives 1 * 256 + 10 = 266. Blanks may follow the dot but not precede it, and text after the
// minor number is ignored. Version is written only on success.
bool ParseVersion(const char* Text, std::int32_t& Version) {
    if (!Text) return false;
    while (*Text == ' ' || *Text == '\t') ++Text;
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    const char* next = Text;
    if (!ParseHex(Text, major, next) || *next != '.') return false;
    const char* minorStart = next + 1;
    while (*minorStart == ' ' || *minorStart == '\t') ++minorStart;
    if (!ParseHex(minorStart, minor, next)) return false;
    // Wraps as the 32-bit sum would.
    Version = static_cast<std::int32_t>(major * 256u + minor);
    return true;
}

// Tests a prefix, not a whole word: "Timeline" starts with "time". An empty Keyword matches every
// line.
bool StartsWithKeyword(const char* Line, const char* Keyword) {
    if (!Line || !Keyword) return false;
    for (; *Keyword; ++Line, ++Keyword) {
        if (!*Line) return false;
        if (std::tolower(static_cast<unsigned char>(*Line)) != std::tolower(static_cast<unsigned char>(*Keyword)))
            return false;
    }
    return true;
}

bool ParseInt(const char* Text, std::int32_t& Value) {
    if (!Text) return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it, so an old ERANGE would look like a
    // failure here.
    errno = 0;
    const long long value = std::strtoll(Text, &end, 10);
    if (end == Text || errno == ERANGE) return false;
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        return false;
    Value = static_cast<std::int32_t>(value);
    return true;
}

// The last character goes whatever it is, so Line must still carry its line end: "Run\r\n" gives
// "Run".
std::string EntryText(const char* Line) {
    std::string text = Line ? Line : "";
    if (!text.empty()) text.pop_back();
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return text;
}

void Fail(const char* Module, int Line, const char* Message) {
    kvErrorLog_Record(-1, Module, "RELEASE", Line, Message ? Message : "", nullptr);
}

}  // namespace kvAnimIO
