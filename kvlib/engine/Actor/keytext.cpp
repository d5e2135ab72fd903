/*
 * Parses the lines of a text key list. The readers take one line into a fixed stack buffer, then
 * hand it to ParseInts or ParseFloats and succeed only when enough numbers come back. A failed
 * reader has already consumed its input, so a caller cannot simply try another reader on the same
 * line.
 */
#include "engine/Actor/keytext.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "engine/Engine/textline.h"
#include "host/vfile.h"

namespace kvkeytext {

bool Keyword(const char* Line, const char* Word) {
    for (; *Word; ++Line, ++Word) {
        // tolower needs a value in unsigned char range; a plain char above 127 could arrive
        // negative.
        const auto a = static_cast<unsigned char>(*Line);
        const auto b = static_cast<unsigned char>(*Word);
        if (a == 0 || std::tolower(a) != std::tolower(b)) return false;
    }
    return true;
}

int ParseInts(const char* Text, std::int32_t* Out, int Wanted) {
    const char* at = Text;
    for (int i = 0; i < Wanted; ++i) {
        char* end = nullptr;
        errno = 0;
        const long value = std::strtol(at, &end, 10);
        // No digits, or a number beyond 32 bits, ends the parse with the count so far: "3 7 x"
        // with four wanted answers 2, and the later outputs stay untouched.
        if (end == at || errno == ERANGE || value < std::numeric_limits<std::int32_t>::min() ||
            value > std::numeric_limits<std::int32_t>::max())
            return i;
        Out[i] = static_cast<std::int32_t>(value);
        at = end;
    }
    return Wanted;
}

int ParseFloats(const char* Text, float* Out, int Wanted) {
    const char* at = Text;
    for (int i = 0; i < Wanted; ++i) {
        char* end = nullptr;
        const float value = std::strtof(at, &end);
        if (end == at) return i;
        Out[i] = value;
        at = end;
    }
    return Wanted;
}

namespace {
// Every line of a key list, the "Keys" line too, is read into this much.
constexpr std::int32_t kListLine = 256;
// The longest tagged key's line a caller may ask for.
constexpr std::int32_t kTaggedLine = 128;
}  // namespace

bool ReadKeysLine(kvVFile* File, KeysLine* Out) {
    char line[kListLine];
    std::int32_t fields[4] = {};
    // The numbers start after the four letters of the keyword.
    if (!kvVFile_ReadLine(File, line, sizeof line) || !Keyword(line, "Keys") || ParseInts(line + 4, fields, 4) < 4)
        return false;
    Out->count = fields[0];
    Out->kind = fields[1];
    Out->flags = fields[2];
    Out->looped = fields[3];
    return true;
}

bool ReadFloatLine(kvVFile* File, float* Out, int Wanted) {
    char line[kListLine];
    return kvVFile_ReadLine(File, line, sizeof line) && ParseFloats(line, Out, Wanted) >= Wanted;
}

bool ReadTagged(kvVFile* File, const char* Tag, std::int32_t LineSize, float* Out, int Wanted) {
    char read[4];
    char line[kTaggedLine];
    // The smaller of LineSize and the local buffer's size bounds the read, so a larger LineSize
    // cannot overrun the buffer.
    return kvVFile_Read(File, read, sizeof read) && std::memcmp(read, Tag, 4) == 0 &&
           kvVFile_ReadLine(File, line, std::min(LineSize, kTaggedLine)) && ParseFloats(line, Out, Wanted) >= Wanted;
}

}  // namespace kvkeytext
