// Text helpers the animation text readers share: keywords and whitespace-separated numbers.
#pragma once

#include <cstdint>

struct kvVFile;

namespace kvkeytext {

// True when Line begins with Word, compared without regard to case over Word's length.
bool Keyword(const char* Line, const char* Word);
// Parses up to Wanted decimal integers (each must fit 32 bits) and answers how many were read.
int ParseInts(const char* Text, std::int32_t* Out, int Wanted);
// Parses up to Wanted floats and answers how many were read.
int ParseFloats(const char* Text, float* Out, int Wanted);

// The line that opens a key list in text: "Keys", the count, the kind, the flags, looped.
struct KeysLine {
    std::int32_t count = 0;
    std::int32_t kind = 0;
    std::int32_t flags = 0;
    std::int32_t looped = 0;
};
// False when the line cannot be read, is another line or holds fewer than four numbers.
bool ReadKeysLine(kvVFile* File, KeysLine* Out);
// Reads one line of a key list and Wanted floats from it; false when either falls short.
bool ReadFloatLine(kvVFile* File, float* Out, int Wanted);
// A 4-byte raw tag, then Wanted floats on the rest of its line (read into LineSize bytes,
// at most 128); false when the tag differs or either falls short.
bool ReadTagged(kvVFile* File, const char* Tag, std::int32_t LineSize, float* Out, int Wanted);

}  // namespace kvkeytext
