// The text parser every text format of the client goes through: pieces become a
// chain of tokens (keywords, numbers, texts), with "//" comments and "#include"
// lines handled for files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/list.h"
#include "platform/win32/types.h"

class TOKENIZER;

namespace TokenKind {
constexpr std::int32_t Text = 1;
constexpr std::int32_t Integer = 2;
constexpr std::int32_t Float = 3;
constexpr std::int32_t Reference = 4;  // not owned; made by the command parser only
constexpr std::int32_t Keyword = 1024;  // a registered keyword's kind is Keyword + id
}  // namespace TokenKind

// One token of a chain. Texts are allocated with new[] and owned by the token.
class TOKEN {
public:
    explicit TOKEN(float number);
    explicit TOKEN(const char* text);  // copies the text; a null text gives an empty one
    explicit TOKEN(void* reference);
    // Integer and keyword tokens.
    TOKEN(std::int32_t kind, std::int32_t number);
    ~TOKEN();  // frees a text it owns; the rest of the chain is left alone
    TOKEN(const TOKEN&) = delete;
    TOKEN& operator=(const TOKEN&) = delete;

    // Frees the text of a text token and nothing else.
    void FreeValue();
    // Frees every token after this one, then this one.
    void DeleteChain();
    // Hands the text of a text token to the caller, leaving null in its place.
    std::unique_ptr<char[]> TakeText();

    union {
        std::int32_t integer;
        float number;
        char* text;
        void* reference;
    } value;
    std::int32_t kind;
    TOKEN* next = nullptr;
};

struct PARSERKEYWORD {
    const char* text;  // the caller's text, not copied
    std::int32_t kind;
    BYTE caseSensitive;
};

class PARSER {
public:
    static constexpr std::size_t LineBuffer = 6000;  // a line keeps at most LineBuffer - 1 characters
    static constexpr std::size_t MaxFileName = 127;
    static constexpr std::size_t MaxQuoted = 5998;

    PARSER();
    ~PARSER();  // frees the entries, never the keyword texts
    PARSER(const PARSER&) = delete;
    PARSER& operator=(const PARSER&) = delete;

    // Appends a keyword of kind id + 1024; the first of equal texts wins. The text
    // must outlive the parser. Always true.
    bool AddKeyword(const char* text, std::int32_t id, BYTE caseSensitive);

    // The tokens of a whole file read through the virtual file system, includes
    // in place; null when it yields none (an empty or binary file). Throws
    // EXCEPTION "PARSER : File not found %s" and
    // "PARSER : Error parsing '#include' command". An include of a file that is
    // already being read is logged and skipped.
    TOKEN* ParseFile(const char* fileName, const char* separators);
    // The tokens of one text, without comments or includes; null when none.
    TOKEN* ParseString(const char* text, const char* separators);
    // The tokens of the rest of the splitter's text.
    TOKEN* Tokenize(TOKENIZER& splitter);

private:
    struct Chain {
        TOKEN* head = nullptr;
        TOKEN* tail = nullptr;
        void Append(TOKEN* token);
        void Append(Chain& other);  // takes the other's tokens
        void Delete();
    };

    void TokenizeInto(TOKENIZER& splitter, Chain& chain);
    const PARSERKEYWORD* FindKeyword(const char* piece) const;
    bool ReadQuoted(TOKENIZER& splitter, std::string& text);
    void ParseLine(std::string& line, const char* separators, Chain& chain);

    LIST* keywords;  // head without data; entries own their PARSERKEYWORD
    std::vector<std::string> includeChain;  // files being read, normalised and in lower case
};

// The leading decimal number of a text, as the parser reads numbers: optional
// sign, digits with an optional fraction and exponent; no hex, "inf" or "nan".
// 0 when the text does not begin with one.
double LeadingDecimal(const char* text);
