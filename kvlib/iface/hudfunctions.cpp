#include "iface/hudfunctions.h"

#include <cstring>
#include <strings.h>

#include "definitions/characterdefs.h"
#include "definitions/definitions.h"
#include "definitions/textrscmgr.h"
#include "gamebase/InputMgr/inputmgr.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "host/basehost.h"
#include "host/errorlog.h"
#include "host/hostcontext.h"
#include "iface/ifacecolorset.h"
#include "iface/ifaceobject.h"
#include "iface/stringtreenode.h"
#include "worldactor/player/ctrlactor.h"

namespace {

INPUTMGR* hudfunctions_InputManager() {
    HOSTCONTEXT* context = GetIFACEContext();
    if (!context || !context->host) return nullptr;
    INPUTMGR* manager = nullptr;
    context->host->Receive(HostMessage::GetInputManager, sizeof manager, &manager);
    return manager;
}

const char* hudfunctions_Text(std::uint16_t id) {
    HOSTCONTEXT* context = GetIFACEContext();
    const char* text = context && context->texts ? context->texts->GetText(id, 3) : nullptr;
    return text ? text : "";
}

const char* hudfunctions_NotBound() { return hudfunctions_Text(902); }

// What a printf conversion at text[at] ('%') is: the characters it spans, whether it is
// the literal "%%", and whether it takes exactly one string argument.
struct hudfunctions_Conversion {
    std::size_t length = 1;
    bool literal = false;
    bool plainString = false;
};

hudfunctions_Conversion hudfunctions_ConversionAt(const char* text, std::size_t at) {
    hudfunctions_Conversion conversion;
    std::size_t i = at + 1;
    if (text[i] == '%') {
        conversion.length = 2;
        conversion.literal = true;
        return conversion;
    }
    bool star = false;
    while (text[i] && std::strchr("-+ #0", text[i])) ++i;
    while ((text[i] >= '0' && text[i] <= '9') || text[i] == '*') star |= text[i++] == '*';
    if (text[i] == '.') {
        ++i;
        while ((text[i] >= '0' && text[i] <= '9') || text[i] == '*') star |= text[i++] == '*';
    }
    bool sized = false;
    while (text[i] && std::strchr("hlLqjztI", text[i])) {
        sized = true;
        ++i;
    }
    const char kind = text[i];
    if (kind) ++i;
    conversion.length = i - at;
    conversion.plainString = kind == 's' && !star && !sized;
    return conversion;
}

}  // namespace

// ---- texts of the data used as formats

std::int32_t FormatDataText(char* buffer, std::int32_t size, const char* text, const char* argument) {
    if (!buffer || size <= 0) return 0;
    if (!text) text = "";
    if (!argument) argument = "";
    int conversions = 0;
    bool plain = true;
    for (std::size_t at = 0; text[at];) {
        if (text[at] != '%') {
            ++at;
            continue;
        }
        const hudfunctions_Conversion conversion = hudfunctions_ConversionAt(text, at);
        if (!conversion.literal) {
            ++conversions;
            plain &= conversion.plainString;
        }
        at += conversion.length;
    }
    if (conversions == 1 && plain) return FormatString(buffer, size, text, argument);

    // Anything else is shown as written, the argument in place of the first "%s".
    const std::size_t room = static_cast<std::size_t>(size) - 1;
    std::size_t out = 0;
    bool substituted = false;
    auto put = [&](const char* from, std::size_t count) {
        const std::size_t n = count < room - out ? count : room - out;
        std::memcpy(buffer + out, from, n);
        out += n;
    };
    for (std::size_t at = 0; text[at] && out < room;) {
        if (text[at] == '%' && text[at + 1] == '%') {
            put(text + at, 2);
            at += 2;
        } else if (!substituted && text[at] == '%' && text[at + 1] == 's') {
            put(argument, std::strlen(argument));
            substituted = true;
            at += 2;
        } else {
            put(text + at, 1);
            ++at;
        }
    }
    buffer[out] = '\0';
    return static_cast<std::int32_t>(out);
}

// ---- input actions and keys

std::int32_t GetActionIdByName(const char* name) {
    if (!name || !hudfunctions_InputManager()) return 0;
    const char* unknown = INPUTMGR::GetActionName(-1);
    for (std::int32_t action = 0; action <= 254; ++action) {
        const char* actionName = INPUTMGR::GetActionName(action);
        // Ids without an action all answer the same placeholder name: no match.
        if (!actionName || (unknown && std::strcmp(actionName, unknown) == 0)) continue;
        if (strcasecmp(actionName, name) == 0) return action;
    }
    return 0;
}

const char* GetActionKeyName(std::int32_t action) {
    static char joined[128];
    INPUTMGR* manager = hudfunctions_InputManager();
    // Every unbound key holds action 0, so "none" is never a binding.
    if (!manager || action == InputAction::None) return hudfunctions_NotBound();
    const char* names[2] = {};
    int found = 0;
    for (int code = 0; code <= 255 && found < 2; ++code) {
        const std::int16_t* binding = manager->GetBinding(code);
        if (!binding || *binding != action) continue;
        const char* name = INPUTMGR::GetKeyName(code);
        if (name && *name) names[found++] = name;
    }
    if (found == 0) return hudfunctions_NotBound();
    if (found == 1) return names[0];
    FormatString(joined, sizeof joined, "%s/%s", names[0], names[1]);
    return joined;
}

// ---- chat channels and emotes

const char* GetChatChannelName(std::int32_t channel, std::uint32_t subChannel, char* buffer, std::int32_t size) {
    if (channel == 5 && subChannel < 32 && buffer && size > 0) {
        const char* own = hudfunctions_Text(static_cast<std::uint16_t>(650 + subChannel));
        const std::size_t n = strnlen(own, static_cast<std::size_t>(size) - 1);
        std::memcpy(buffer, own, n);
        buffer[n] = '\0';
    }
    if (channel >= 0 && channel <= 5) return hudfunctions_Text(static_cast<std::uint16_t>(20 + channel));
    if (channel == 253) return hudfunctions_Text(27);
    if (channel == 254) return hudfunctions_Text(28);
    return hudfunctions_Text(29);
}

std::vector<const Def::CustomAnimString*> ListCustomAnimStrings() {
    std::vector<const Def::CustomAnimString*> rows;
    if (!Def::HasDatabase()) return rows;
    for (const Def::CustomAnimString& row : Def::GetCustomAnimStrings()) rows.push_back(&row);
    return rows;
}

void TriggerChatEmote(const char* text, const STRINGTREENODE* keywords, BASEWORLDACTOR* actor) {
    if (!text || !*text || !keywords || !actor) return;
    // Words are looked up from a 64-byte buffer: up to 62 letters, 63 when the word
    // ends the text.
    constexpr std::size_t kLongest = 62;
    const std::size_t length = std::strlen(text);
    auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    for (std::size_t at = 0; at < length;) {
        if (!isLetter(text[at])) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < length && isLetter(text[end])) ++end;
        const std::size_t letters = end - at;
        if (letters <= kLongest || (letters == kLongest + 1 && end == length)) {
            char word[kLongest + 2];
            for (std::size_t i = 0; i < letters; ++i) {
                const char c = text[at + i];
                word[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
            }
            word[letters] = '\0';
            if (const char* animation = STRINGTREENODE::Find(keywords, word)) {
                // {animation name, duration}: a pointer, then a float at byte 8.
                unsigned char block[16] = {};
                const float duration = 0.1f * static_cast<float>(length);
                std::memcpy(block, &animation, sizeof animation);
                std::memcpy(block + 8, &duration, sizeof duration);
                actor->ProcessMessage(120, sizeof block, block);
                return;
            }
        }
        at = end;
    }
    actor->ProcessMessage(120, 0, nullptr);
}

// ---- name-plate colours

namespace {

void hudfunctions_PickColor(IFACECOLOR IFACECOLORSET::*entry, IFACECOLOR* colour) {
    if (!colour) return;
    const IFACECOLORSET* set = GetIFACEColorSet();
    *colour = set ? set->*entry : IFACECOLOR{};
    // A channel of 0 would read as "no colour" where the plate is drawn.
    for (int i = 0; i < 3; ++i)
        if (colour->c[i] < 1.0f) colour->c[i] = 1.0f;
    colour->c[3] = 255.0f;
}

}  // namespace

void GetCombatLevelColor(std::int32_t levelA, std::int32_t levelB, IFACECOLOR* colour) {
    const std::int64_t d = std::int64_t{levelB} - levelA;
    if (d < -25) hudfunctions_PickColor(&IFACECOLORSET::BBCombatLevelVeryLow, colour);
    else if (d <= 5) hudfunctions_PickColor(&IFACECOLORSET::BBCombatLevelEqual, colour);
    else if (d <= 10) hudfunctions_PickColor(&IFACECOLORSET::BBCombatLevelHigher, colour);
    else hudfunctions_PickColor(&IFACECOLORSET::BBCombatLevelVeryHigh, colour);
}

void GetSympathyColor(std::int32_t kind, IFACECOLOR* colour) {
    if (kind == 3) hudfunctions_PickColor(&IFACECOLORSET::BBBadFS, colour);
    else if (kind == 2) hudfunctions_PickColor(&IFACECOLORSET::BBNeutralFS, colour);
    else hudfunctions_PickColor(&IFACECOLORSET::BBGoodFS, colour);
}

void GetSpiritlightColor(std::int32_t spiritlight, IFACECOLOR* colour) {
    if (spiritlight < -63) hudfunctions_PickColor(&IFACECOLORSET::BBBadSL, colour);
    else if (spiritlight < 0) hudfunctions_PickColor(&IFACECOLORSET::BBNeutralSL, colour);
    else hudfunctions_PickColor(&IFACECOLORSET::BBGoodSL, colour);
}

// ---- items

bool IsItemTypeUsable(CTRLACTOR* controller, std::int32_t itemType) {
    if (!controller) return false;
    // {16-bit sub-command, 6 bytes, 16-bit item type, 6 bytes}
    unsigned char block[16] = {};
    const std::uint16_t subCommand = 162;
    const auto type = static_cast<std::uint16_t>(itemType);
    block[0] = static_cast<unsigned char>(subCommand & 0xFF);
    block[1] = static_cast<unsigned char>(subCommand >> 8);
    block[8] = static_cast<unsigned char>(type & 0xFF);
    block[9] = static_cast<unsigned char>(type >> 8);
    return controller->Receive(108, sizeof block, block);
}
