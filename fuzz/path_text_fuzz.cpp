// Paths in their text form: the input is everything after the "PATH" tag.
#include <string>

#include "fuzz/path_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    pathfuzz::Check("PATH" + std::string(fuzz::Bytes(data, size)));
    return 0;
}
