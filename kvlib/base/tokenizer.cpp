#include "base/tokenizer.h"

#include <cstring>

#include "host/errorlog.h"
#include "host/exception.h"

TOKENIZER::TOKENIZER(const char* source, const char* separatorSet) {
    if (source == nullptr || separatorSet == nullptr) throw EXCEPTION("TOKENIZER : Bad Parameters");
    text = source;
    separators = separatorSet;
}

bool TOKENIZER::IsSeparator(char c) const { return c != '\0' && separators.find(c) != std::string::npos; }

const char* TOKENIZER::Next() {
    if (position >= text.size()) return nullptr;
    std::size_t end = position + 1;
    if (!IsSeparator(text[position])) {
        while (end < text.size() && !(IsSeparator(text[end]) && text[end - 1] != '\\')) ++end;
    }
    std::size_t length = end - position;
    if (length > MaxPiece) {
        // Keeping the piece whole would need an unbounded buffer; a cut piece
        // still keeps the count of pieces the reader expects.
        LogMessage("@W TOKENIZER : piece of %zu characters cut to %zu", length, MaxPiece);
        length = MaxPiece;
    }
    std::memcpy(piece, text.data() + position, length);
    piece[length] = '\0';
    position = end;
    return piece;
}
