// Paths in their binary form: the input's first two bytes are the header's channel bits
// (its upper half is always the binary mark), the rest the key blocks.
#include <string>

#include "fuzz/path_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = fuzz::Bytes(data, size);
    std::string bytes(input.substr(0, 2));
    bytes.resize(2, '\0');
    bytes += std::string("\x01\x10", 2);
    bytes += input.substr(input.size() < 2 ? input.size() : 2);
    pathfuzz::Check(bytes);
    return 0;
}
