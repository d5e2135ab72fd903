// Conversions of the client's 8-bit and UTF-16 texts to UTF-8.
#pragma once

#include <string>
#include <string_view>

// Each byte is taken as a code point below 256.
std::string Latin1ToUtf8(std::string_view text);
// Well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool IsUtf8(std::string_view text);
// Empty when the text is empty or cannot be converted.
std::string WideToUtf8(std::u16string_view text);
