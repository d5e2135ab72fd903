// Text helpers the animation text readers share: keywords and whitespace-separated numbers.
#pragma once

#include <cstdint>

namespace kvkeytext {

// True when Line begins with Word, compared without regard to case over Word's length.
bool Keyword(const char* Line, const char* Word);
// Parses up to Wanted decimal integers (each must fit 32 bits) and answers how many were read.
int ParseInts(const char* Text, std::int32_t* Out, int Wanted);
// Parses up to Wanted floats and answers how many were read.
int ParseFloats(const char* Text, float* Out, int Wanted);

}  // namespace kvkeytext
