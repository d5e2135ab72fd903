/*
 * Turns keys, mouse buttons and wheel steps into pending actions and offers them to a chain of
 * receivers. Key events and the snapshot meet in Poll, which looks each code up in the bindings
 * table and marks its action as down; Dispatch then lets the receivers answer in chain order. The
 * table has a plain and an ALT half, KeyCode::AltOffset apart. It is filled on construction from
 * the player's file, or from the defaults when that file is missing, blank or refused, and written
 * back on destruction unless a refused file had to stay in place.
 */
#include "gamebase/InputMgr/inputmgr.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "host/console.h"
#include "host/errorlog.h"
#include "host/exception.h"
#include "host/parser.h"
#include "host/vfile.h"
#include "host/vfile_dos.h"

namespace {

constexpr const char* kBindingsFile = "ini\\keys.ini";
constexpr const char* kDefaultsFile = "ini\\keys.def";
constexpr const char* kSeparators = "\n\r \"";
constexpr const char* kUnknownAction = "unknown action!";
// The offsets 1 and 2 must match the ids LoadBindings gives to AddKeyword, or ReadStatements takes
// no statement for a bind.
constexpr std::int32_t kBindKeyword = TokenKind::Keyword + 1;
constexpr std::int32_t kAltBindKeyword = TokenKind::Keyword + 2;

// ASCII case folding, as the names are plain ASCII.
bool EqualsNoCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        const unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        const unsigned char lx = (x >= 'A' && x <= 'Z') ? x + 32 : x, ly = (y >= 'A' && y <= 'Z') ? y + 32 : y;
        if (lx != ly) return false;
        // Both characters matched, so a zero here means that both strings end together; a mere
        // prefix has already failed the comparison above.
        if (!x) return true;
    }
}

using KeyNames = std::array<std::string, KeyCode::Count>;

// Builds the name of each key code. Codes without a name keep an empty string, which GetKeyIndex
// refuses to look up and SaveBindings leaves out of the file.
KeyNames MakeKeyNames() {
    KeyNames names;
    const struct {
        int code;
        const char* name;
    } named[] = {
        {8, "BACKSPACE"}, {9, "TAB"},        {13, "RETURN"},     {16, "SHIFT"},     {17, "CONTROL"},
        {18, "ALT"},      {19, "PAUSE"},     {20, "CAPITAL"},    {27, "ESCAPE"},    {32, "SPACE"},
        {33, "PGUP"},     {34, "PGDOWN"},    {35, "END"},        {36, "HOME"},      {37, "LEFT"},
        {38, "UP"},       {39, "RIGHT"},     {40, "DOWN"},       {41, "SELECT"},    {42, "PRINT"},
        {44, "SNAPSHOT"}, {45, "INSERT"},    {46, "DELETE"},     {91, "LWIN"},      {92, "RWIN"},
        {106, "MULTIPLY"}, {107, "ADD"},     {108, "SEPARATOR"}, {109, "SUBTRACT"}, {110, "DECIMAL"},
        {111, "DIVIDE"},  {144, "NUMLOCK"},  {145, "SCROLL"},    {160, "LSHIFT"},   {161, "RSHIFT"},
        {162, "LCONTROL"}, {163, "RCONTROL"}, {164, "LMENU"},    {165, "RMENU"},    {186, "["},
        {187, "]"},       {188, ","},        {189, "SLASH"},     {190, "."},        {191, "BACKSLASH"},
        {192, ";"},       {219, "-"},        {220, "ACCENT"},    {221, "="},        {248, "MWHEEL UP"},
        {249, "MWHEEL DOWN"},
    };
    for (const auto& key : named) names[static_cast<std::size_t>(key.code)] = key.name;
    for (int digit = 0; digit <= 9; ++digit) {
        names[static_cast<std::size_t>('0' + digit)] = std::to_string(digit);
        // The numeric pad starts at 96, so digit 7 gives code 103 and "NUMPAD7", while the plain
        // "7" above is code 55.
        names[static_cast<std::size_t>(96 + digit)] = "NUMPAD" + std::to_string(digit);
    }
    for (char letter = 'A'; letter <= 'Z'; ++letter) names[static_cast<std::size_t>(letter)] = std::string(1, letter);
    // F1 is code 112 and F12 is 123.
    for (int f = 1; f <= 12; ++f) names[static_cast<std::size_t>(111 + f)] = "F" + std::to_string(f);
    // Buttons 1 to 8 take codes 240 to 247, right below the two wheel codes.
    for (int button = 1; button <= 8; ++button)
        names[static_cast<std::size_t>(239 + button)] = "MBUTTON " + std::to_string(button);
    // Must come last, as it copies the plain names set above: "F1" at 112 gives "ALT+F1" at
    // AltOffset + 112.
    for (int code = 0; code < KeyCode::AltOffset; ++code)
        if (!names[static_cast<std::size_t>(code)].empty())
            names[static_cast<std::size_t>(KeyCode::AltOffset + code)] = "ALT+" + names[static_cast<std::size_t>(code)];
    return names;
}

// Built on first use and kept until the program ends, so the pointers GetKeyName hands out stay
// valid.
const KeyNames& Names() {
    static const KeyNames names = MakeKeyNames();
    return names;
}

// The bindable actions, "Forward" through "none"; the end row is kept apart so
// that no binding can name it.
constexpr INPUTACTION kActions[] = {
    {1, "Forward", 0},       {2, "Back", 0},           {5, "Strafe Left", 0},   {6, "Strafe Right", 0},
    {32, "Use", 0},          {18, "Jump", 0},          {33, "Shoot", 0},        {34, "Reload Weapon", 0},
    {35, "Next Weapon", 0},  {36, "Prev Weapon", 0},   {19, "Crouch", 0},       {16, "Run", 0},
    {17, "Run Lock", 0},     {20, "Walk Toggle", 0},   {64, "Slot 0", 0},       {65, "Slot 1", 0},
    {66, "Slot 2", 0},       {67, "Slot 3", 0},        {68, "Slot 4", 0},       {69, "Slot 5", 0},
    {70, "Slot 6", 0},       {71, "Slot 7", 0},        {72, "Slot 8", 0},       {73, "Slot 9", 0},
    {74, "Slot 10", 0},      {80, "MOD 1", 0},         {81, "MOD 2", 0},        {82, "MOD 3", 0},
    {83, "MOD 4", 0},        {96, "Menu 1", 0},        {97, "Menu 2", 0},       {98, "Menu 3", 0},
    {99, "Menu 4", 0},       {100, "Menu 5", 0},       {101, "Menu 6", 0},      {102, "Menu 7", 0},
    {103, "Menu 8", 0},      {104, "Menu 9", 0},       {105, "Menu 10", 0},     {106, "Menu 11", 0},
    {144, "Lootrights: You", 0}, {145, "Lootrights: Faction", 0}, {146, "Lootrights: Clan", 0},
    {149, "Lootrights: Team", 0}, {150, "Lootrights: All", 0}, {48, "Exit", 0}, {49, "I.F.A.C.E.", 0},
    {50, "Talk", 0},         {128, "Quickaccess", 0},  {130, "Chatmode", 0},    {129, "Minimap", 0},
    {160, "Screenshot", 0},  {132, "Shortmessage", 0}, {112, "Action", 0},      {131, "Quick Direct Chat", 0},
    {133, "Allow Trade", 0}, {134, "Viewmode", 0},     {135, "Clan Arrows", 0}, {0, "none", 0},
};

// Id 0 finds the "none" row, so an unbound key still has a name to be saved under. Null means that
// the id is in no row.
const INPUTACTION* FindAction(int id) {
    for (const INPUTACTION& action : kActions)
        if (action.id == id) return &action;
    return nullptr;
}

// The name must not be null. An empty one matches no row and gives null.
const INPUTACTION* FindActionByName(const char* name) {
    for (const INPUTACTION& action : kActions)
        if (EqualsNoCase(action.name, name)) return &action;
    return nullptr;
}

// Owns the head of a token chain while ReadStatements walks it by plain pointer, so that
// DeleteChain runs on every way out, a throw included.
struct ChainDeleter {
    void operator()(TOKEN* chain) const {
        if (chain) chain->DeleteChain();
    }
};
using TokenChain = std::unique_ptr<TOKEN, ChainDeleter>;

constexpr const char* kRefusedFile = "ini\\keys.ini.bad";
// Far above what a saved file holds (about 12 KB); larger is no bindings file.
constexpr std::size_t kMaxBindingsBytes = 1 << 20;
// Nine digits reach 999999999, which fits in 32 bits; ten could overflow the sum in ReadVersion.
constexpr std::size_t kMaxVersionDigits = 9;
constexpr std::size_t kMaxLine = PARSER::LineBuffer - 1;

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

enum class TextRead { Missing, Read, TooLarge };

// The whole file, read through a fixed limit so a huge file is never held.
TextRead ReadWholeText(const char* fileName, std::string& text) {
    kvVFile* handle = kvVFile_OpenNewSystem(nullptr, VFileKind::Disk, fileName, nullptr, VFileOpen::ReadOnly);
    if (!handle || !handle->file) {
        kvVFile_Close(handle);
        return TextRead::Missing;
    }
    text.clear();
    char block[4096];
    Kv::VFile& file = *handle->file;
    // The test is "at most the limit", so a file of exactly 1048576 bytes gets one more read after
    // its 256 blocks, which tells it from a larger one. The text can pass the limit by one block
    // at most.
    while (file && text.size() <= kMaxBindingsBytes) {
        file.read(block, sizeof block);
        if (file.gcount() <= 0) break;
        // The last block is usually short and puts the stream in a failed state, so its bytes must
        // be added before the loop tests the stream again.
        text.append(block, static_cast<std::size_t>(file.gcount()));
    }
    kvVFile_Close(handle);
    return text.size() > kMaxBindingsBytes ? TextRead::TooLarge : TextRead::Read;
}

// The number after "VERSION: ", plain decimal digits to the end of their line;
// 0 when the text has none. False for anything else.
bool ReadVersion(const std::string& text, std::int32_t& version) {
    // The blank is part of the marker: "VERSION:2" counts as no version and gives 0, not an error.
    // The first match in the text is taken, inside a comment too.
    static constexpr std::string_view kMarker = "VERSION: ";
    std::size_t at = text.find(kMarker);
    version = 0;
    if (at == std::string::npos) return true;
    at += kMarker.size();
    while (at < text.size() && IsBlank(text[at])) ++at;
    std::size_t digits = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        // Leading zeros count as digits as well.
        if (++digits > kMaxVersionDigits) return false;
        version = version * 10 + (text[at] - '0');
    }
    while (at < text.size() && IsBlank(text[at])) ++at;
    // Refuses a marker without digits and a number with something after it, such as "2x" or "2.1".
    return digits > 0 && (at == text.size() || IsLineEnd(text[at]));
}

// Why the text is no bindings file the parser reads as written; empty when it is one.
std::string CheckText(const std::string& text, std::int32_t& version) {
    std::size_t line = 1, length = 0;
    for (const char c : text) {
        // Without the unsigned type, bytes from 128 up could turn negative and be refused as
        // control characters.
        const auto byte = static_cast<unsigned char>(c);
        if (IsLineEnd(c)) {
            // Only the line feed counts, so a "\r\n" pair is one line; either character starts the
            // length afresh.
            if (c == '\n') ++line;
            length = 0;
            continue;
        }
        if ((byte < 32 && c != '\t') || byte == 127) return "control character in line " + std::to_string(line);
        // The parser would cut the line and lose its end.
        if (++length > kMaxLine)
            return "line " + std::to_string(line) + " is longer than " + std::to_string(kMaxLine) + " characters";
    }
    if (!ReadVersion(text, version)) return "the VERSION is no number of at most 9 digits";
    return {};
}

// True when the text holds nothing but blanks and "//" comments.
bool IsBlankText(const std::string& text) {
    // A file with nothing but a "// VERSION: 2" line counts as blank. A single slash does not open
    // a comment and makes the text count as content.
    bool comment = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (IsLineEnd(c)) comment = false;
        else if (comment || IsBlank(c)) continue;
        else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') comment = true;
        else return false;
    }
    return true;
}

using Bindings = std::array<std::int16_t, KeyCode::Count>;

// Reads bind statements into table. A key or action this client does not know is
// logged and its statement skipped, in either file. Strict (the player's file): a
// statement cut short or made of the wrong tokens ends the reading and its reason is
// returned. Otherwise (the defaults) tokens of the wrong kind throw.
std::string ReadStatements(const TOKEN* token, Bindings& table, bool strict) {
    // One pass takes three tokens, the keyword, the key and the action; the loop's own step then
    // moves from the action to the next keyword.
    for (; token; token = token->next) {
        if (token->kind != kBindKeyword && token->kind != kAltBindKeyword) {
            if (strict) return "a word outside any bind statement";
            continue;
        }
        const bool altBind = token->kind == kAltBindKeyword;

        token = token->next;
        // For the defaults a cut statement ends the reading without an error, and the bindings
        // read so far stay.
        if (!token) return strict ? "the last statement is cut short" : "";
        // A code of -1 marks a refused key. The pass goes on regardless, so that the action token
        // is consumed and the next statement starts in the right place.
        int code = -1;
        std::string keyText;
        if (token->kind == TokenKind::Text) {
            keyText = token->value.text ? token->value.text : "";
            code = INPUTMGR::GetKeyIndex(keyText.c_str());
            if (code < 0) LogMessage("INPUTMGR : Invalid key \"%s\"", keyText.c_str());
        } else if (token->kind == TokenKind::Integer) {
            // A bare digit arrives as a number and is turned back into a name: 5 becomes "5" and
            // finds code 53. A number such as 12 names no key and is refused.
            keyText = std::to_string(token->value.integer);
            code = INPUTMGR::GetKeyIndex(keyText.c_str());
            if (code < 0) LogMessage("INPUTMGR : Key (0-9) expected, \"%s\" detected", keyText.c_str());
        } else {
            if (strict) return "a statement without its key";
            throw EXCEPTION("@WINPUTMGR : Invalid Token, String or Int expected");
        }
        // An ALT name already holds the offset; another one would leave the table.
        if (altBind && code >= KeyCode::AltOffset) {
            LogMessage("INPUTMGR : altbind takes a plain key, \"%s\" refused", keyText.c_str());
            code = -1;
        }

        token = token->next;
        if (!token) return strict ? "the last statement is cut short" : "";
        if (token->kind != TokenKind::Text) {
            if (strict) return "a statement without its action";
            throw EXCEPTION("INPUTMGR : Invalid Token, String expected");
        }
        const char* actionText = token->value.text ? token->value.text : "";
        const INPUTACTION* action = FindActionByName(actionText);
        if (!action) LogMessage("INPUTMGR : Invalid Name \"%s\"", actionText);

        // A later statement for the same key wins. An altbind of "F1" and a bind of "ALT+F1" set
        // the same entry.
        if (code >= 0 && action)
            table[static_cast<std::size_t>(altBind ? code + KeyCode::AltOffset : code)] = action->id;
    }
    return {};
}

}  // namespace

// The owner may be null. An EXCEPTION from reading the defaults leaves this constructor, as
// nothing here catches it.
INPUTMGR::INPUTMGR(const INPUTOWNER* owner) : owner(owner) {
    LoadBindings(false);
    ResetKeyTables();
    ClearKeySnapshot();
    GetInputState().actions.fill(0);
    // Poll swaps the first two mouse buttons by this stored answer; without an owner or a callback
    // they stay unswapped.
    buttonsSwapped = owner && owner->areButtonsSwapped && owner->areButtonsSwapped();
}

// Saves the bindings first and ignores the result. The receivers are unlinked, not deleted, so one
// that outlives the manager keeps no pointer into the old chain.
INPUTMGR::~INPUTMGR() {
    SaveBindings();
    while (head) {
        INPUTOBJECT* object = head;
        head = object->next;
        object->next = nullptr;
    }
}

// The newest receiver goes to the front and is asked first. Removing it beforehand matters: an
// object linked twice would make the chain loop.
bool INPUTMGR::AddReceiver(INPUTOBJECT* object) {
    RemoveReceiver(object);
    object->next = head;
    head = object;
    return true;
}

bool INPUTMGR::AddReceiverLast(INPUTOBJECT* object) {
    RemoveReceiver(object);
    object->next = nullptr;
    // Walks to the null link that ends the chain; in an empty chain that link is head itself.
    INPUTOBJECT** link = &head;
    while (*link) link = &(*link)->next;
    *link = object;
    return true;
}

bool INPUTMGR::RemoveReceiver(INPUTOBJECT* object) {
    // link is the address of the pointer that leads to the object, either head or a next field, so
    // taking out the first receiver needs no case of its own.
    for (INPUTOBJECT** link = &head; *link; link = &(*link)->next) {
        if (*link == object) {
            *link = object->next;
            object->next = nullptr;
            return true;
        }
    }
    if (object == cursor)
        cursor = previous;
    else if (cursor == previous)
        previous = nullptr;
    return false;
}

// Maps a key code to its bound action and marks that action as down. The code is not checked here,
// so callers must keep it in 0 to KeyCode::Count - 1.
void INPUTMGR::MakePending(int code) { INPUTOBJECT::SetKeyDown(bindings[static_cast<std::size_t>(code)]); }

void INPUTMGR::KeyEvent(int code) {
    if (code < 0 || code >= KeyCode::Count) return;
    INPUTSTATE& input = GetInputState();
    // While the snapshot shows ALT, a plain key moves to the ALT half of the table. ALT itself
    // stays plain, and its own ALT variant is folded back to it.
    if (code < KeyCode::AltOffset && input.snapshot[KeyCode::Alt] && code != KeyCode::Alt) code += KeyCode::AltOffset;
    else if (code == KeyCode::AltOffset + KeyCode::Alt) code = KeyCode::Alt;
    // Poll takes this flag as a press even when the snapshot does not show the key.
    input.events[static_cast<std::size_t>(code)] = 1;
    MakePending(code);
}

void INPUTMGR::MouseWheel(int steps) {
    // Steps add up with their sign: 3 up and then 1 down leave 2 up waiting for Poll.
    wheel += steps;
    if (owner && owner->console) owner->console->Printf("UpdateMouseWheel: %d", steps);
}

void INPUTMGR::Poll(bool recenter) {
    // With no receivers nothing is read, and wheel steps wait until there is one.
    if (!head) return;
    INPUTSTATE& input = GetInputState();
    auto seen = [&input](int code) {
        return input.snapshot[static_cast<std::size_t>(code)] || input.events[static_cast<std::size_t>(code)];
    };

    const bool alt = seen(KeyCode::Alt);
    // Without ALT only the plain half is looked at, with ALT only the other half, so a plain code
    // seen while ALT is down does nothing by itself.
    for (int code = 0; code < KeyCode::AltOffset; ++code) {
        if (!alt) {
            if (seen(code)) MakePending(code);
            continue;
        }
        if (!seen(KeyCode::AltOffset + code)) continue;
        MakePending(code == KeyCode::Alt ? code : KeyCode::AltOffset + code);
        // Movement and shooting go on while ALT is held.
        switch (bindings[static_cast<std::size_t>(code)]) {
        // These ids are Forward, Back, Strafe Left, Strafe Right, Run, Jump, Crouch and Shoot.
        // With a key bound to Forward and its ALT variant to "Slot 1", both actions become
        // pending.
        case 1: case 2: case 5: case 6: case 16: case 18: case 19: case 33:
            input.snapshot[static_cast<std::size_t>(code)] = 1;
            MakePending(code);
            break;
        default: break;
        }
    }

    if (owner && owner->mouse) {
        INPUTMOUSE& mouse = *owner->mouse;
        mouse.Update();
        if (recenter) mouse.Recenter();
        mouse.GetAxis(0, input.mouseX);
        mouse.GetAxis(1, input.mouseY);
        for (int button = 0; button < 8; ++button) {
            // Starts at zero for each button, so one that GetButton leaves unset counts as up.
            float value = 0.0f;
            mouse.GetButton(button, value);
            if (value == 0.0f) continue;
            int code = KeyCode::MouseButton1 + button;
            // Only the first two trade places: button 0 gives MouseButton1 + 1 and button 1 gives
            // MouseButton1.
            if (buttonsSwapped && button < 2) code = KeyCode::MouseButton1 + (1 - button);
            if (input.snapshot[KeyCode::Alt]) code += KeyCode::AltOffset;
            input.events[static_cast<std::size_t>(code)] = 1;
            MakePending(code);
        }
    }

    // One wheel step per frame; the rest wait.
    if (wheel != 0) {
        int code = wheel > 0 ? KeyCode::WheelUp : KeyCode::WheelDown;
        // Moves the count one towards zero: 3 steps up give WheelUp in three polls in a row,
        // leaving 2, 1 and 0.
        wheel += wheel > 0 ? -1 : 1;
        if (seen(KeyCode::Alt)) code += KeyCode::AltOffset;
        input.events[static_cast<std::size_t>(code)] = 1;
        MakePending(code);
    }

    input.queryFlags = 0;
}

void INPUTMGR::Dispatch() {
    cursor = head;
    previous = nullptr;
    // With no receivers the input is left in place and not cleared.
    if (!cursor) return;
    BYTE result = 0;
    while (cursor) {
        result = cursor->OnInput();
        if (result & InputResult::Handled) break;
        previous = cursor;
        cursor = previous ? previous->next : head;
    }
    // result comes from the last receiver asked, either the one that handled the input or the one
    // at the end. A KeepInput answer from an earlier receiver is overwritten and has no effect.
    if (!(result & InputResult::KeepInput)) {
        ResetKeyTables();
        ClearKeySnapshot();
        INPUTOBJECT::FlushKeys(false, false);
    }
}

void INPUTMGR::LoadBindings(bool defaultsOnly) {
    // Zero is the id of "none", so a key that no statement names ends up unbound.
    bindings.fill(0);
    PARSER parser;
    parser.AddKeyword("bind", 1, 1);
    parser.AddKeyword("altbind", 2, 1);

    // Set before the player's file is tried, since LoadPlayerBindings puts that file's own version
    // here, even for a blank file that falls back to the defaults.
    fileVersion = 2;
    if (!defaultsOnly && LoadPlayerBindings(parser)) return;
    const TokenChain tokens(parser.ParseFile(kDefaultsFile, kSeparators));
    // A null chain is accepted and leaves the table as it is.
    ReadStatements(tokens.get(), bindings, false);
}

// Answers true only when the whole file was accepted; otherwise the live table is untouched and
// LoadBindings reads the defaults. playerFileKept tells SaveBindings whether writing would destroy
// something of the player's.
bool INPUTMGR::LoadPlayerBindings(PARSER& parser) {
    std::string text;
    const TextRead read = ReadWholeText(kBindingsFile, text);
    if (read == TextRead::Missing) {
        playerFileKept = false;
        return false;
    }
    std::int32_t version = 0;
    std::string reason = read == TextRead::TooLarge ? "larger than " + std::to_string(kMaxBindingsBytes) + " bytes"
                                                    : CheckText(text, version);
    TokenChain tokens;
    if (reason.empty()) {
        try {
            tokens.reset(parser.ParseFile(kBindingsFile, kSeparators));
        } catch (const EXCEPTION& error) {
            // The error becomes a refusal reason, so a broken player's file leads to the defaults
            // instead of stopping the load.
            reason = error.GetText();
        }
    }
    if (reason.empty() && !tokens) {
        if (IsBlankText(text)) {
            // Nothing of the player's to lose: the defaults stand in.
            fileVersion = version;
            playerFileKept = false;
            return false;
        }
        reason = "no text the parser reads";
    }
    if (reason.empty()) {
        // Strict reading can fail halfway, so it fills a separate table that replaces the live one
        // only when complete. Keys the file does not mention are then "none", not their default.
        Bindings table{};
        reason = ReadStatements(tokens.get(), table, true);
        if (reason.empty()) {
            bindings = table;
            fileVersion = version;
            playerFileKept = false;
            return true;
        }
    }

    // The save at exit would write the defaults over the player's file: move it aside first.
    if (ReplaceDiskFile(kBindingsFile, kRefusedFile)) {
        playerFileKept = false;
        LogMessage("@WINPUTMGR : ini\\keys.ini refused (%s); kept as ini\\keys.ini.bad, bindings from ini\\keys.def",
                   reason.c_str());
    } else {
        // The refused file is still in place, so SaveBindings must not write.
        playerFileKept = true;
        LogMessage("@EINPUTMGR : ini\\keys.ini refused (%s) and could not be kept as ini\\keys.ini.bad; bindings "
                   "from ini\\keys.def, and ini\\keys.ini is not written over",
                   reason.c_str());
    }
    return false;
}

// Answers 1 only when the whole text was written, and 0 when saving is barred, the file cannot be
// opened or the writing fails.
int INPUTMGR::SaveBindings() {
    if (playerFileKept) return 0;  // a refused file still in place is the player's
    kvVFile* handle = kvVFile_OpenNewSystem(nullptr, VFileKind::Disk, kBindingsFile, nullptr, VFileOpen::Create);
    if (!handle || !handle->file) {
        kvVFile_Close(handle);
        return 0;
    }
    std::ostream& out = *handle->file;
    // The version stands in a comment, where ReadVersion still finds it, as it searches the raw
    // text.
    out << "// generated by KELVARA, do not modify\n// VERSION: 2\n";
    for (const char* keyword : {"bind", "altbind"}) {
        // Both passes write the plain key name; the offset only picks the action. An altbind line
        // for "F1" shows the action at 112 + AltOffset.
        const int offset = std::strcmp(keyword, "altbind") == 0 ? KeyCode::AltOffset : 0;
        for (int code = 0; code < KeyCode::AltOffset; ++code) {
            const std::string& name = Names()[static_cast<std::size_t>(code)];
            if (name.empty()) continue;
            // An id without a row is written as "unknown action!", which the next load logs and
            // skips, leaving the key at "none".
            out << keyword << " \"" << name << "\" \""
                << GetActionName(bindings[static_cast<std::size_t>(code + offset)]) << "\"\n";
        }
    }
    fileVersion = 2;
    // Buffered text may fail only when it is flushed, so the flush comes before the state is
    // tested, and the test before the file is closed.
    out.flush();
    const bool written = static_cast<bool>(out);
    kvVFile_Close(handle);
    return written ? 1 : 0;
}

// Points into the live table, so a write through it rebinds the key at once. The code is not
// checked.
std::int16_t* INPUTMGR::GetBinding(int code) { return &bindings[static_cast<std::size_t>(code)]; }

// Searches in rising code order, plain keys before ALT ones. With Forward on UP (38) and W (87),
// second false gives 38 and true gives 87; with one key bound, second gives -1.
int INPUTMGR::FindKeyBinding(int action, bool second) const {
    bool skip = second;
    for (int code = 0; code < KeyCode::Count; ++code) {
        if (bindings[static_cast<std::size_t>(code)] != action) continue;
        if (!skip) return code;
        skip = false;
    }
    return -1;
}

int INPUTMGR::GetKeyIndex(const char* name) {
    // An empty name would otherwise match the first code that has no name.
    if (!name || !*name) return -1;
    for (int code = 0; code < KeyCode::Count; ++code)
        if (EqualsNoCase(Names()[static_cast<std::size_t>(code)].c_str(), name)) return code;
    return -1;
}

// Null for a code out of range, but an empty string for a code in range without a name.
const char* INPUTMGR::GetKeyName(int code) {
    if (code < 0 || code >= KeyCode::Count) return nullptr;
    return Names()[static_cast<std::size_t>(code)].c_str();
}

const char* INPUTMGR::GetActionName(int action) {
    const INPUTACTION* found = FindAction(action);
    return found ? found->name : kUnknownAction;
}

// Every row of kActions holds flag 0, so known and unknown ids alike answer 0.
BYTE INPUTMGR::GetActionFlag(int action) {
    const INPUTACTION* found = FindAction(action);
    return found ? found->flag : 0;
}

const char* INPUTMGR::GetActionText(int action) const {
    const INPUTACTION* found = FindAction(action);
    if (!found) return kUnknownAction;
    if (owner && owner->getText) {
        // Text ids start at 3000, so Jump, action 18, asks for 3018. A null answer falls back to
        // the name in kActions.
        if (const char* text = owner->getText(3000 + action, 5)) return text;
    }
    return found->name;
}
