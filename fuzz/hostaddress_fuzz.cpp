// Server addresses as the settings give them: "a.b.c.d" with an optional ":port".
#include <cstring>
#include <string>

#include "fuzz/fuzzsupport.h"
#include "net/addresses.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Folder();  // bad texts are logged
    const std::string text = fuzz::Text(fuzz::Bytes(data, size));

    const std::uint64_t value = ParseHostAddress(text.c_str());
    FUZZ_CHECK(PortOfValue(value) <= 65535);
    // Only texts of 31 characters or more are taken whole, and those carry no port.
    if (text.size() >= 31) FUZZ_CHECK(PortOfValue(value) == 0);
    FUZZ_CHECK(ResolveHostAddress(text.c_str()) == value);

    // The dotted text of any address fits the 20 bytes callers give it, terminated.
    char dotted[24];
    std::memset(dotted, 0x55, sizeof dotted);
    const int length = FormatAddress(AddressOfValue(value), dotted, 20);
    FUZZ_CHECK(length >= 7 && length <= 15 && dotted[length] == '\0');
    for (std::size_t i = 20; i < sizeof dotted; ++i) FUZZ_CHECK(dotted[i] == 0x55);
    return 0;
}
