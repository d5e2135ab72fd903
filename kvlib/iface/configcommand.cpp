#include "iface/configcommand.h"

#include <cstring>

#include "iface/chatparser.h"

namespace {

// Longer lines would only be cut by the HUD.
constexpr std::size_t configcommand_MaxLine = 1023;
// What the chat line can hand over, with room to spare.
constexpr std::size_t configcommand_MaxInput = 1024;

bool configcommand_IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

void configcommand_Show(IFACECHATHUD* hud, std::string line) {
    if (!hud) return;
    if (line.size() > configcommand_MaxLine) line.resize(configcommand_MaxLine);
    hud->HudRequest(ChatParser::HudSystemText, static_cast<std::int32_t>(line.size() + 1), line.data());
}

bool configcommand_SameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The words come lower-cased, but a choice setting knows its choices by their own
// letters ("ALL"): the typed word names the choice it spells, whatever its case. Any
// other word stays as typed and selects choice 0.
std::string configcommand_Value(const Kv::IConfig& setting, const std::string& word) {
    for (const std::string& choice : setting.GetChoices())
        if (configcommand_SameIgnoringCase(choice, word)) return choice;
    return word;
}

std::string configcommand_ValueLine(const Kv::IConfig& setting) {
    const std::string* value = setting.GetValueText();
    return setting.GetKey() + " " + (value ? *value : std::string()) + " " + setting.GetRangeText();
}

}  // namespace

std::vector<std::string> SplitConfigWords(std::string_view text) {
    // An empty text is one empty piece.
    std::vector<std::string> words;
    if (text.empty()) words.emplace_back();
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = at;
        while (end < text.size() && !configcommand_IsSpace(text[end])) ++end;
        words.emplace_back(text.substr(at, end - at));
        if (end == text.size()) break;
        while (end < text.size() && configcommand_IsSpace(text[end])) ++end;
        at = end;
    }
    return words;
}

void ExecuteConfigCommand(const char* line, IFACECHATHUD* hud, ConfigManagerImpl* settings) {
    if (!line || !settings) return;
    std::string copy(line, strnlen(line, configcommand_MaxInput));
    for (char& c : copy)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    const std::vector<std::string> words = SplitConfigWords(copy);
    const std::string key = words.size() > 1 ? words[1] : std::string();

    if (ConfigImpl* setting = settings->Find(key)) {
        if (words.size() > 2) setting->SetText(configcommand_Value(*setting, words[2]));
        configcommand_Show(hud, configcommand_ValueLine(*setting));
        if (words.size() <= 2) configcommand_Show(hud, setting->GetDescription());
        return;
    }
    for (const Kv::IConfig* setting : settings->ListByPrefix(key)) configcommand_Show(hud, configcommand_ValueLine(*setting));
}
