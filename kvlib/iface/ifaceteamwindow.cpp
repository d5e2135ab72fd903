/*
 * Shows the player's team as rows of name, ranks, status letters and values, and turns clicks and
 * typed names into requests. A draw asks the controller for the list's size and entries anew; only
 * the rows last shown stay behind for readers. The leave button merely marks a row index, and a
 * later draw that finds that row with a known name makes the request and clears the mark. The loot
 * and clan arrow buttons write console variables and tell the HUD root. Apart from the window, two
 * free functions build control messages byte by byte for the session manager.
 */
#include "iface/ifaceteamwindow.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "engine/Bitmap/gfxutil.h"
#include "gamebase/worldmgr.h"
#include "host/basehost.h"
#include "host/commandparser.h"
#include "host/hostcontext.h"
#include "iface/baseiface.h"
#include "iface/chatparser.h"
#include "iface/ifaceauxwindow.h"
#include "iface/ifacebuttons.h"
#include "iface/ifacecolorset.h"
#include "iface/ifacefontmanager.h"
#include "iface/ifaceheaderbar.h"
#include "iface/sharedhudstate.h"
#include "kelvara/baseclient.h"
#include "net/gamenetmgr.h"
#include "worldactor/player/ctrlactor.h"

namespace {

// The block sent with this query starts with a 16-bit selector, one of the two below, followed by
// the list number; the answer is read back from the same block.
constexpr std::uint32_t ifaceteamwindow_CharQuery = 108;
constexpr std::uint16_t ifaceteamwindow_ListEntry = 149;
constexpr std::uint16_t ifaceteamwindow_ListCount = 167;
constexpr std::uint32_t ifaceteamwindow_OwnId = 147;
constexpr std::uint8_t ifaceteamwindow_TeamList = 0;
const RECT ifaceteamwindow_Rect{64, 160, 64 + 349, 160 + 214};
const float ifaceteamwindow_White[4] = {255.0f, 255.0f, 255.0f, 255.0f};

// False without a controller as well as for a refused query, so callers need only one check before
// they read the block.
bool ifaceteamwindow_Ask(std::uint8_t* block, std::int32_t size) {
    CTRLACTOR* controller = GetIFACEController();
    return controller && controller->Receive(ifaceteamwindow_CharQuery, size, block);
}

// Copied bytewise because the block is a plain byte array with no alignment promised for a 16-bit
// write.
void ifaceteamwindow_Put16(std::uint8_t* block, std::size_t at, std::uint16_t value) {
    std::memcpy(block + at, &value, sizeof value);
}

COMMANDPARSER* ifaceteamwindow_Parser() {
    HOSTCONTEXT* context = GetIFACEContext();
    return context ? context->commandParser : nullptr;
}

// Without a parser a variable reads as 0, which is also the value of the first loot rule and of
// clan arrows switched off.
std::int32_t ifaceteamwindow_Variable(const char* name) {
    COMMANDPARSER* parser = ifaceteamwindow_Parser();
    return parser ? parser->GetVariableInt(name) : 0;
}

// The variable set and the HUD root told, as the console would tell it.
void ifaceteamwindow_SetVariable(const char* name, std::int32_t value) {
    if (COMMANDPARSER* parser = ifaceteamwindow_Parser()) parser->SetVariable(name, value);
    // The size counts the terminating zero, so the name travels as a complete C string. The root
    // is told after the variable is set, so whoever reads it in response finds the new value.
    if (IFACEWINDOWROOT* root = GetIFACEWindowRoot())
        root->HandleMessage(HUDEVT_CVARCHANGED, static_cast<std::int32_t>(std::strlen(name) + 1),
                            const_cast<char*>(name));
}

IFACEGFXBUTTON2* ifaceteamwindow_Button(IFACETEAMWINDOW* window, const RECT& place, const RECT& normal,
                                        const RECT& lit, IFACEBUTTONNOTIFIER* notifier = nullptr) {
    return MakeIFACEGfxButton(window, window, place, IFACETEAMWINDOW::SkinTexture, IFACETEAMWINDOW::SkinGroup, normal,
                              lit, lit, notifier);
}

// The name the server-data cache holds for the player; empty when none.
std::string ifaceteamwindow_PlayerName(std::uint32_t id) {
    HOSTCONTEXT* context = GetIFACEContext();
    if (id == 0 || !context || !context->host) return {};
    // The lookup goes out with the id and an empty result; data and length are read from it after
    // the host has answered.
    CLIENTCACHELOOKUP lookup{0, id, nullptr, 0};
    if (!context->host->Receive(ClientMessage::CacheLookup, sizeof lookup, &lookup) || !lookup.data) return {};
    // The block is the server's: read no further than its length and its first zero.
    const auto* bytes = static_cast<const char*>(lookup.data);
    return std::string(bytes, strnlen(bytes, lookup.length));
}

// The first contact of the player whose actor is in the world.
const HUDCONTACT* ifaceteamwindow_Contact(std::uint32_t id) {
    HOSTCONTEXT* context = GetIFACEContext();
    WORLDMGR* world = context ? context->worldManager : nullptr;
    // The result points into the shared contact list, so it is good only for as long as that list
    // stays unchanged; the rows use it within one draw and store copies.
    if (!g_SharedHudState || !world) return nullptr;
    for (const HUDCONTACT& contact : g_SharedHudState->contacts)
        if (contact.playerId == static_cast<std::int32_t>(id) &&
            world->GetActor(static_cast<std::uint32_t>(contact.actorId)))
            return &contact;
    return nullptr;
}

void ifaceteamwindow_Text(FONTBITMAP* font, const std::string& text, std::int32_t x, std::int32_t y,
                          const float* colour) {
    font->DrawText(text.c_str(), static_cast<float>(x), static_cast<float>(y), 1.0f, colour);
}

constexpr std::uint8_t ifaceteamwindow_ControlType = 21;
constexpr std::uint8_t ifaceteamwindow_Invite = 64;
constexpr std::uint8_t ifaceteamwindow_Remove = 70;
constexpr std::size_t ifaceteamwindow_MaxName = 127;
constexpr std::uint8_t ifaceteamwindow_SendByte = 60;
constexpr std::uint16_t ifaceteamwindow_Delivery = 4;

void ifaceteamwindow_PutU16(std::vector<std::uint8_t>& bytes, std::uint16_t value) {
    // Low byte first, whatever the machine's own order: 0x0234 goes out as 34 02.
    bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

// [21][own id & 0x3FF][sub-type], as the controller heads its control messages.
bool ifaceteamwindow_Head(HOSTCONTEXT* context, CTRLACTOR* controller, std::uint8_t subType,
                          std::vector<std::uint8_t>& bytes) {
    // Nothing is appended until these checks and the id query have passed, so a false answer
    // leaves the bytes empty.
    if (!context || !context->isClient || context->isServer || !context->sessionManager || !controller) return false;
    std::int32_t own = 0;
    if (!controller->Receive(ifaceteamwindow_OwnId, sizeof own, &own)) return false;
    bytes.push_back(ifaceteamwindow_ControlType);
    // Only the low ten bits of the id fit the header: an own id of 0x1234 becomes 0x234, and an
    // invitation then starts with the bytes 21, 0x34, 0x02, 64.
    ifaceteamwindow_PutU16(bytes, static_cast<std::uint16_t>(own & 0x3FF));
    bytes.push_back(subType);
    return true;
}

void ifaceteamwindow_PutName(std::vector<std::uint8_t>& bytes, const char* name) {
    // A 200-character name takes 128 bytes, 127 of text and the zero; a null name takes the zero
    // alone.
    const std::size_t length = name ? strnlen(name, ifaceteamwindow_MaxName) : 0;
    bytes.insert(bytes.end(), name, name + length);
    bytes.push_back(0);
}

bool ifaceteamwindow_Send(HOSTCONTEXT* context, std::vector<std::uint8_t>& bytes) {
    // The message points at the vector's storage, so the vector must not grow between this line
    // and the send.
    NETMESSAGE message{static_cast<std::int32_t>(bytes.size()), bytes.data(), GAMENETMGR::AllStations};
    return context->sessionManager->SendToStation(GAMENETMGR::AllStations, &message, ifaceteamwindow_SendByte,
                                                  ifaceteamwindow_Delivery);
}

}  // namespace

bool SendTeamInvitation(HOSTCONTEXT* context, CTRLACTOR* controller, const char* name) {
    std::vector<std::uint8_t> bytes;
    if (!ifaceteamwindow_Head(context, controller, ifaceteamwindow_Invite, bytes)) return false;
    ifaceteamwindow_PutName(bytes, name);
    return ifaceteamwindow_Send(context, bytes);
}

bool SendTeamRemoval(HOSTCONTEXT* context, CTRLACTOR* controller, std::int32_t id, const char* name) {
    std::vector<std::uint8_t> bytes;
    if (!ifaceteamwindow_Head(context, controller, ifaceteamwindow_Remove, bytes)) return false;
    const auto raw = static_cast<std::uint32_t>(id);
    // Four bytes, lowest first: 0x01020304 goes out as 04 03 02 01. The unsigned copy gives a
    // negative id the same plain shifts.
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(raw >> shift));
    ifaceteamwindow_PutName(bytes, name);
    return ifaceteamwindow_Send(context, bytes);
}

IFACETEAMWINDOW::IFACETEAMWINDOW(IFACEOBJECT* parent) : IFACEPOPUPWINDOW(parent, &ifaceteamwindow_Rect, "team") {
    const RECT header{0, 0, 298, 33};
    AddChild(new IFACEHEADERBAR(this, &header, this));
    const RECT field{51, 189, 159, 198};
    nameField = new IFACETEXTFIELD(this, &field, 0, this, this);
    nameFieldNode = AddChild(nameField);
    // Pressing it commits the field, which invites the name.
    addButton = ifaceteamwindow_Button(this, RECT{160, 191, 174, 200}, RECT{323, 224, 337, 233},
                                       RECT{323, 237, 337, 246}, nameField);
    AddChild(addButton);
    lootButton = ifaceteamwindow_Button(this, RECT{165, 35, 177, 46}, RECT{323, 272, 335, 283},
                                        RECT{336, 272, 348, 283});
    AddChild(lootButton);
    // The empty picture rectangles are filled by ShowClanArrowSetting, which needs the button to
    // exist and therefore runs after it is made.
    clanArrowsButton = ifaceteamwindow_Button(this, RECT{277, 35, 303, 46}, RECT{}, RECT{});
    AddChild(clanArrowsButton);
    ShowClanArrowSetting();
    leaveButton = ifaceteamwindow_Button(this, RECT{188, 185, 303, 196}, RECT{351, 222, 466, 233},
                                         RECT{351, 235, 466, 246});
    AddChild(leaveButton);
    helpCaption = MakeIFACECaptionButton(this, this, 304, 5, "?", 501, false);
    AddChild(helpCaption);
    closeCaption = MakeIFACECaptionButton(this, this, 328, 5, "X", 500, false);
    AddChild(closeCaption);
    SetHelpButton(helpCaption);
    SetCloseButton(closeCaption);
    SetHelpTopic(HelpTopic);

    // The numbers are the values of the loot variable and the order is that of the button's cycle.
    // lootRule is an index into this table, not such a value: "Your Team" has index 3 and value 5.
    lootRules = {{0, "Yourself"}, {1, "Your Faction"}, {2, "Your Clan"}, {5, "Your Team"}, {6, "Everyone"}};
    const std::int32_t current = ifaceteamwindow_Variable(LootVariable);
    // A variable that matches no entry leaves the index at 0, so GetLootRuleName has a valid entry
    // to read.
    for (std::size_t i = 0; i < lootRules.size(); ++i)
        if (lootRules[i].value == current) lootRule = static_cast<std::int32_t>(i);
    leaveRequest = NoLeave;
}

IFACETEAMWINDOW::~IFACETEAMWINDOW() {
    // The bitmap parts are made from the skin, so they go before the reference to it is given up;
    // Close keeps the same order.
    ClearDrawParts();
    skin.Release();
}

void IFACETEAMWINDOW::SetNameField(const char* name) {
    if (nameField) nameField->SetText(name);
}

void IFACETEAMWINDOW::ShowClanArrowSetting() {
    // Any nonzero value picks the first set of pictures, 0 the second. The three calls in each
    // branch set the button's states 0 to 2, so all of them have to change together.
    if (ifaceteamwindow_Variable(ClanArrowVariable) != 0) {
        clanArrowsButton->SetStateRect(0, 351, 248, 377, 259);
        clanArrowsButton->SetStateRect(1, 351, 260, 377, 279);
        clanArrowsButton->SetStateRect(2, 351, 260, 377, 279);
    } else {
        clanArrowsButton->SetStateRect(0, 378, 248, 404, 259);
        clanArrowsButton->SetStateRect(1, 378, 260, 404, 271);
        clanArrowsButton->SetStateRect(2, 378, 260, 404, 271);
    }
}

std::string IFACETEAMWINDOW::ShortenName(const std::string& name, FONTBITMAP* font) {
    // At 7 pixels a character, 16 characters are 112 wide: one cut leaves 13, which is 91 and
    // below the limit, and the dots follow. A name 91 to 100 wide loses nothing and only gains the
    // dots.
    if (!font || font->GetTextWidth(name.c_str(), 1.0f) <= NameWidth) return name;
    std::string cut = name;
    // With fewer than three characters left the erase starts at 0 and empties the string, which
    // ends the loop even if the font reports wide glyphs.
    while (!cut.empty() && font->GetTextWidth(cut.c_str(), 1.0f) >= NameLimit)
        cut.erase(cut.size() >= 3 ? cut.size() - 3 : 0);
    return cut + "...";
}

void IFACETEAMWINDOW::OnTextEntered(IFACEOBJECT* field, const char* text, std::int32_t length) {
    // Text from another field, and a commit with nothing typed, invites nobody.
    if (field != nameField || length <= 0 || !text) return;
    if (IFACECHATHUD* hud = GetIFACEChatHud()) hud->AddPlayerToList(ifaceteamwindow_TeamList, text);
}

void IFACETEAMWINDOW::OnButtonClick(IFACEOBJECT* button) {
    // This button has the name field as its notifier, and the typed name arrives through
    // OnTextEntered; inviting here as well would do it twice.
    if (button == addButton) return;
    if (button == leaveButton) {
        // The mark is a row index, 0 for the first member. Nothing is sent from here; DrawRows
        // acts on it.
        leaveRequest = 0;
        return;
    }
    if (button == lootButton) {
        // The step starts from the variable's present value, not from the index shown, so a change
        // made at the console is respected. The values run 0, 1, 2, 5, 6 and back to 0: after 2
        // comes 4, which is moved on to 5, and after 6 comes 7, which wraps.
        const std::int32_t a = ifaceteamwindow_Variable(LootVariable);
        std::int32_t b = a == 2 ? 4 : a + 1;
        if (b == 4) b = 5;
        if (b >= 7) b = 0;
        for (std::size_t i = 0; i < lootRules.size(); ++i)
            if (lootRules[i].value == b) lootRule = static_cast<std::int32_t>(i);
        // The value is taken from the table, so even when the step matched no rule the variable
        // receives one that the window can name.
        ifaceteamwindow_SetVariable(LootVariable, lootRules[static_cast<std::size_t>(lootRule)].value);
        return;
    }
    if (button == clanArrowsButton) {
        // 1 turns into 0 and any other value into 1. The pictures are chosen after the variable is
        // written, since ShowClanArrowSetting reads it back.
        ifaceteamwindow_SetVariable(ClanArrowVariable, ifaceteamwindow_Variable(ClanArrowVariable) != 1 ? 1 : 0);
        ShowClanArrowSetting();
        return;
    }
    // The remaining buttons, the help and close captions among them, are left to the popup.
    IFACEPOPUPWINDOW::OnButtonClick(button);
}

bool IFACETEAMWINDOW::Open() {
    // Opening an open window would otherwise append the background a second time; closing first
    // drops the old part and its skin reference.
    Close();
    const bool opened = IFACEPOPUPWINDOW::Open();
    AppendBitmapPart(skin.Take(SkinTexture, SkinGroup), RECT{163, 0, 513, 216}, 0, 0);
    return opened;
}

bool IFACETEAMWINDOW::Close() {
    ClearDrawParts();
    skin.Release();
    return IFACEPOPUPWINDOW::Close();
}

void IFACETEAMWINDOW::DrawRows(FONTBITMAP* font, std::int32_t wx, std::int32_t wy) {
    std::uint8_t ask[4] = {};
    ifaceteamwindow_Put16(ask, 0, ifaceteamwindow_ListCount);
    ask[2] = ifaceteamwindow_TeamList;
    // Without an answer no rows are shown and a pending leave waits for a later draw.
    if (!ifaceteamwindow_Ask(ask, sizeof ask)) return;
    const std::int32_t count = ask[3];
    // An empty list cancels a pending leave; otherwise a press made without a team would take
    // effect as soon as the player joined one.
    if (count == 0) leaveRequest = NoLeave;
    const IFACECOLORSET* colors = GetIFACEColorSet();
    const float* plain = colors ? static_cast<const float*>(colors->DefaultText) : ifaceteamwindow_White;
    const float* lit = colors ? static_cast<const float*>(colors->DefaultTextEffect) : ifaceteamwindow_White;
    // The count is a byte from the answer and may exceed the rows the window has room for; members
    // past the eighth are not asked for.
    for (std::int32_t i = 0; i < std::min(count, MaxRows); ++i) {
        std::uint8_t entry[24] = {};
        ifaceteamwindow_Put16(entry, 0, ifaceteamwindow_ListEntry);
        entry[2] = ifaceteamwindow_TeamList;
        entry[3] = static_cast<std::uint8_t>(i);
        // An entry without an answer leaves its line blank, because the height of a row follows
        // from its index and not from the rows drawn so far.
        if (!ifaceteamwindow_Ask(entry, sizeof entry)) continue;
        std::uint32_t id = 0;
        std::memcpy(&id, entry + 8, sizeof id);
        SHOWNROW row;
        row.playerId = id;
        // The real name is kept apart from the placeholder, as the leave below must wait until the
        // name is known.
        const std::string known = ifaceteamwindow_PlayerName(id);
        const std::string name = known.empty() ? std::string(Scanning) : known;
        const HUDCONTACT* contact = ifaceteamwindow_Contact(id);
        row.inWorld = contact != nullptr;
        const float* colour = contact ? lit : plain;
        row.name = ShortenName(name, font);
        // Row 2 stands at wy + 70 + 26 = wy + 96; the last possible one, row 7, at wy + 161,
        // inside the clip that Draw sets.
        const std::int32_t y = wy + 70 + RowHeight * i;
        if (font) ifaceteamwindow_Text(font, row.name, wx + 33, y, colour);
        if (contact) {
            char text[64];
            std::snprintf(text, sizeof text, "%d / %d", contact->combatRank, contact->secondRank);
            row.values = text;
            // FormatStatusLetters takes six flags, copied from the first six bytes of the
            // contact's summary.
            std::array<std::uint8_t, 6> flags{};
            std::memcpy(flags.data(), contact->summary.data(), flags.size());
            row.letters = FormatStatusLetters(flags);
            // The status values are read as signed 16-bit numbers: 0xFFFF shows as -1.
            std::snprintf(text, sizeof text, "%d / %d", static_cast<std::int16_t>(contact->statusValue1),
                          static_cast<std::int16_t>(contact->statusValue2));
            row.status = text;
            if (font) {
                // The ranks end at wx + 181, while letters and status are centred on wx + 217 and
                // wx + 276: letters 20 wide start at wx + 207.
                ifaceteamwindow_Text(font, row.values, wx + 181 - font->GetTextWidth(row.values.c_str(), 1.0f), y,
                                     colour);
                ifaceteamwindow_Text(font, row.letters, wx + 217 - font->GetTextWidth(row.letters.c_str(), 1.0f) / 2,
                                     y, colour);
                ifaceteamwindow_Text(font, row.status, wx + 276 - font->GetTextWidth(row.status.c_str(), 1.0f) / 2,
                                     y, colour);
            }
        }
        // Recorded without a font too, so GetShownRows does not depend on anything having been
        // painted.
        shownRows.push_back(row);
        if (leaveRequest == i && !known.empty()) {
            std::int32_t own = 0;
            CTRLACTOR* controller = GetIFACEController();
            // The removal names the player's own id, not that of the marked row: the row only
            // decides when the request goes out.
            if (controller && controller->Receive(ifaceteamwindow_OwnId, sizeof own, &own)) {
                if (IFACECHATHUD* hud = GetIFACEChatHud())
                    hud->RemovePlayerFromList(ifaceteamwindow_TeamList, own, nullptr);
            }
            // Cleared even if the controller or the chat HUD was missing, so one press leads to
            // one attempt at most.
            leaveRequest = NoLeave;
        }
    }
}

bool IFACETEAMWINDOW::Draw(float time) {
    // A closed or hidden window counts as drawn, and its shown rows stay those of the last real
    // draw.
    if (!visible || !open) return true;
    if (!IFACEWINDOW::Draw(time)) return false;
    std::int32_t wx = 0, wy = 0;
    AddScreenOffset(&wx, &wy);
    shownRows.clear();
    const RECT clip{wx + 26, wy, wx + 330, wy + 186};
    // The clip outlives this window unless it is reset, so every path from here has to reach
    // GFXUTIL_ResetClipRect; an early return in DrawRows comes back here and still does.
    GFXUTIL_SetClipRect(&clip);
    const std::shared_ptr<IFACEFont>& terminal = GetHudFont(HudFont::Terminal);
    const std::shared_ptr<IFACEFont>& font = terminal ? terminal : GetIFACEDefaultFont();
    FONTBITMAP* glyphs = font ? font->GetBitmap() : nullptr;
    if (glyphs) glyphs->Begin(IFACE_DrawFlags, &clip);
    // Called without glyphs as well, because the rows and a pending leave are handled there
    // whether or not text can be drawn.
    DrawRows(glyphs, wx, wy);
    if (glyphs) {
        const IFACECOLORSET* colors = GetIFACEColorSet();
        const float* plain = colors ? static_cast<const float*>(colors->DefaultText) : ifaceteamwindow_White;
        const std::string rule = GetLootRuleName();
        ifaceteamwindow_Text(glyphs, "Loot:", wx + 33, wy + 33, plain);
        // Right-aligned to wx + 160, just short of the loot button at 165, so a longer rule name
        // grows to the left.
        ifaceteamwindow_Text(glyphs, rule, wx + 160 - glyphs->GetTextWidth(rule.c_str(), 1.0f), wy + 33, plain);
        ifaceteamwindow_Text(glyphs, "Clan Tags:", wx + 190, wy + 33, plain);
        glyphs->End();
    }
    GFXUTIL_ResetClipRect();
    return true;
}
