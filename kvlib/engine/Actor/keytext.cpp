#include "engine/Actor/keytext.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace kvkeytext {

bool Keyword(const char* Line, const char* Word) {
    for (; *Word; ++Line, ++Word) {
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

}  // namespace kvkeytext
