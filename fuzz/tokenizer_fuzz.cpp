// The string splitter: the first byte says how many separator characters follow,
// the rest is the text.
#include <cstring>
#include <string>

#include "base/tokenizer.h"
#include "fuzz/fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input = fuzz::Bytes(data, size);
    if (input.empty()) return 0;
    const std::size_t count = std::min<std::size_t>(static_cast<std::uint8_t>(input[0]) % 8, input.size() - 1);
    const std::string separators = fuzz::Text(input.substr(1, count));
    const std::string text = fuzz::Text(input.substr(1 + count));

    TOKENIZER splitter(text.c_str(), separators.c_str());
    std::string joined;
    bool cut = false;
    // Every call yields at least one character, so the text bounds the calls.
    for (std::size_t calls = 0; calls <= text.size() + 1; ++calls) {
        const char* piece = splitter.Next();
        if (!piece) {
            // Nothing is lost unless a piece was cut at the limit.
            if (!cut) FUZZ_CHECK(joined == text);
            return 0;
        }
        const std::size_t length = std::strlen(piece);
        FUZZ_CHECK(length > 0 && length <= TOKENIZER::MaxPiece);
        if (length == TOKENIZER::MaxPiece) cut = true;
        joined += piece;
    }
    fuzz::Violated("the splitter never ran out of pieces");
}
