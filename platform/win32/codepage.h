// Text conversions shared inside the layer, where client text leaves the process.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Windows-1252 client text to UTF-8; the five undefined bytes become U+FFFD.
std::string Cp1252ToUtf8(std::string_view text);
// UTF-8 to UTF-16; every malformed sequence becomes one U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);

}  // namespace platform
