/*
 * Reads index files whose entries look like: set 5 "name", 1.5; and passes each finished entry to
 * a resource or text manager. The shared helpers register the keywords and handle what stands
 * between entries: comments, bank words and "set". Each reader then walks the token chain with its
 * own state machine, in which a token that doesn't fit throws. The current bank carries over from
 * entry to entry until another bank word appears. Entries are added at their semicolon, so those
 * before a bad token have already reached the manager when the exception leaves.
 */
#include "host/rscfile.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "definitions/baseresourcemgr.h"
#include "definitions/textrscmgr.h"
#include "host/errorlog.h"
#include "host/exception.h"
#include "host/parser.h"

namespace {

constexpr std::int32_t KeySet = 1;
constexpr std::int32_t KeyComma = 2;
constexpr std::int32_t KeySemicolon = 3;
constexpr std::int32_t KeyCommentOpen = 4;
constexpr std::int32_t KeyCommentClose = 5;
// Bank words take the ids from here up, and StepBetweenEntries treats every id in that range as a
// bank. Other keywords must stay below it.
constexpr std::int32_t KeyFirstBank = 10;

// Comma and semicolon are both separators and registered keywords, so they arrive as tokens even
// when written directly after a name or number. The quote must be here for quoted names to be
// recognised.
constexpr const char* Separators = "\n\r []\",;";
constexpr std::size_t MaxTexts = 200;

// A word's position in its row is its bank number, so reordering a row changes the bank of
// existing entries. The kind indexes the rows unchecked; CanRead has to accept it first.
const std::vector<const char*>& BankWords(int kind) {
    static const std::vector<const char*> rows[4] = {
        {"FREE", "PARTICLES", "DECALS", "MISC", "WEAPONS", "ITEM"},
        {"FREE", "STATIC", "WEAPON", "PLAYER", "MISC", "ITEM"},
        {"FREE", "SFX", "LOP", "VOX", "LVL", "FIR", "HIT"},
        {"FREE", "DIALOG", "STATEMENT", "GUI", "TERMINAL", "MENU", "MISC", "ITEMDESC", "HELPTEXT", "HINTOFTHEDAY",
         "LUA"},
    };
    return rows[kind];
}

bool IsKnownKind(int kind) { return kind >= RscKind::Textures && kind <= RscKind::Texts; }

// The parser keeps only the pointers. These are literals, which outlive it.
void AddKeywords(PARSER& parser, int kind) {
    parser.AddKeyword("set", KeySet, 1);
    parser.AddKeyword(",", KeyComma, 1);
    parser.AddKeyword(";", KeySemicolon, 1);
    parser.AddKeyword("/*", KeyCommentOpen, 1);
    parser.AddKeyword("*/", KeyCommentClose, 1);
    const auto& banks = BankWords(kind);
    for (std::size_t i = 0; i < banks.size(); ++i)
        parser.AddKeyword(banks[i], KeyFirstBank + static_cast<std::int32_t>(i), 1);
}

// Frees the whole chain when a reader returns or throws. unique_ptr doesn't call it for null,
// which is what an empty file gives.
struct ChainDeleter {
    void operator()(TOKEN* token) const { token->DeleteChain(); }
};
using TokenChain = std::unique_ptr<TOKEN, ChainDeleter>;

bool IsKeyword(const TOKEN* token, std::int32_t id) { return token->kind == TokenKind::Keyword + id; }

bool IsNumber(const TOKEN* token) {
    return token->kind == TokenKind::Integer || token->kind == TokenKind::Float;
}

// Call it only after IsNumber. The parser turns "3.0" into an integer token, so a parameter can
// arrive as either kind.
float NumberOf(const TOKEN* token) {
    return token->kind == TokenKind::Integer ? static_cast<float>(token->value.integer) : token->value.number;
}

// An unset text reads as empty, so callers can build a string from it without a check.
const char* TextOf(const TOKEN* token) { return token->value.text ? token->value.text : ""; }

// Between entries: "/*" opens a comment, a bank word switches the bank, anything
// but "set" is skipped. True when the token starts an entry.
bool StepBetweenEntries(const TOKEN* token, bool& inComment, WORD& bank) {
    if (inComment) {
        if (IsKeyword(token, KeyCommentClose)) inComment = false;
        return false;
    }
    if (IsKeyword(token, KeyCommentOpen)) {
        inComment = true;
    } else if (token->kind >= TokenKind::Keyword + KeyFirstBank) {
        // Undoes the numbering of AddKeywords: "ITEM" in the first row has kind 1024 + 10 + 5 and
        // gives bank 5.
        bank = static_cast<WORD>(token->kind - TokenKind::Keyword - KeyFirstBank);
    }
    return IsKeyword(token, KeySet);
}

// A kind this file knows, a manager to fill and a file to read; what is missing is logged.
bool CanRead(int kind, const void* manager, const char* path) {
    // Comes first because an unknown kind has no row of bank words; it is refused without a log
    // line.
    if (!IsKnownKind(kind)) return false;
    if (!manager || !path) {
        LogMessage("RSCFILE : No manager or file to read\n");
        return false;
    }
    return true;
}

}  // namespace

bool ReadResourceIndex(BASEHOST* /*host*/, const char* path, int kind, BASERESOURCEMGR* manager) {
    if (!CanRead(kind, manager, path)) return false;

    PARSER parser;
    AddKeywords(parser, kind);
    // A file that yields no tokens leaves the chain null; the loop is then skipped and the result
    // is still true.
    TokenChain chain(parser.ParseFile(path, Separators));

    enum class State { Between, ExpectIndex, ExpectName1, AfterName, AfterComma, AfterParam, ExpectParam };
    State state = State::Between;
    bool inComment = false;
    // Entries before the first bank word go to bank 0, the one named "FREE".
    WORD bank = 0;
    std::int32_t index = 0;
    std::string name1, name2;
    bool hasName2 = false;
    // The block lives across entries: only its first four values go back to
    // "not given" after an entry with parameters.
    std::array<float, BASERESOURCEMGR::ParamCount> params;
    params.fill(BASERESOURCEMGR::ParamNotGiven);
    int count = 0;

    // The usual path is Between, ExpectIndex, ExpectName1, AfterName, then back at the semicolon.
    // A comma leads to a second name or to the first parameter, and after a parameter only numbers
    // may follow.
    for (const TOKEN* token = chain.get(); token; token = token->next) {
        switch (state) {
        case State::Between:
            if (StepBetweenEntries(token, inComment, bank)) state = State::ExpectIndex;
            break;
        case State::ExpectIndex:
            if (token->kind != TokenKind::Integer) throw EXCEPTION("RSCFILE : Bad token, Index expected. File:%s", path);
            index = token->value.integer;
            state = State::ExpectName1;
            break;
        case State::ExpectName1:
            if (token->kind != TokenKind::Text)
                throw EXCEPTION("RSCFILE : Bad token, Name1 expected, %i %i. File:%s", index, bank, path);
            name1 = TextOf(token);
            // Cleared for each entry, or the second name of an earlier one would be passed on with
            // this one.
            hasName2 = false;
            count = 0;
            state = State::AfterName;
            break;
        case State::AfterName:
            if (IsKeyword(token, KeyComma)) {
                state = State::AfterComma;
            } else if (IsKeyword(token, KeySemicolon)) {
                // This way out is for entries without parameters; one that has any ends in
                // AfterParam.
                if (hasName2)
                    manager->AddFile(name1.c_str(), name2.c_str(), static_cast<WORD>(index), bank);
                else
                    manager->AddFile(name1.c_str(), static_cast<WORD>(index), bank);
                state = State::Between;
            } else {
                throw EXCEPTION("RSCFILE : Bad token, ; or , expected. File:%s", path);
            }
            break;
        case State::AfterComma:
            if (token->kind == TokenKind::Text) {
                // Leads back to AfterName, so another text may follow and replaces this one: after
                // "a", "b", "c" the second name is "c".
                name2 = TextOf(token);
                hasName2 = true;
                state = State::AfterName;
            } else if (IsNumber(token)) {
                params[0] = NumberOf(token);
                count = 1;
                state = State::AfterParam;
            } else {
                throw EXCEPTION("RSCFILE : Bad token, Name2 or float expected. File:%s", path);
            }
            break;
        case State::AfterParam:
            if (IsKeyword(token, KeyComma)) {
                // Checked at the comma, before ExpectParam stores the next value, so
                // params[count++] never writes past the array. A full block may still be ended by
                // a semicolon.
                if (count >= BASERESOURCEMGR::ParamCount)
                    throw EXCEPTION("RSCFILE : Bad token, ; expected (too many parameters?). File:%s", path);
                state = State::ExpectParam;
            } else if (IsKeyword(token, KeySemicolon)) {
                if (hasName2)
                    manager->AddFile(name1.c_str(), name2.c_str(), count, params.data(), static_cast<WORD>(index),
                                     bank);
                else
                    manager->AddFile(name1.c_str(), count, params.data(), static_cast<WORD>(index), bank);
                // Runs after AddFile, which still needs the values of this entry.
                for (int i = 0; i < 4; ++i) params[i] = BASERESOURCEMGR::ParamNotGiven;
                state = State::Between;
            } else {
                throw EXCEPTION("RSCFILE : Bad token, ; or , expected. File:%s", path);
            }
            break;
        case State::ExpectParam:
            if (!IsNumber(token)) throw EXCEPTION("RSCFILE : Bad token, int or float expected. File:%s", path);
            params[count++] = NumberOf(token);
            state = State::AfterParam;
            break;
        }
    }
    // An entry still open here is dropped.
    return true;
}

bool ReadTextIndex(BASEHOST* /*host*/, const char* path, const char* fallbackPath, int kind, TEXTRSCMGR* manager) {
    if (!CanRead(kind, manager, path)) return false;

    PARSER parser;
    AddKeywords(parser, kind);
    TokenChain chain;
    try {
        // Any EXCEPTION from the first file leads to the fallback, a malformed include as well as
        // a missing file. Errors in the fallback go to the caller, and so do bad tokens found
        // later in either file.
        chain.reset(parser.ParseFile(path, Separators));
    } catch (const EXCEPTION&) {
        if (!fallbackPath) throw;
        chain.reset(parser.ParseFile(fallbackPath, Separators));
    }

    enum class State { Between, ExpectIndex, ExpectText1, AfterText, ExpectText };
    State state = State::Between;
    bool inComment = false;
    WORD bank = 0;
    std::int32_t index = 0;
    std::vector<std::string> texts;
    bool overLimitLogged = false;

    // Stores up to 200 texts per entry. Further ones are still checked by the state machine but
    // dropped, with one log line for the entry however many there are.
    auto keep = [&](const TOKEN* token) {
        if (texts.size() < MaxTexts) {
            texts.emplace_back(TextOf(token));
        } else if (!overLimitLogged) {
            LogMessage("RSCFILE : More than %i texts, the rest are left out %s Index %i\n", static_cast<int>(MaxTexts),
                       path, index);
            overLimitLogged = true;
        }
    };

    for (const TOKEN* token = chain.get(); token; token = token->next) {
        switch (state) {
        case State::Between:
            if (StepBetweenEntries(token, inComment, bank)) state = State::ExpectIndex;
            break;
        case State::ExpectIndex:
            if (token->kind != TokenKind::Integer)
                throw EXCEPTION("RSCFILE : Bad token, Index expected %s Index %i", path, index);
            index = token->value.integer;
            state = State::ExpectText1;
            break;
        case State::ExpectText1:
            if (token->kind != TokenKind::Text)
                throw EXCEPTION("RSCFILE : Bad token, Name1 expected %s Index %i", path, index);
            // Starting each entry empty also allows a new log line if this one goes over the
            // limit.
            texts.clear();
            overLimitLogged = false;
            keep(token);
            state = State::AfterText;
            break;
        case State::AfterText:
            if (IsKeyword(token, KeyComma)) {
                state = State::ExpectText;
            } else if (IsKeyword(token, KeySemicolon)) {
                // The pointers are collected only now because adding to texts can move the
                // strings. They are valid until the clear below, so they serve for this call
                // alone.
                std::vector<const char*> pointers;
                pointers.reserve(texts.size());
                for (const auto& text : texts) pointers.push_back(text.c_str());
                manager->AddText(static_cast<int>(pointers.size()), pointers.data(), static_cast<WORD>(index), bank);
                texts.clear();
                state = State::Between;
            } else {
                throw EXCEPTION("RSCFILE : Bad token, ; or , expected %s Index %i", path, index);
            }
            break;
        // A comma promises another text, so a comma directly before the semicolon throws.
        case State::ExpectText:
            if (token->kind != TokenKind::Text)
                throw EXCEPTION("RSCFILE : Bad token, String expected %s Index %i", path, index);
            keep(token);
            state = State::AfterText;
            break;
        }
    }
    // An entry without its closing semicolon never reached AddText and is dropped, yet the result
    // is still true.
    return true;
}
