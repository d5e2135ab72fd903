// The text functions of the overlay and the information windows. Their texts are often
// names from the server, so each stops at the text's end whatever it holds.
#include <string>

#include "engine/Bitmap/gfxutil.h"
#include "iface/ifaceauxwindow.h"

namespace {

// The C locale's classes, so that bytes above 127 are neither blank nor letters.
bool ifaceauxwindow_text_Space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool ifaceauxwindow_text_Alnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

constexpr const char* ifaceauxwindow_text_Ellipsis = "...";

}  // namespace

std::string CapitalizeWords(const std::string& text) {
    std::string out = text;
    bool wordStart = true;
    for (char& c : out) {
        if (wordStart && !ifaceauxwindow_text_Space(c) && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        wordStart = ifaceauxwindow_text_Space(c);
    }
    return out;
}

std::string TrimText(const std::string& text, bool alphanumericOnly) {
    auto goes = [alphanumericOnly](char c) {
        return alphanumericOnly ? !ifaceauxwindow_text_Alnum(c) : ifaceauxwindow_text_Space(c);
    };
    std::size_t begin = 0, end = text.size();
    while (begin < end && goes(text[begin])) ++begin;
    while (end > begin && goes(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

std::string TruncateToWidth(const std::string& text, std::int32_t width, FONTBITMAP* font, bool ellipsis) {
    if (!font) return text;
    if (font->GetTextWidth(text.c_str(), 1.0f) <= width) return text;
    // A font that cannot measure the ellipsis cannot measure the cut either.
    if (font->GetTextWidth(ifaceauxwindow_text_Ellipsis, 1.0f) == 0) return text;
    const std::int32_t limit = ellipsis ? width - 1 : width;
    std::string out;
    for (char c : text) {
        out.push_back(c);
        if (font->GetTextWidth(out.c_str(), 1.0f) > limit) break;
    }
    if (ellipsis) out += ifaceauxwindow_text_Ellipsis;
    return out;
}

std::string ReplaceAll(const std::string& text, const std::string& pattern, const std::string& replacement) {
    // An empty pattern (a missing language text) would match without end.
    if (pattern.empty()) return text;
    std::string out = text;
    for (std::size_t at = out.find(pattern); at != std::string::npos; at = out.find(pattern, at)) {
        out.replace(at, pattern.size(), replacement);
        at += replacement.size();
    }
    return out;
}

std::string RemoveAll(const std::string& text, const std::string& pattern) { return ReplaceAll(text, pattern, ""); }

std::string FormatStatusLetters(const std::array<std::uint8_t, 6>& flags) {
    static constexpr char letters[6] = {'P', 'A', 'D', 'R', 'C', 'S'};
    std::string out;
    for (int i = 0; i < 3; ++i)
        if (flags[static_cast<std::size_t>(i)]) out.push_back(letters[i]);
    if (!out.empty()) out.push_back(' ');
    for (int i = 3; i < 6; ++i)
        if (flags[static_cast<std::size_t>(i)]) out.push_back(letters[i]);
    return out.empty() ? "N/A" : out;
}
