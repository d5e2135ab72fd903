// Code-page conversions: Windows-1252 (also the ANSI code page) and UTF-8, to and from UTF-16.
#include "platform/win32/codepage.h"

#include <array>
#include <cstring>

#include "platform/win32/kernel.h"
#include "platform/win32/shell.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Windows-1252 bytes 0x80..0x9F; the rest of the page is Latin-1. Undefined bytes map to U+FFFD.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,  // 88..8F
    0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,  // 98..9F
};

// Takes an unsigned byte: a plain char of 0x80 or above could be negative and miss the table
// range.
char32_t Cp1252Decode(unsigned char byte) {
    if (byte >= 0x80 && byte <= 0x9F) return kCp1252High[byte - 0x80];
    return byte;
}

// The byte for a code point, or -1 when Windows-1252 has none.
int Cp1252Encode(char32_t cp) {
    // These ranges have the same value in both sets. Code points 0x80 to 0x9F are left out, since
    // the page uses those bytes for other characters, and they end as -1.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
    for (size_t i = 0; i < kCp1252High.size(); ++i) {
        // The undefined bytes hold U+FFFD in the table, so without the second test U+FFFD would be
        // encoded as byte 0x81.
        if (kCp1252High[i] == cp && cp != kReplacement) return static_cast<int>(0x80 + i);
    }
    return -1;
}

// Decodes one code point at text[i] (i < size) and advances i. A malformed sequence yields
// U+FFFD and advances past its longest valid prefix only; nothing at or past size is read.
char32_t Utf8Decode(const unsigned char* text, size_t size, size_t& i) {
    const unsigned char lead = text[i];
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    size_t length;
    unsigned char low = 0x80, high = 0xBF;  // the range allowed for the second byte
    char32_t cp;
    // C0 and C1 are left out because they could only begin overlong forms of ASCII. They fall to
    // the last branch, as do stray continuation bytes and F5 to FF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
        ++i;
        return kReplacement;
    }
    for (size_t k = 1; k < length; ++k) {
        // The size test comes first, so a sequence cut off by the end of the text is never read
        // past it. Only the second byte has a narrowed range; the later ones take 80 to BF.
        const bool inRange = i + k < size && text[i + k] >= (k == 1 ? low : 0x80) && text[i + k] <= (k == 1 ? high : 0xBF);
        if (!inRange) {
            // Stops at the offending byte so that it is decoded afresh: E2 82 41 gives one U+FFFD
            // for the first two bytes, then the letter A. As k is at least 1, the caller's loop
            // always moves on.
            i += k;
            return kReplacement;
        }
        cp = (cp << 6) | (text[i + k] & 0x3F);
    }
    i += length;
    return cp;
}

// Expects a code point up to U+10FFFF. Above U+FFFF it is split into a surrogate pair: U+1F600
// less 0x10000 is 0xF600, whose upper bits 0x3D give D83D and whose lower ten bits 0x200 give
// DE00.
void Utf16Append(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

// Decodes one code point at text[i] and advances i; a lone surrogate yields U+FFFD.
char32_t Utf16Decode(const char16_t* text, size_t size, size_t& i) {
    const char16_t unit = text[i++];
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        if (i < size && text[i] >= 0xDC00 && text[i] <= 0xDFFF) {
            const char32_t cp = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[i] - 0xDC00);
            ++i;
            return cp;
        }
        // Only the high surrogate has been consumed, so the unit after it is decoded on its own in
        // the next call.
        return kReplacement;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) return kReplacement;
    return unit;
}

// The thresholds choose the shortest form. U+20AC lies between 0x800 and 0x10000 and becomes E2 82
// AC.
void Utf8Append(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// The ANSI code page is fixed to Windows-1252 here, whatever the system locale is.
bool IsCp1252(UINT codePage) { return codePage == CP_ACP || codePage == 1252; }

// Lets a caller set the error and return the API's failure value 0 in one statement.
int Fail(DWORD error) {
    SetLastError(error);
    return 0;
}

// Copies a finished conversion out, or reports its size when outSize is 0.
template <typename Char>
int Deliver(const std::basic_string<Char>& converted, Char* out, int outSize) {
    // Sizes are reported as int, so a longer result has to fail before the cast.
    if (converted.size() > static_cast<size_t>(INT32_MAX)) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    const int needed = static_cast<int>(converted.size());
    if (outSize == 0) return needed;
    // A buffer that is too small is left untouched: nothing is copied unless all of it fits. No
    // terminator is added either; one is present only if the input included it.
    if (needed > outSize) return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(out, converted.data(), converted.size() * sizeof(Char));
    return needed;
}

}  // namespace

namespace platform {

std::string Cp1252ToUtf8(std::string_view text) {
    std::string out;
    // A starting size only, since a byte from the upper half grows to two or three bytes.
    out.reserve(text.size());
    for (char c : text) Utf8Append(out, Cp1252Decode(static_cast<unsigned char>(c)));
    return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    // There is no step in the loop header because Utf8Decode advances i itself.
    for (size_t i = 0; i < text.size();) Utf16Append(out, Utf8Decode(bytes, text.size(), i));
    return out;
}

}  // namespace platform

int MultiByteToWideChar(UINT codePage, DWORD, LPCSTR text, int length, LPWSTR out, int outSize) {
    // Length 0 is refused, so valid input yields at least one unit and a return of 0 means
    // failure.
    if ((codePage != CP_UTF8 && !IsCp1252(codePage)) || text == nullptr || length == 0 || length < -1 ||
        outSize < 0 || (outSize > 0 && out == nullptr))
        return Fail(ERROR_INVALID_PARAMETER);
    // With -1 the terminator is converted and counted as well: the bytes 41 80 00 give the units
    // 0041 20AC 0000 and a result of 3. An explicit length may include zero bytes, which are
    // converted like others.
    const size_t size = length == -1 ? std::strlen(text) + 1 : static_cast<size_t>(length);
    const std::string_view input(text, size);
    std::u16string converted;
    if (codePage == CP_UTF8) {
        converted = platform::Utf8ToUtf16(input);
    } else {
        converted.reserve(size);
        for (char c : input) Utf16Append(converted, Cp1252Decode(static_cast<unsigned char>(c)));
    }
    return Deliver(converted, out, outSize);
}

int WideCharToMultiByte(UINT codePage, DWORD, LPCWSTR text, int length, LPSTR out, int outSize, LPCSTR defaultChar,
                        BOOL* usedDefault) {
    if ((codePage != CP_UTF8 && !IsCp1252(codePage)) || text == nullptr || length == 0 || length < -1 ||
        outSize < 0 || (outSize > 0 && out == nullptr))
        return Fail(ERROR_INVALID_PARAMETER);
    // UTF-8 represents everything, so a default character makes no sense for it.
    if (codePage == CP_UTF8 && (defaultChar != nullptr || usedDefault != nullptr))
        return Fail(ERROR_INVALID_PARAMETER);
    size_t size = 0;
    if (length == -1) {
        while (text[size] != 0) ++size;
        // Counts the terminator, so that it is converted and included in the returned size.
        ++size;
    } else {
        size = static_cast<size_t>(length);
    }

    std::string converted;
    converted.reserve(size);
    bool defaulted = false;
    for (size_t i = 0; i < size;) {
        const char32_t cp = Utf16Decode(text, size, i);
        if (codePage == CP_UTF8) {
            Utf8Append(converted, cp);
            continue;
        }
        // Lone surrogates arrive here as U+FFFD and get the default character. A valid pair is a
        // single code point, so it is replaced by one character, not two.
        const int byte = Cp1252Encode(cp);
        if (byte < 0) {
            // Only the first byte of defaultChar is used.
            converted.push_back(defaultChar != nullptr ? *defaultChar : '?');
            defaulted = true;
        } else {
            converted.push_back(static_cast<char>(byte));
        }
    }
    // Set before Deliver, so the flag is also valid for a size query or when the buffer turns out
    // too small.
    if (usedDefault != nullptr) *usedDefault = defaulted ? TRUE : FALSE;
    return Deliver(converted, out, outSize);
}
