// The string splitter under the text parser: cuts a text into pieces at a set of
// separator characters, each separator coming out as a piece of its own.
#pragma once

#include <cstddef>
#include <string>

class TOKENIZER {
public:
    static constexpr std::size_t MaxPiece = 255;

    // Keeps copies of both texts; a null text or null separators throws
    // EXCEPTION "TOKENIZER : Bad Parameters".
    TOKENIZER(const char* text, const char* separators);
    TOKENIZER(const TOKENIZER&) = delete;
    TOKENIZER& operator=(const TOKENIZER&) = delete;

    // The next piece, or null when the text is used up. A piece runs up to the
    // first separator not directly preceded by a backslash (the backslash stays);
    // a separator at the current position is a piece by itself. Pieces longer
    // than MaxPiece characters are cut to MaxPiece and the rest of the run is
    // skipped. The result lives in the splitter until the next call.
    const char* Next();

private:
    bool IsSeparator(char c) const;

    std::string text;
    std::string separators;
    std::size_t position = 0;
    char piece[MaxPiece + 1] = {};
};
