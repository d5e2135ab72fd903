// Legacy bounded formatting on top of the C library's vsnprintf.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/crt/crt.h"

namespace crt {

namespace {

// The runtime spells 64-bit sizes "I64" ("%I64d", "%08I64x"); the C library spells them "ll".
std::string TranslateFormat(const char* format) {
    std::string out;
    out.reserve(std::strlen(format) + 4);
    for (const char* p = format; *p != '\0';) {
        if (*p != '%') {
            out.push_back(*p++);
            continue;
        }
        out.push_back(*p++);
        if (*p == '%') {
            out.push_back(*p++);
            continue;
        }
        while (*p != '\0' && std::strchr("-+ #0123456789.*", *p) != nullptr) out.push_back(*p++);
        if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
            out += "ll";
            p += 3;
        }
    }
    return out;
}

}  // namespace

int _vsnprintf(char* buffer, std::size_t count, const char* format, std::va_list args) {
    if (format == nullptr || (buffer == nullptr && count != 0)) return -1;
    std::string translated;
    if (std::strstr(format, "I64") != nullptr) {
        translated = TranslateFormat(format);
        format = translated.c_str();
    }
    std::va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(buffer, count, format, args);
    if (length < 0 || static_cast<std::size_t>(length) < count) {
        va_end(again);
        return length;
    }
    // vsnprintf stopped one short to terminate; the legacy form fills all count characters.
    if (count != 0) {
        std::vector<char> full(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(full.data(), full.size(), format, again);
        std::memcpy(buffer, full.data(), count);
    }
    va_end(again);
    return static_cast<std::size_t>(length) == count ? length : -1;
}

int _snprintf(char* buffer, std::size_t count, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    const int result = _vsnprintf(buffer, count, format, args);
    va_end(args);
    return result;
}

}  // namespace crt
