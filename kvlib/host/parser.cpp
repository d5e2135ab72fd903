/*
 * Turns text into a singly linked chain of tokens that the caller must free with DeleteChain.
 * ParseFile reads blocks, cuts them into lines and hands each to ParseLine, which drops comments
 * and either tokenizes the line or calls ParseFile again for an include. TokenizeInto classifies
 * the splitter's pieces and appends to a Chain, so included tokens land exactly where the include
 * stood. Keywords have to be registered before parsing, since they are looked up as each piece
 * arrives. When an exception passes through, each level deletes the tokens it has gathered so far.
 */
#include "host/parser.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>

#include "base/paths.h"
#include "base/tokenizer.h"
#include "host/errorlog.h"
#include "host/exception.h"
#include "host/vfile.h"

// ---- TOKEN ----------------------------------------------------------------

TOKEN::TOKEN(float number) : kind(TokenKind::Float) { value.number = number; }

TOKEN::TOKEN(const char* text) : kind(TokenKind::Text) {
    const std::size_t length = text ? std::strlen(text) : 0;
    value.text = new char[length + 1];
    if (length) std::memcpy(value.text, text, length);
    value.text[length] = '\0';
}

TOKEN::TOKEN(void* reference) : kind(TokenKind::Reference) { value.reference = reference; }

TOKEN::TOKEN(std::int32_t tokenKind, std::int32_t number) : kind(tokenKind) { value.integer = number; }

TOKEN::~TOKEN() { FreeValue(); }

// Setting the pointer to null makes a second call harmless, so the destructor may run after an
// explicit call. Other kinds share the same union and must not reach delete[].
void TOKEN::FreeValue() {
    if (kind == TokenKind::Text) {
        delete[] value.text;
        value.text = nullptr;
    }
}

void TOKEN::DeleteChain() {
    // Walks instead of recursing: a long file makes a long chain.
    TOKEN* walk = next;
    while (walk) {
        TOKEN* following = walk->next;
        delete walk;
        walk = following;
    }
    // The token must come from new and must not be touched after this call. Call it on the head:
    // tokens before this one would keep a dangling next.
    delete this;
}

// The kind stays Text while the value becomes null, so later readers of the token have to expect a
// null text.
std::unique_ptr<char[]> TOKEN::TakeText() {
    if (kind != TokenKind::Text) return nullptr;
    std::unique_ptr<char[]> text(value.text);
    value.text = nullptr;
    return text;
}

// ---- conversions ----------------------------------------------------------

namespace {

bool IsCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The leading decimal integer, clamped to 32 bits; 0 when none.
std::int32_t LeadingInteger(const char* text) {
    while (IsCSpace(*text)) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    long long magnitude = 0;
    for (; IsDigit(*text); ++text) {
        magnitude = magnitude * 10 + (*text - '0');
        // Capping at each step keeps the next multiplication far inside 64 bits however many
        // digits follow. "99999999999" stays at 4294967296 and is then clamped to 2147483647.
        if (magnitude > 1LL << 32) magnitude = 1LL << 32;  // far enough past either limit
    }
    const long long signedValue = negative ? -magnitude : magnitude;
    return static_cast<std::int32_t>(std::clamp<long long>(signedValue, INT32_MIN, INT32_MAX));
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (AsciiLower(*a) != AsciiLower(*b)) return false;
    // The loop stops at the first terminator, so this is true only if both texts end together;
    // "set" and "sets" differ here.
    return *a == *b;
}

bool IsBlankStart(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// A token, or null when its memory can't be had (the chain goes on without it).
template <class... Args>
TOKEN* MakeToken(Args... args) {
    try {
        return new TOKEN(args...);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Lets unique_ptr close the file handle on every way out of ParseFile, exceptions included.
struct HandleCloser {
    void operator()(kvVFile* handle) const { kvVFile_Close(handle); }
};

// Gives differently written names of one file the same key, so that "A.txt" and "a.txt" match in
// the check for files being read.
std::string IncludeKey(const std::string& name) {
    std::string key = NormalizePath(name, false);
    std::transform(key.begin(), key.end(), key.begin(), AsciiLower);
    return key;
}

}  // namespace

// Marks out the longest valid number by hand and converts only that part. "1.5e3x" gives 1500,
// while "2e" gives 2 because an exponent without digits is left out.
double LeadingDecimal(const char* text) {
    if (text == nullptr) return 0;
    while (IsCSpace(*text)) ++text;
    const char* start = text;
    const char* p = text;
    if (*p == '+' || *p == '-') ++p;
    const char* digitsStart = p;
    while (IsDigit(*p)) ++p;
    bool anyDigit = p != digitsStart;
    if (*p == '.') {
        const char* fraction = ++p;
        while (IsDigit(*p)) ++p;
        anyDigit = anyDigit || p != fraction;
    }
    if (!anyDigit) return 0;
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        if (*q == '+' || *q == '-') ++q;
        if (IsDigit(*q)) {
            while (IsDigit(*q)) ++q;
            p = q;
        }
    }
    std::string number(start, p);
    const bool negative = number[0] == '-';
    // from_chars accepts no leading plus, so the sign is taken off here and a minus is put back on
    // the result.
    if (number[0] == '+' || number[0] == '-') number.erase(0, 1);
    double result = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), result);
    (void)end;
    if (error == std::errc::result_out_of_range) {
        // Too large or too small for a double: what the C conversion gives.
        const std::size_t e = number.find_first_of("eE");
        // from_chars reports both directions with one error code, so the sign of the exponent
        // tells them apart: "1e-999" becomes 0, "1e999" becomes HUGE_VAL.
        const bool tiny = e != std::string::npos && number[e + 1] == '-';
        result = tiny ? 0.0 : HUGE_VAL;
    }
    return negative ? -result : result;
}

// ---- PARSER ---------------------------------------------------------------

void PARSER::Chain::Append(TOKEN* token) {
    // Null comes from a token without memory or from an include that yielded nothing; either way
    // the chain stays as it was.
    if (token == nullptr) return;
    if (tail) tail->next = token;
    else head = token;
    // The token may head a whole chain, as an included file's does. The walk below moves tail to
    // its real end; otherwise the next append would cut off the rest.
    tail = token;
    while (tail->next) tail = tail->next;
}

// The other chain is emptied so that its tokens have one owner and can't be deleted twice.
void PARSER::Chain::Append(Chain& other) {
    Append(other.head);
    other.head = other.tail = nullptr;
}

void PARSER::Chain::Delete() {
    if (head) head->DeleteChain();
    head = tail = nullptr;
}

PARSER::PARSER() : keywords(new LIST()) {}

PARSER::~PARSER() { keywords->DeleteAll(); }

bool PARSER::AddKeyword(const char* text, std::int32_t id, BYTE caseSensitive) {
    auto node = std::make_unique<LIST>();
    node->SetOwnedData(new PARSERKEYWORD{text, id + TokenKind::Keyword, caseSensitive});
    keywords->Append(node.release());
    return true;
}

// Searches in the order of registration and skips the head node, which has no data. The whole
// piece must match, so a keyword is found only where the separators cut it out as a piece of its
// own.
const PARSERKEYWORD* PARSER::FindKeyword(const char* piece) const {
    for (const LIST* node = keywords->next; node; node = node->next) {
        const auto* keyword = static_cast<const PARSERKEYWORD*>(node->data);
        if (keyword == nullptr || keyword->text == nullptr) continue;
        const bool match = keyword->caseSensitive ? std::strcmp(keyword->text, piece) == 0
                                                  : EqualIgnoringCase(keyword->text, piece);
        if (match) return keyword;
    }
    return nullptr;
}

// Gathers quoted text after its opening quote. False when the pieces run out
// before the closing quote; true when the text is finished, by the closing
// quote or by a piece that would make it too long (that piece is lost).
bool PARSER::ReadQuoted(TOKENIZER& splitter, std::string& text) {
    while (const char* piece = splitter.Next()) {
        const char* rest = piece;
        // A quote or backslash has a meaning only at the start of what is left of a piece; further
        // in, it is copied as plain text. Blank pieces are kept too, because the skipping in
        // TokenizeInto doesn't apply here.
        while (*rest) {
            if (*rest == '"') return true;  // the rest of this piece goes with the quote
            if (*rest == '\\') {
                char escaped = '\0';
                if (rest[1] == 'r') escaped = '\r';
                if (rest[1] == 'n') escaped = '\n';
                // A backslash at the end of a piece has no partner, so stepping by two there would
                // run past the terminator.
                rest += rest[1] ? 2 : 1;
                if (escaped) {
                    if (text.size() + 1 > MaxQuoted) return true;
                    text += escaped;
                }
                continue;  // what follows the escape counts as a piece of its own
            }
            const std::size_t length = std::strlen(rest);
            if (text.size() + length > MaxQuoted) return true;
            text.append(rest, length);
            break;
        }
    }
    return false;
}

void PARSER::TokenizeInto(TOKENIZER& splitter, Chain& chain) {
    while (const char* piece = splitter.Next()) {
        if (IsBlankStart(piece[0])) continue;
        // Keywords are tried before numbers and quotes, so a registered word wins even if it looks
        // like either.
        if (const PARSERKEYWORD* keyword = FindKeyword(piece)) {
            chain.Append(MakeToken(keyword->kind, 0));
            continue;
        }
        const std::int32_t i = LeadingInteger(piece);
        const float f = static_cast<float>(LeadingDecimal(piece));
        // A zero value can also mean "not a number", so the leading digit decides: "0" and "0.0"
        // become integer 0, while "abc" goes on to become text.
        if (piece[0] == '0' && f == 0) {
            chain.Append(MakeToken(TokenKind::Integer, 0));
            continue;
        }
        // A value close to its integer part becomes an Integer token: "3.0" gives integer 3, "2.5"
        // a float. "3000000000" also becomes a float, because its integer part was clamped to
        // 2147483647. Readers that want a float must therefore accept both kinds.
        if (f != 0 && std::fabs(f - static_cast<float>(i)) > 0.0001f) {
            chain.Append(MakeToken(f));
            continue;
        }
        // Only the leading number counts, so "12abc" becomes integer 12.
        if (i != 0) {
            chain.Append(MakeToken(TokenKind::Integer, i));
        } else if (piece[0] == '"') {
            std::string text;
            // An unclosed quote yields no token at all, and the pieces read for it are used up.
            if (ReadQuoted(splitter, text)) chain.Append(MakeToken(text.c_str()));
        } else {
            chain.Append(MakeToken(piece));
        }
    }
}

TOKEN* PARSER::Tokenize(TOKENIZER& splitter) {
    Chain chain;
    try {
        TokenizeInto(splitter, chain);
    } catch (...) {
        // Chain has no destructor, so tokens gathered before the exception have to be freed here.
        chain.Delete();
        throw;
    }
    return chain.head;
}

TOKEN* PARSER::ParseString(const char* text, const char* separators) {
    TOKENIZER splitter(text, separators);
    return Tokenize(splitter);
}

void PARSER::ParseLine(std::string& line, const char* separators, Chain& chain) {
    // Cutting the comment first keeps an include that is commented out from being read.
    const std::size_t comment = line.find("//");
    if (comment != std::string::npos) line.erase(comment);
    const std::size_t include = line.find("#include ");
    if (include == std::string::npos) {
        // Each line gets its own splitter, so a quoted text can't continue on the next line.
        TOKENIZER splitter(line.c_str(), separators);
        TokenizeInto(splitter, chain);
        return;
    }
    const std::size_t open = line.find('"', include);
    // A missing opening quote passes npos on, so the single test below covers both quotes.
    const std::size_t close = open == std::string::npos ? open : line.find('"', open + 1);
    if (close == std::string::npos) throw EXCEPTION("PARSER : Error parsing '#include' command");
    const std::string name = line.substr(open + 1, close - open - 1);
    if (name.size() > MaxFileName) {
        LogMessage("@E PARSER : '#include' file name of %zu characters is longer than %zu", name.size(),
                   MaxFileName);
        throw EXCEPTION("PARSER : Error parsing '#include' command");
    }
    // The included file replaces its whole line: anything before or after the directive there
    // yields no token.
    TOKEN* included = ParseFile(name.c_str(), separators);
    chain.Append(included);
}

TOKEN* PARSER::ParseFile(const char* fileName, const char* separators) {
    if (fileName == nullptr) throw EXCEPTION("PARSER : File not found %s", "(null)");
    const std::string key = IncludeKey(fileName);
    if (std::find(includeChain.begin(), includeChain.end(), key) != includeChain.end()) {
        // Reading it again would never end; the rest of the including file still counts.
        LogMessage("@E PARSER : '#include' of %s skipped: the file is already being read", fileName);
        return nullptr;
    }

    std::unique_ptr<kvVFile, HandleCloser> handle(
        kvVFile_OpenNewSystem(nullptr, VFileKind::Disk, fileName, nullptr, VFileOpen::ReadOnly));
    if (!handle || !handle->file) throw EXCEPTION("PARSER : File not found %s", fileName);
    Kv::VFile& file = *handle->file;

    includeChain.push_back(key);
    // Takes the key off again on return and on exception. The list thus holds only files still
    // being read: a file may be included twice in a row, but not from within itself.
    struct ChainGuard {
        std::vector<std::string>& files;
        ~ChainGuard() { files.pop_back(); }
    } guard{includeChain};

    Chain chain;
    try {
        std::string line;
        bool lineCut = false;
        bool first = true;
        char block[4096];
        while (file) {
            file.read(block, sizeof block);
            const std::streamsize count = file.gcount();
            if (count <= 0) break;
            if (first) {
                const auto lead = static_cast<unsigned char>(block[0]);
                // Only the first byte of the file is judged. Tab and line ends pass, but a UTF-8
                // byte order mark begins with 239 and makes the file count as binary. Nothing has
                // been appended yet, so returning here leaks no token.
                if ((lead < 32 && lead != 9 && lead != 10 && lead != 13) || lead >= 128) return nullptr;
                first = false;
            }
            for (std::streamsize n = 0; n < count; ++n) {
                const char c = block[n];
                // Either character ends a line, so "\r\n" passes one extra empty line to
                // ParseLine.
                if (c == '\n' || c == '\r') {
                    ParseLine(line, separators, chain);
                    line.clear();
                    lineCut = false;
                } else if (line.size() < LineBuffer - 1) {
                    line += c;
                } else if (!lineCut) {
                    LogMessage("@W PARSER : %s: line cut to %zu characters", fileName, LineBuffer - 1);
                    lineCut = true;
                }
            }
        }
        // The last line may lack a line end and would be lost without this call.
        if (!line.empty()) ParseLine(line, separators, chain);
    } catch (...) {
        chain.Delete();
        throw;
    }
    return chain.head;
}
