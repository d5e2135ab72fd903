/*
 * Judges a typed character name and puts an accepted one into display form. SetName copies the
 * text and drops the kept verdict, Check judges that copy once and keeps the code, and FormatName
 * rewrites the same buffer, so it needs a Check that gave 0 before it. The verdict returns at the
 * first rule that fails, so the order of its tests decides which code a name with several faults
 * gets.
 */
#include "mainmenu/uinamecheck.h"

#include <cstring>

namespace {

bool NameCheck_IsSeparator(char c) { return c == ' ' || c == '\'' || c == '-'; }
bool NameCheck_IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// strchr also finds the terminator of its string, so without the first test '\0' would count as a
// vowel.
bool NameCheck_IsVowel(char c) { return c != '\0' && std::strchr("AEIOUaeiou", c) != nullptr; }
char NameCheck_Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char NameCheck_Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Whether `run` characters in a row all pass the test.
template <class Test>
bool NameCheck_HasRun(const char* text, std::int32_t length, std::int32_t run, Test test) {
    std::int32_t inRow = 0;
    for (std::int32_t i = 0; i < length; ++i) {
        inRow = test(text[i]) ? inRow + 1 : 0;
        if (inRow >= run) return true;
    }
    return false;
}

std::int32_t NameCheck_Verdict(const char* text, std::int32_t length) {
    if (!text || length == 0) return 1;
    for (std::int32_t i = 0; i < length; ++i)
        if (!NameCheck_IsLetter(text[i]) && !NameCheck_IsSeparator(text[i])) return 1;
    if (length < 3) return 10;

    bool vowel = false, consonant = false;
    std::int32_t separators = 0, hyphens = 0, apostrophes = 0;
    for (std::int32_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (NameCheck_IsSeparator(c)) {
            ++separators;
            hyphens += c == '-';
            apostrophes += c == '\'';
        } else if (NameCheck_IsVowel(c)) {
            vowel = true;
        } else {
            consonant = true;
        }
    }
    // A name of separators alone sets neither flag and ends here, so "---" gives 8, not 2 or 3.
    if (!vowel || !consonant) return 8;
    if (length == 3 && separators > 0) return 9;
    if (separators > 2 || hyphens > 1 || apostrophes > 1) return 2;

    if (NameCheck_IsSeparator(text[0]) || NameCheck_IsSeparator(text[length - 1])) return 3;
    for (std::int32_t i = 0; i + 1 < length; ++i)
        if (NameCheck_IsSeparator(text[i]) && NameCheck_IsSeparator(text[i + 1])) return 3;
    for (std::int32_t i = 0; i + 2 < length; ++i)
        if (text[i] == text[i + 1] && text[i] == text[i + 2]) return 5;
    // A separator ends a consonant run: "Angstrom" has n, g, s, t, r in a row and gives 6, while
    // "Angs-trom" passes with runs of three and two.
    auto plain = [](char c) { return !NameCheck_IsVowel(c) && !NameCheck_IsSeparator(c); };
    if (NameCheck_HasRun(text, length, 5, plain)) return 6;
    if (NameCheck_HasRun(text, length, 4, NameCheck_IsVowel)) return 7;
    return 0;
}

}  // namespace

void CUINameCheck::SetName(const char* text) {
    name.reset();
    hasText = checked = 0;
    length = result = 0;
    if (!text || !*text) return;
    const std::size_t size = std::strlen(text);
    name = std::make_unique<char[]>(size + 1);
    std::memcpy(name.get(), text, size + 1);
    hasText = 1;
    length = static_cast<std::int32_t>(size);
}

std::int32_t CUINameCheck::Check() {
    if (!checked) {
        result = NameCheck_Verdict(hasText ? name.get() : nullptr, length);
        checked = 1;
    }
    return result;
}

const char* CUINameCheck::FormatName() {
    if (!checked || result != 0 || !name) return nullptr;
    char* text = name.get();
    // Everything is lowered first, so the second pass only has to raise the first letter and each
    // letter after a separator.
    for (std::int32_t i = 0; i < length; ++i) text[i] = NameCheck_Lower(text[i]);
    for (std::int32_t i = 0; i < length; ++i)
        if (i == 0 || NameCheck_IsSeparator(text[i - 1])) text[i] = NameCheck_Upper(text[i]);
    return text;
}
