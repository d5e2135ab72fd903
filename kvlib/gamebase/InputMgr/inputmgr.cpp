#include "gamebase/InputMgr/inputmgr.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>

#include "host/console.h"
#include "host/errorlog.h"
#include "host/exception.h"
#include "host/parser.h"
#include "host/vfile.h"

namespace {

constexpr const char* kBindingsFile = "ini\\keys.ini";
constexpr const char* kDefaultsFile = "ini\\keys.def";
constexpr const char* kSeparators = "\n\r \"";
constexpr const char* kUnknownAction = "unknown action!";
constexpr std::int32_t kBindKeyword = TokenKind::Keyword + 1;
constexpr std::int32_t kAltBindKeyword = TokenKind::Keyword + 2;

// ASCII case folding, as the names are plain ASCII.
bool EqualsNoCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        const unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        const unsigned char lx = (x >= 'A' && x <= 'Z') ? x + 32 : x, ly = (y >= 'A' && y <= 'Z') ? y + 32 : y;
        if (lx != ly) return false;
        if (!x) return true;
    }
}

using KeyNames = std::array<std::string, KeyCode::Count>;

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
        names[static_cast<std::size_t>(96 + digit)] = "NUMPAD" + std::to_string(digit);
    }
    for (char letter = 'A'; letter <= 'Z'; ++letter) names[static_cast<std::size_t>(letter)] = std::string(1, letter);
    for (int f = 1; f <= 12; ++f) names[static_cast<std::size_t>(111 + f)] = "F" + std::to_string(f);
    for (int button = 1; button <= 8; ++button)
        names[static_cast<std::size_t>(239 + button)] = "MBUTTON " + std::to_string(button);
    for (int code = 0; code < KeyCode::AltOffset; ++code)
        if (!names[static_cast<std::size_t>(code)].empty())
            names[static_cast<std::size_t>(KeyCode::AltOffset + code)] = "ALT+" + names[static_cast<std::size_t>(code)];
    return names;
}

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

const INPUTACTION* FindAction(int id) {
    for (const INPUTACTION& action : kActions)
        if (action.id == id) return &action;
    return nullptr;
}

const INPUTACTION* FindActionByName(const char* name) {
    for (const INPUTACTION& action : kActions)
        if (EqualsNoCase(action.name, name)) return &action;
    return nullptr;
}

struct ChainDeleter {
    void operator()(TOKEN* chain) const {
        if (chain) chain->DeleteChain();
    }
};
using TokenChain = std::unique_ptr<TOKEN, ChainDeleter>;

// The decimal number after "VERSION: " in the file's text, 0 without one; -1 when the file does not open.
int ReadFileVersion(const char* fileName) {
    kvVFile* handle = kvVFile_OpenNewSystem(nullptr, VFileKind::Disk, fileName, nullptr, VFileOpen::ReadOnly);
    if (!handle || !handle->file) {
        kvVFile_Close(handle);
        return -1;
    }
    const std::string text{std::istreambuf_iterator<char>(*handle->file), std::istreambuf_iterator<char>()};
    kvVFile_Close(handle);
    const std::size_t at = text.find("VERSION: ");
    if (at == std::string::npos) return 0;
    return static_cast<int>(LeadingDecimal(text.c_str() + at + std::strlen("VERSION: ")));
}

}  // namespace

INPUTMGR::INPUTMGR(const INPUTOWNER* owner) : owner(owner) {
    LoadBindings(false);
    ResetKeyTables();
    ClearKeySnapshot();
    GetInputState().actions.fill(0);
    buttonsSwapped = owner && owner->areButtonsSwapped && owner->areButtonsSwapped();
}

INPUTMGR::~INPUTMGR() {
    SaveBindings();
    while (head) {
        INPUTOBJECT* object = head;
        head = object->next;
        object->next = nullptr;
    }
}

bool INPUTMGR::AddReceiver(INPUTOBJECT* object) {
    RemoveReceiver(object);
    object->next = head;
    head = object;
    return true;
}

bool INPUTMGR::AddReceiverLast(INPUTOBJECT* object) {
    RemoveReceiver(object);
    object->next = nullptr;
    INPUTOBJECT** link = &head;
    while (*link) link = &(*link)->next;
    *link = object;
    return true;
}

bool INPUTMGR::RemoveReceiver(INPUTOBJECT* object) {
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

void INPUTMGR::MakePending(int code) { INPUTOBJECT::SetKeyDown(bindings[static_cast<std::size_t>(code)]); }

void INPUTMGR::KeyEvent(int code) {
    if (code < 0 || code >= KeyCode::Count) return;
    INPUTSTATE& input = GetInputState();
    if (code < KeyCode::AltOffset && input.snapshot[KeyCode::Alt] && code != KeyCode::Alt) code += KeyCode::AltOffset;
    else if (code == KeyCode::AltOffset + KeyCode::Alt) code = KeyCode::Alt;
    input.events[static_cast<std::size_t>(code)] = 1;
    MakePending(code);
}

void INPUTMGR::MouseWheel(int steps) {
    wheel += steps;
    if (owner && owner->console) owner->console->Printf("UpdateMouseWheel: %d", steps);
}

void INPUTMGR::Poll(bool recenter) {
    if (!head) return;
    INPUTSTATE& input = GetInputState();
    auto seen = [&input](int code) {
        return input.snapshot[static_cast<std::size_t>(code)] || input.events[static_cast<std::size_t>(code)];
    };

    const bool alt = seen(KeyCode::Alt);
    for (int code = 0; code < KeyCode::AltOffset; ++code) {
        if (!alt) {
            if (seen(code)) MakePending(code);
            continue;
        }
        if (!seen(KeyCode::AltOffset + code)) continue;
        MakePending(code == KeyCode::Alt ? code : KeyCode::AltOffset + code);
        // Movement and shooting go on while ALT is held.
        switch (bindings[static_cast<std::size_t>(code)]) {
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
            float value = 0.0f;
            mouse.GetButton(button, value);
            if (value == 0.0f) continue;
            int code = KeyCode::MouseButton1 + button;
            if (buttonsSwapped && button < 2) code = KeyCode::MouseButton1 + (1 - button);
            if (input.snapshot[KeyCode::Alt]) code += KeyCode::AltOffset;
            input.events[static_cast<std::size_t>(code)] = 1;
            MakePending(code);
        }
    }

    // One wheel step per frame; the rest wait.
    if (wheel != 0) {
        int code = wheel > 0 ? KeyCode::WheelUp : KeyCode::WheelDown;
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
    if (!cursor) return;
    BYTE result = 0;
    while (cursor) {
        result = cursor->OnInput();
        if (result & InputResult::Handled) break;
        previous = cursor;
        cursor = previous ? previous->next : head;
    }
    if (!(result & InputResult::KeepInput)) {
        ResetKeyTables();
        ClearKeySnapshot();
        INPUTOBJECT::FlushKeys(false, false);
    }
}

void INPUTMGR::LoadBindings(bool defaultsOnly) {
    bindings.fill(0);
    PARSER parser;
    parser.AddKeyword("bind", 1, 1);
    parser.AddKeyword("altbind", 2, 1);

    TokenChain tokens;
    const int version = defaultsOnly ? -1 : ReadFileVersion(kBindingsFile);
    if (version >= 0) {
        fileVersion = version;
        tokens.reset(parser.ParseFile(kBindingsFile, kSeparators));
        if (!tokens) tokens.reset(parser.ParseFile(kDefaultsFile, kSeparators));
    } else {
        fileVersion = 2;
        tokens.reset(parser.ParseFile(kDefaultsFile, kSeparators));
    }

    for (TOKEN* token = tokens.get(); token; token = token->next) {
        if (token->kind != kBindKeyword && token->kind != kAltBindKeyword) continue;
        const bool altBind = token->kind == kAltBindKeyword;

        token = token->next;
        if (!token) break;
        int code = -1;
        std::string keyText;
        if (token->kind == TokenKind::Text) {
            keyText = token->value.text ? token->value.text : "";
            code = GetKeyIndex(keyText.c_str());
            if (code < 0) LogMessage("INPUTMGR : Invalid key \"%s\"", keyText.c_str());
        } else if (token->kind == TokenKind::Integer) {
            keyText = std::to_string(token->value.integer);
            code = GetKeyIndex(keyText.c_str());
            if (code < 0) LogMessage("INPUTMGR : Key (0-9) expected, \"%s\" detected", keyText.c_str());
        } else {
            throw EXCEPTION("@WINPUTMGR : Invalid Token, String or Int expected");
        }
        // An ALT name already holds the offset; another one would leave the table.
        if (altBind && code >= KeyCode::AltOffset) {
            LogMessage("INPUTMGR : altbind takes a plain key, \"%s\" refused", keyText.c_str());
            code = -1;
        }

        token = token->next;
        if (!token) break;
        if (token->kind != TokenKind::Text) throw EXCEPTION("INPUTMGR : Invalid Token, String expected");
        const char* actionText = token->value.text ? token->value.text : "";
        const INPUTACTION* action = FindActionByName(actionText);
        if (!action) LogMessage("INPUTMGR : Invalid Name \"%s\"", actionText);

        if (code >= 0 && action)
            bindings[static_cast<std::size_t>(altBind ? code + KeyCode::AltOffset : code)] = action->id;
    }
}

int INPUTMGR::SaveBindings() {
    kvVFile* handle = kvVFile_OpenNewSystem(nullptr, VFileKind::Disk, kBindingsFile, nullptr, VFileOpen::Create);
    if (!handle || !handle->file) {
        kvVFile_Close(handle);
        return 0;
    }
    std::ostream& out = *handle->file;
    out << "// generated by KELVARA, do not modify\n// VERSION: 2\n";
    for (const char* keyword : {"bind", "altbind"}) {
        const int offset = std::strcmp(keyword, "altbind") == 0 ? KeyCode::AltOffset : 0;
        for (int code = 0; code < KeyCode::AltOffset; ++code) {
            const std::string& name = Names()[static_cast<std::size_t>(code)];
            if (name.empty()) continue;
            out << keyword << " \"" << name << "\" \""
                << GetActionName(bindings[static_cast<std::size_t>(code + offset)]) << "\"\n";
        }
    }
    fileVersion = 2;
    out.flush();
    const bool written = static_cast<bool>(out);
    kvVFile_Close(handle);
    return written ? 1 : 0;
}

std::int16_t* INPUTMGR::GetBinding(int code) { return &bindings[static_cast<std::size_t>(code)]; }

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
    if (!name || !*name) return -1;
    for (int code = 0; code < KeyCode::Count; ++code)
        if (EqualsNoCase(Names()[static_cast<std::size_t>(code)].c_str(), name)) return code;
    return -1;
}

const char* INPUTMGR::GetKeyName(int code) {
    if (code < 0 || code >= KeyCode::Count) return nullptr;
    return Names()[static_cast<std::size_t>(code)].c_str();
}

const char* INPUTMGR::GetActionName(int action) {
    const INPUTACTION* found = FindAction(action);
    return found ? found->name : kUnknownAction;
}

BYTE INPUTMGR::GetActionFlag(int action) {
    const INPUTACTION* found = FindAction(action);
    return found ? found->flag : 0;
}

const char* INPUTMGR::GetActionText(int action) const {
    const INPUTACTION* found = FindAction(action);
    if (!found) return kUnknownAction;
    if (owner && owner->getText) {
        if (const char* text = owner->getText(3000 + action, 5)) return text;
    }
    return found->name;
}
