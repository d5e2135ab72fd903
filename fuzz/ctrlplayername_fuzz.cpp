// The object-log name the controller makes of the name the server gives the player: the
// input is the name (cut at its first zero). The result is never empty, holds only
// letters, digits, blanks, '-' and '_', is the name's own such characters in order, or
// else the fixed name.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzzsupport.h"
#include "worldactor/player/basectrlplayer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string given(reinterpret_cast<const char*>(data), size);
    const std::string name = given.substr(0, given.find('\0'));
    const std::string made = BASECTRLPLAYER::ObjectLogName(name.c_str());
    FUZZ_CHECK(!made.empty());
    std::string kept;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == ' ' || c == '-' || c == '_') kept.push_back(c);
    }
    for (const char c : made) {
        const auto u = static_cast<unsigned char>(c);
        FUZZ_CHECK(std::isalnum(u) || c == ' ' || c == '-' || c == '_');
    }
    if (kept.find_first_not_of(' ') == std::string::npos)
        FUZZ_CHECK(made == BASECTRLPLAYER::DefaultLogName);
    else
        FUZZ_CHECK(made == kept);
    return 0;
}
