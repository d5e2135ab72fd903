/*
 * Copies one item's data into plain fields and shows them as a scrollable page. BuildItemInfoText
 * takes the snapshot; Draw then has Layout collect text, line and frame operations in a list, has
 * Render play it back, and draws the slot and the description box on top. The fields are the
 * shared state, and itemType 0 means no item, which makes Draw close the window. Layout must run
 * before the description box is placed, because its footer step computes descriptionTop. Questions
 * about the player go to the controller as message 108 records.
 */
#include "iface/ifaceinfotextwindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "definitions/definitions.h"
#include "definitions/factiontable.h"
#include "definitions/textrscmgr.h"
#include "engine/Bitmap/gfxutil.h"
#include "host/hostcontext.h"
#include "iface/baseiface.h"
#include "iface/ifaceauxwindow.h"
#include "iface/ifacecolorset.h"
#include "iface/ifacefontmanager.h"
#include "iface/ifaceitemslot.h"
#include "iface/ifacescrollbar.h"
#include "iface/ifacetextbox.h"
#include "iface/ifacetextbuffer.h"
#include "iface/sharedhudstate.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "kelvara/baseclient.h"
#include "worldactor/player/ctrlactor.h"
#include "worldactor/charsys/itemdata.h"
#include "worldactor/charsys/itemlookups.h"
#include "worldactor/charsys/itemproperty.h"

namespace {

constexpr WORD ifaceinfotext_Gui = 3;
constexpr WORD ifaceinfotext_Items = 6;
constexpr WORD ifaceinfotext_Descriptions = 7;
// The limit for a name line in WrapNameLines: a line has to measure less than this, so 277 pixels
// is already too wide.
constexpr std::int32_t ifaceinfotext_NameWidth = 277;
constexpr std::int32_t ifaceinfotext_RuleWidth = 330;

// The pointer is borrowed from the shared font and is null while there is no HUD font, so callers
// test it before use.
FONTBITMAP* ifaceinfotext_Font() {
    const std::shared_ptr<IFACEFont>& font = GetHudFont(HudFont::Iface);
    return font ? font->GetBitmap() : nullptr;
}

// Without a font the height is 12, the same step as the fixed 12-pixel rows of the layout.
std::int32_t ifaceinfotext_LineHeight() {
    const std::shared_ptr<IFACEFont>& font = GetHudFont(HudFont::Iface);
    return font ? font->GetLineHeight() : 12;
}

std::int32_t ifaceinfotext_Width(const std::string& text) {
    FONTBITMAP* font = ifaceinfotext_Font();
    return font ? font->GetTextWidth(text.c_str(), 1.0f) : 0;
}

TEXTRSCMGR* ifaceinfotext_Texts() {
    HOSTCONTEXT* context = GetIFACEContext();
    return context ? context->texts : nullptr;
}

// Never returns null, so the result can go straight into a %s or a std::string.
const char* ifaceinfotext_Text(WORD id, WORD group) {
    TEXTRSCMGR* texts = ifaceinfotext_Texts();
    const char* text = texts ? texts->GetText(id, group) : nullptr;
    return text ? text : "";
}

// Takes red, green, blue, alpha as 0..255 floats and packs them as ARGB: {255, 128, 0, 255} gives
// 0xFFFF8000. The clamp keeps a channel out of its neighbour's bits. Render unpacks in the same
// order.
std::uint32_t ifaceinfotext_Pack(const float colour[4]) {
    auto channel = [](float v) { return static_cast<std::uint32_t>(std::clamp(v, 0.0f, 255.0f)); };
    return channel(colour[3]) << 24 | channel(colour[0]) << 16 | channel(colour[1]) << 8 | channel(colour[2]);
}

enum class ifaceinfotext_Colour { Default, Critical, Warning };

// Opaque white stands in until a colour set exists, so text stays visible.
std::uint32_t ifaceinfotext_Named(ifaceinfotext_Colour which) {
    const IFACECOLORSET* colours = GetIFACEColorSet();
    if (!colours) return 0xFFFFFFFFu;
    switch (which) {
    case ifaceinfotext_Colour::Critical: return colours->CharSysCritical.Packed();
    case ifaceinfotext_Colour::Warning: return colours->CharSysWarning.Packed();
    default: return colours->DefaultText.Packed();
    }
}

// Queues a text at a screen position without drawing it. Render plays the list in order, so a
// later entry lands over an earlier one.
void ifaceinfotext_Put(std::vector<ITEMINFODRAWOP>& ops, std::string text, std::int32_t x, std::int32_t y,
                       std::uint32_t argb) {
    ITEMINFODRAWOP op;
    op.kind = ITEMINFODRAWOP::Text;
    op.text = std::move(text);
    op.x = x;
    op.y = y;
    op.argb = argb;
    ops.push_back(std::move(op));
}

// Cuts the result at 511 characters. The arguments go through C varargs, so pass c_str() and plain
// numbers, not a std::string.
template <class... Args>
std::string ifaceinfotext_Format(const char* format, Args... args) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

// A message 108 query of the character system: the sub-command at 0, an index at 4.
bool ifaceinfotext_Ask(void* record, std::int32_t size) {
    CTRLACTOR* controller = GetIFACEController();
    return controller && controller->Receive(IFACEINFOTEXTWINDOW::MsgCharSystem, size, record);
}

// The player's two values of a skill (sub = 12) or sub-skill (sub = 13); zero unanswered.
void ifaceinfotext_SkillValues(std::uint16_t sub, std::int32_t index, std::int32_t* a, std::int32_t* b) {
    // The answer comes back in the same record, with the two values at 8 and 12. The record size
    // differs by sub-command, 36 bytes for a skill and 20 for a sub-skill, and the 40-byte buffer
    // covers both.
    alignas(8) std::uint8_t record[40] = {};
    std::memcpy(record, &sub, sizeof sub);
    std::memcpy(record + 4, &index, sizeof index);
    *a = *b = 0;
    if (!ifaceinfotext_Ask(record, sub == IFACEINFOTEXTWINDOW::SubSkill ? 36 : 20)) return;
    std::memcpy(a, record + 8, 4);
    std::memcpy(b, record + 12, 4);
}

// {skill at 4}; the byte at 16 answers.
std::int32_t ifaceinfotext_WocValue(std::int32_t skill) {
    alignas(8) std::uint8_t record[20] = {};
    const std::uint16_t sub = IFACEINFOTEXTWINDOW::SubWocValue;
    std::memcpy(record, &sub, sizeof sub);
    std::memcpy(record + 4, &skill, sizeof skill);
    if (!ifaceinfotext_Ask(record, sizeof record)) return 0;
    return record[16];
}

// The highest implant level an installed implant grants (modifier target 3501).
std::int32_t ifaceinfotext_ImplantLevel() {
    std::int32_t level = 0;
    // Each slot gets a fresh zeroed record, so an item pointer from the previous slot cannot be
    // read again. Slots that do not answer, are empty or hold something other than an implant are
    // passed over; with no match the level stays 0.
    for (std::int32_t slot = 26; slot <= 38; ++slot) {
        alignas(8) std::uint8_t record[24] = {};
        const std::uint16_t sub = IFACEINFOTEXTWINDOW::SubGearItem;
        std::memcpy(record, &sub, sizeof sub);
        std::memcpy(record + 4, &slot, sizeof slot);
        if (!ifaceinfotext_Ask(record, sizeof record)) continue;
        CS_ITEMDATA* item = nullptr;
        std::memcpy(&item, record + 8, sizeof item);
        if (!item) continue;
        const Def::Item* definition = FindItemDef(item->GetType());
        if (!definition || static_cast<std::int32_t>(definition->Type) != 4) continue;
        const Def::Implant* implant = FindImplantDef(definition->Value1);
        if (!implant) continue;
        for (const auto& modifier : implant->Modifiers)
            if (modifier && modifier->Target == 3501) level = static_cast<std::int32_t>(modifier->Value);
    }
    return level;
}

// Bit 0x100 of the player's actor flags.
bool ifaceinfotext_PlayerFlag100() {
    CTRLACTOR* controller = GetIFACEController();
    auto* actor = controller ? static_cast<BASEWORLDACTOR*>(controller->QueryInterface(3)) : nullptr;
    return actor && (actor->GetTypeMask() & 0x100) != 0;
}

// A name that needs the text clean-up: each of the item kind words is capitalised in
// the text store once (a capitalised text is left alone) and then taken out of the name.
std::string ifaceinfotext_CleanName(std::string text) {
    TEXTRSCMGR* texts = ifaceinfotext_Texts();
    for (WORD id = 1049; id <= 1053; ++id) {
        if (!texts || !texts->HasEntry(id, ifaceinfotext_Items)) continue;
        // Peek hands out the stored text itself, so the memcpy below changes what later readers of
        // this entry get. The copy leaves out the terminator, as the old one stays in place.
        char* stored = static_cast<char*>(texts->Peek(id, ifaceinfotext_Items));
        if (!stored || !*stored) continue;
        const std::string capital = CapitalizeWords(stored);
        // Same length: the capitalised form fits where the text is.
        if (capital != stored) std::memcpy(stored, capital.c_str(), capital.size());
        // By now the stored text holds the capitalised form, so that form is what is taken out of
        // the name.
        text = RemoveAll(text, stored);
    }
    return TrimText(text, true);
}

}  // namespace

// Gives the usual 8-4-4-4-12 form: 36 characters and the terminator, which fit the 40 bytes. The
// bytes of d are printed in array order, the first two before the last dash and six after it.
std::string FormatItemGuid(std::uint32_t a, std::uint16_t b, std::uint16_t c, const std::array<std::uint8_t, 8>& d) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", static_cast<unsigned>(a),
                  static_cast<unsigned>(b), static_cast<unsigned>(c), unsigned{d[0]}, unsigned{d[1]}, unsigned{d[2]},
                  unsigned{d[3]}, unsigned{d[4]}, unsigned{d[5]}, unsigned{d[6]}, unsigned{d[7]});
    return buffer;
}

// Breaks a name at blanks into at most maxLines lines, with a minimum of one. Runs of blanks
// shrink to one space, and words are kept whole except where the last line is cut. Without a font
// everything measures 0, so for a positive width the whole name stays on one line.
std::vector<std::string> WrapNameLines(const std::string& text, std::int32_t maxLines, std::int32_t width,
                                       FONTBITMAP* font) {
    auto measure = [font](const std::string& s) { return font ? font->GetTextWidth(s.c_str(), 1.0f) : 0; };
    auto trim = [](std::string s) {
        const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
        while (!s.empty() && blank(s.back())) s.pop_back();
        std::size_t start = 0;
        while (start < s.size() && blank(s[start])) ++start;
        return s.substr(start);
    };
    if (text.empty()) return {"Unkown Item"};
    std::vector<std::string> lines(1);
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) ++at;
        if (at >= text.size()) break;
        std::size_t end = at;
        while (end < text.size() && !(text[end] == ' ' || text[end] == '\t' || text[end] == '\n' || text[end] == '\r'))
            ++end;
        const std::string word = text.substr(at, end - at);
        at = end;
        std::string& current = lines.back();
        // The line already ends in a space, so the measured text has one space more than the line
        // will get, and a break can come slightly early.
        if (measure(current + " " + word) < width) {
            current += word + " ";
        } else if (static_cast<std::int32_t>(lines.size()) >= std::max(maxLines, 1)) {
            // The last line is marked as cut: with "..." when that fits, else its end
            // gives way to the dots.
            std::string cut = trim(current);
            while (!cut.empty() && measure(cut + "...") >= width) cut.pop_back();
            current = cut + "...";
            break;
        } else {
            lines.push_back(word + " ");
        }
    }
    // Words were added with a space behind them; this takes off the last one of each line.
    for (std::string& line : lines) line = trim(line);
    return lines;
}

// The slot, the buffer and the description box belong to this window, which draws the slot and the
// box itself in Draw and deletes all three. The buffer has to exist before the box that shows it.
// The box starts one pixel high and gets its real place and height on each Draw.
IFACEINFOTEXTWINDOW::IFACEINFOTEXTWINDOW(IFACEOBJECT* parent) : IFACEPLAINWINDOW(parent, 0, "info") {
    SetHelpTopic(HelpTopic);
    const RECT slotRect{20, 30, 68, 78};
    itemSlot = new IFACEITEMSLOT(this, &slotRect, 0, 0, nullptr, nullptr, nullptr);
    description = new IFACETEXTBUFFER(GetIFACEContext(), GetBASEIFACE(), 4096);
    const RECT boxRect{20, 21, 361, 22};
    descriptionBox = new IFACETEXTBOX(this, &boxRect, description, nullptr, 1);
    descriptionBox->SetFont(GetHudFont(HudFont::Iface));
}

// The box goes before the buffer it was built on, so it never holds a deleted buffer.
IFACEINFOTEXTWINDOW::~IFACEINFOTEXTWINDOW() {
    delete descriptionBox;
    delete description;
    delete itemSlot;
}

// Turns the scroll position into whole pixels, dropping the fraction. Layout and LayoutFooter both
// subtract this value, so the page, the slot and the description move together.
std::int32_t IFACEINFOTEXTWINDOW::ScrollOffset() {
    return static_cast<std::int32_t>(std::trunc(ScrollSpan * IFACESCROLLBARLISTENER::GetPosition()));
}

// Takes a snapshot of the item; the fields hold copies, so the layout needs no item pointer later.
// With show false it refreshes a window that is already open, and with show true it also opens it
// and brings it to the front. A null item, or a closed window without show, clears itemType and
// leaves the other fields as they were.
void IFACEINFOTEXTWINDOW::BuildItemInfoText(CS_ITEMDATA* item, bool show) {
    if (!item || (!IsOpen() && !show)) {
        itemType = 0;
        if (scrollBar) scrollBar->UpdateThumb(0.0f);
        return;
    }
    HOSTCONTEXT* context = GetIFACEContext();
    itemType = item->GetType();
    load = item->GetLoad();
    const CS_ITEMCOLOR colour = item->GetQualityColor();
    nameColour[0] = colour.red;
    nameColour[1] = colour.green;
    nameColour[2] = colour.blue;
    nameColour[3] = colour.alpha;

    ITEMQUERY_NAME nameQuery{};
    nameQuery.type = itemType;
    nameQuery.item = item;
    nameQuery.size = 255;
    nameQuery.buffer = name;
    // Emptied first, so a query that succeeds without writing leaves an empty name and not the
    // previous item's.
    name[0] = '\0';
    if (!GetItemProperty(context, ITEMPROPERTY_NAME, sizeof nameQuery, &nameQuery)) {
        std::snprintf(name, sizeof name, "%s", "<unknown>");
    } else if (name[0]) {
        // Forces a terminator before the name is read as a string. The cleaned name comes back as
        // a separate string, so the print into name does not read from the buffer it writes.
        name[sizeof name - 1] = '\0';
        std::snprintf(name, sizeof name, "%s", ifaceinfotext_CleanName(name).c_str());
    }

    // At most eight conditions are taken, whatever the item reports, and a negative count becomes
    // 0. The fill below clears what a previous item with more values left behind.
    valueCount = std::clamp(item->GetConditionCount(), 0, 8);
    reserved = 0;
    modBits = item->GetModBits();
    extraCount = 0;
    values.fill(0);
    for (std::int32_t i = 0; i < valueCount; ++i) values[static_cast<std::size_t>(i)] = item->GetCondition(i);

    // These belong to weapons and plans, and the branches below set them for some items. Resetting
    // them here keeps a weapon's ammo or damage from showing up on the next item. 255 means that
    // no ammo is selected.
    activeAmmo = 255;
    ammoMask = 0;
    damageOverride = 0;
    planTarget = 0;
    ammoItems.fill(0);
    qualityFactors.fill(0.0f);
    qualityBars.fill(0);
    description->Clear();

    const Def::Item* definition = FindItemDef(itemType);
    const std::int32_t kind = definition ? static_cast<std::int32_t>(definition->Type) : -1;
    if (kind == 1) {
        // The weapon quality record has the sub-command at 0, the item pointer at 8 and eight
        // floats from 16, which fill it up to 48 bytes.
        alignas(8) std::uint8_t query[48] = {};
        const std::uint16_t code = SubWeaponQuality;
        std::memcpy(query, &code, sizeof code);
        std::memcpy(query + 8, &item, sizeof item);
        ifaceinfotext_Ask(query, sizeof query);
        std::memcpy(qualityFactors.data(), query + 16, sizeof(float) * 8);
        for (std::size_t i = 0; i < 8; ++i) {
            // Turns a factor into a bar of 0 to 10 steps, rounding down: 0.37 gives 3 and 1.5
            // stops at 10. An infinite or not-a-number factor gives 0, because casting it to an
            // integer would be undefined.
            const float scaled = std::trunc(qualityFactors[i] * 10.0f);
            qualityBars[i] = std::isfinite(scaled) ? static_cast<std::int32_t>(std::clamp(scaled, 0.0f, 10.0f)) : 0;
        }
        const Def::Weapon* weapon = FindWeaponDef(definition->Value1);
        const std::int32_t weaponType = weapon ? static_cast<std::int32_t>(weapon->Type) : 0;
        const bool psi = weaponType >= 8 && weaponType <= 10;
        // Byte 3 of this entry is a mask of ammo kinds and byte 2 the selected kind. A selected
        // kind wins; otherwise the weapon's first ammo id decides the damage.
        if (const std::uint8_t* entry = item->FindSpecial(1)) {
            ammoMask = entry[3];
            if (entry[2] != 255) {
                activeAmmo = entry[2];
            } else if (weapon && !weapon->AmmoIds.empty()) {
                const std::int32_t first = weapon->AmmoIds.front();
                // A negative id holds the damage id itself, so -12 gives 12. A positive id is
                // followed through its shot for weapon types 8 to 10.
                if (first < 0) {
                    damageOverride = static_cast<std::int16_t>(-first);
                } else if (first > 0 && psi) {
                    if (const Def::Shot* shot = FindShotDef(first))
                        damageOverride = static_cast<std::int16_t>(shot->DamageId);
                }
            }
            // The cost is raised by a fifth and rounded down: a PsiUse of 12 gives 14.
            if (psi && weapon) extraCount = static_cast<std::int32_t>(std::trunc(weapon->PsiUse * 1.2f));
        }
        if (weapon) {
            const std::size_t kinds = std::min<std::size_t>(weapon->AmmoIds.size(), 8);
            for (std::size_t i = 0; i < kinds; ++i) {
                const std::int32_t ammo = weapon->AmmoIds[i];
                // Bit i of the mask belongs to position i of the weapon's ammo list, so a mask of
                // 5 keeps the first and third kinds. The mask is one byte, hence the limit of
                // eight.
                if (ammo == 0 || !(ammoMask & (1u << i))) continue;
                // Searches for the item that stands for this ammo kind, a definition of type 2
                // whose Value1 is the ammo id. The first match wins; without one the entry stays
                // 0.
                for (const Def::Item* row : ListAllItemDefs()) {
                    if (static_cast<std::int32_t>(row->Type) == 2 && row->Value1 == ammo) {
                        ammoItems[i] = static_cast<std::uint16_t>(row->EntryId);
                        break;
                    }
                }
            }
        } else {
            damageOverride = 0;
        }
    } else if (kind == 8 && definition->Value1 == -1) {
        // The value starts at an odd spot two bytes into the entry, so it is copied and not read
        // through a cast pointer.
        if (const std::uint8_t* entry = item->FindSpecial(5)) std::memcpy(&planTarget, entry + 2, sizeof planTarget);
    }

    TEXTRSCMGR* texts = ifaceinfotext_Texts();
    std::int32_t descriptionId = definition ? definition->DescriptionId : 0;
    // The range is tested before the cast to WORD, since 65541 would otherwise wrap to 5 and show
    // another item's description. An id that fails the test or has no entry becomes text 0.
    if (!texts || descriptionId < 0 || descriptionId > 0xFFFF ||
        !texts->HasEntry(static_cast<WORD>(descriptionId), ifaceinfotext_Descriptions))
        descriptionId = 0;

    std::string maker;
    // An item with this entry names its maker by an id, which the host's cache resolves. If the
    // host gives no answer, maker stays empty and the normal description is used.
    if (const std::uint8_t* entry = item->FindSpecial(13)) {
        std::int32_t nameId = 0;
        std::memcpy(&nameId, entry + 2, sizeof nameId);
        CLIENTCACHELOOKUP lookup{6, static_cast<std::uint32_t>(nameId), nullptr, 0};
        // The block is the server's: no further than its length, the buffer and a zero.
        if (context && context->host && context->host->Receive(ClientMessage::CacheLookup, sizeof lookup, &lookup) &&
            lookup.data)
            maker.assign(static_cast<const char*>(lookup.data),
                         strnlen(static_cast<const char*>(lookup.data), std::min<std::size_t>(lookup.length, 255)));
    }

    std::uint32_t words[3] = {};
    guidA = 0;
    guidB = guidC = 0;
    guidD.fill(0);
    // The second word splits into B (low half) and C (high half), and the third fills the first
    // four bytes of D, low byte first. Words 1234ABCD, 56789ABC and 11223344 print as
    // 1234ABCD-9ABC-5678-4433-221100000000. An item without an id keeps zeros.
    if (item->GetGuid(words)) {
        guidA = words[0];
        guidB = static_cast<std::uint16_t>(words[1] & 0xFFFF);
        guidC = static_cast<std::uint16_t>(words[1] >> 16);
        for (std::size_t i = 0; i < 4; ++i) guidD[i] = static_cast<std::uint8_t>(words[2] >> (8 * i));
        for (std::size_t i = 4; i < 8; ++i) guidD[i] = 0;
    }

    // The maker's text takes the place of the description; the two are not shown together.
    if (!maker.empty())
        description->AddText(maker.c_str(), 1);
    else
        description->AddText(ifaceinfotext_Text(static_cast<WORD>(descriptionId), ifaceinfotext_Descriptions), 1);
    description->AddText("--", 1);
    if (show) {
        if (!IsOpen()) Open();
        if (BASEIFACE* hud = GetBASEIFACE()) hud->BringToFront(this);
    }
    if (scrollBar) scrollBar->UpdateThumb(0.0f);
}

// The thumb is put back to 0 on every call, whatever the base returns, so a newly opened page does
// not keep the last scroll place.
bool IFACEINFOTEXTWINDOW::Open() {
    const bool opened = IFACEPLAINWINDOW::Open();
    if (scrollBar) scrollBar->UpdateThumb(0.0f);
    return opened;
}

// Goes straight to IFACEWINDOW::Update, past any override in the classes between.
bool IFACEINFOTEXTWINDOW::Update(float dt) { return IFACEWINDOW::Update(dt); }

// One wheel step moves by the visible fraction, which Draw sets from the window height. The
// qualified names pick the scroll position and not the window's place on screen.
bool IFACEINFOTEXTWINDOW::OnWheelUp(std::int32_t, std::int32_t) {
    IFACESCROLLBARLISTENER::SetPosition(IFACESCROLLBARLISTENER::GetPosition() - GetVisibleFraction());
    return true;
}

bool IFACEINFOTEXTWINDOW::OnWheelDown(std::int32_t, std::int32_t) {
    IFACESCROLLBARLISTENER::SetPosition(IFACESCROLLBARLISTENER::GetPosition() + GetVisibleFraction());
    return true;
}

// Centres a title in a 330-pixel rule and queues a line on either side. A title 90 pixels wide
// gives d = 120: lines from x to x + 120 and from x + 210 to x + 330, with the text between them.
// With an empty title d is 165 and the halves meet as one line.
void IFACEINFOTEXTWINDOW::DrawSectionRule(std::vector<ITEMINFODRAWOP>& ops, std::uint16_t textId, std::int32_t x,
                                          std::int32_t y) {
    const std::string text = ifaceinfotext_Text(textId, ifaceinfotext_Gui);
    const std::int32_t d = (ifaceinfotext_RuleWidth - ifaceinfotext_Width(text)) / 2;
    const std::uint32_t colour = ifaceinfotext_Named(ifaceinfotext_Colour::Default);
    ifaceinfotext_Put(ops, text, x + d, y, colour);
    const std::int32_t lineY = y + ifaceinfotext_LineHeight() / 2;
    ITEMINFODRAWOP left;
    left.kind = ITEMINFODRAWOP::Line;
    left.x = x;
    left.y = lineY;
    left.x1 = x + d;
    left.y1 = lineY;
    left.argb = colour;
    ops.push_back(left);
    ITEMINFODRAWOP right = left;
    right.x = x + ifaceinfotext_RuleWidth - d;
    right.x1 = right.x + d;
    ops.push_back(right);
}

// Lists the condition values in columns of three rows, 180 pixels apart. n is the count of values,
// j the loop's end, and s the place in the grid: s = 4 lands in the second column, second row.
void IFACEINFOTEXTWINDOW::LayoutValues(std::vector<ITEMINFODRAWOP>& ops, const Def::Item& definition,
                                       std::int32_t x0, std::int32_t y0) {
    HOSTCONTEXT* context = GetIFACEContext();
    const std::int32_t grade = GetItemDefTier(itemType);
    const std::int32_t kind = static_cast<std::int32_t>(definition.Type);
    const std::uint32_t plain = ifaceinfotext_Named(ifaceinfotext_Colour::Default);
    std::int32_t n = valueCount, j = valueCount, s = 0;
    for (std::int32_t k = 0; k < j; ++k, ++s) {
        ITEMQUERY_TEXT label{};
        label.value = static_cast<BYTE>((k == 0 && n > 1) ? 18 : k);
        GetItemProperty(context, ITEMPROPERTY_TEXT1000, sizeof label, &label);
        const std::int32_t column = 180 * (s / 3);
        const std::int32_t row = y0 + 111 + 12 * (s % 3);
        ifaceinfotext_Put(ops, ifaceinfotext_Format("%s: ", label.result ? label.result : ""), x0 + 30 + column, row,
                          plain);
        // Each tier adds 25 to the stored value, and 255 is shown as 120%. Tier 2 with a stored
        // 200 gives v = 250 and p = 117, since the integer division drops the rest.
        const std::int32_t v = 25 * grade + values[static_cast<std::size_t>(k)];
        const std::int32_t p = v * 120 / 255;
        std::string text;
        if (k == 0 && n >= 2) {
            text = ifaceinfotext_Format("%d%%", p);
        } else {
            const char* condition = GetItemConditionText(v, itemType, context);
            text = ifaceinfotext_Format("%s (%d%%)", CapitalizeWords(condition ? condition : "").c_str(), std::abs(p));
        }
        float colour[4];
        GetItemConditionColor(colour, v, itemType, context);
        ifaceinfotext_Put(ops, text, x0 + 100 + column, row, ifaceinfotext_Pack(colour));
        // For these kinds the last value is the maximum and is printed behind the first one.
        // Lowering j then keeps the loop from listing it again as a condition. With a single
        // value, that value serves as both and the loop ends here.
        if (k == 0 && (kind == 1 || kind == 4 || kind == 9) && n >= 1) {
            const std::int32_t maximum = values[static_cast<std::size_t>(n - 1)];
            float maxColour[4];
            GetItemConditionColor(maxColour, maximum, 0, nullptr);
            ifaceinfotext_Put(ops, ifaceinfotext_Format(" / %d%%", maximum * 120 / 255),
                              x0 + 100 + column + ifaceinfotext_Width(text), row, ifaceinfotext_Pack(maxColour));
            --n;
            --j;
        }
    }
}

// Writes the requirements on one line from left to right. Kinds 19 and 22 show a fixed text
// instead, and an item without requirements gets its own text. Critical marks a requirement the
// player misses; targets 2003 and 2004 are informational and stay plain.
void IFACEINFOTEXTWINDOW::LayoutRequirements(std::vector<ITEMINFODRAWOP>& ops, const Def::Item& definition,
                                             std::int32_t x0, std::int32_t y0) {
    const std::int32_t kind = static_cast<std::int32_t>(definition.Type);
    const std::int32_t y = y0 + 161;
    std::int32_t dx = 30;
    const std::uint32_t plain = ifaceinfotext_Named(ifaceinfotext_Colour::Default);
    const std::uint32_t critical = ifaceinfotext_Named(ifaceinfotext_Colour::Critical);
    const std::uint32_t warning = ifaceinfotext_Named(ifaceinfotext_Colour::Warning);
    auto put = [&](std::string text, std::uint32_t colour) {
        // Measured before the text is moved into the list, as the string must not be read after
        // that. dx then moves past the text and a gap of 10 pixels.
        const std::int32_t width = ifaceinfotext_Width(text);
        ifaceinfotext_Put(ops, std::move(text), x0 + dx, y, colour);
        dx += width + 10;
    };
    if (kind == 19) {
        const Def::GameplaySetting* setting = FindGameplaySettingDef(9);
        put(ifaceinfotext_Format("%s: %.0f%%", ifaceinfotext_Text(63, ifaceinfotext_Gui),
                                 setting ? static_cast<double>(setting->Value) : 0.0),
            plain);
        return;
    }
    if (kind == 22) {
        put(ifaceinfotext_Text(64, ifaceinfotext_Gui), plain);
        return;
    }
    ITEMQUERY_REQUIREMENTS query{};
    query.type = itemType;
    if (!GetItemProperty(GetIFACEContext(), ITEMPROPERTY_REQUIREMENTS, sizeof query, &query) || query.count == 0) {
        put(ifaceinfotext_Text(3, ifaceinfotext_Gui), plain);
        return;
    }
    const std::int32_t count = std::min<std::int32_t>(query.count, 6);
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint32_t target = query.targets[i];
        const std::int32_t value = query.values[i];
        if (target == 2000) {
            const bool flag = ifaceinfotext_PlayerFlag100();
            // A non-zero value asks for the flag to be set and 0 asks for it to be clear, so
            // either mismatch is critical.
            const bool bad = (value != 0 && !flag) || (value == 0 && flag);
            put(ifaceinfotext_Text(value != 0 ? 16 : 15, ifaceinfotext_Gui), bad ? critical : plain);
        } else if (target == 2001) {
            put(ifaceinfotext_Format("%s: %d", ifaceinfotext_Text(14, ifaceinfotext_Gui), value),
                ifaceinfotext_ImplantLevel() < value ? critical : plain);
        } else if (target == 2002) {
            const char* faction = GetFactionName(value);
            // Without the shared HUD state the faction cannot be compared, and the requirement
            // shows as critical.
            const bool own = g_SharedHudState && g_SharedHudState->ownInfo.faction == value;
            put(ifaceinfotext_Format("%s: %s", ifaceinfotext_Text(66, ifaceinfotext_Gui), faction ? faction : ""),
                own ? plain : critical);
        } else if (target == 2003) {
            put(ifaceinfotext_Format("%s: %d", ifaceinfotext_Text(67, ifaceinfotext_Gui), value), plain);
        } else if (target == 2004) {
            put(ifaceinfotext_Format("%s: %s", ifaceinfotext_Text(200, ifaceinfotext_Gui),
                                     ifaceinfotext_Text(static_cast<WORD>(170 + value), ifaceinfotext_Gui)),
                plain);
        } else if (target >= 2011 && target <= 2015) {
            const Def::Skill* skill = FindSkillDef(static_cast<std::int32_t>(target) - 2010);
            put(ifaceinfotext_Format("WoC %s: %d", skill ? skill->Name.c_str() : "(null)", value),
                ifaceinfotext_WocValue(static_cast<std::int32_t>(target) - 2010) < value ? critical : plain);
        } else if (target == 2030) {
            HOSTCONTEXT* context = GetIFACEContext();
            put(ifaceinfotext_Text(68, ifaceinfotext_Gui), context && context->renderMode == 3 ? plain : critical);
        } else {
            // Targets below 1000 are sub-skill numbers as they stand; the rest are skills offset
            // by 1000, so 1003 is skill 3. The special targets from 2000 have to be tested
            // earlier, or they would end up here.
            const bool sub = target < 1000;
            const std::int32_t index = sub ? static_cast<std::int32_t>(target) : static_cast<std::int32_t>(target) - 1000;
            std::string label;
            if (sub) {
                const Def::SubSkill* row = FindSubSkillDef(index);
                label = row ? row->Name : "(null)";
            } else {
                const Def::Skill* row = FindSkillDef(index);
                label = row ? row->Name : "(null)";
            }
            std::int32_t a = 0, b = 0;
            ifaceinfotext_SkillValues(sub ? SubSubSkill : SubSkill, index, &a, &b);
            // Both values reaching the requirement gives plain, one of them gives the warning
            // colour, neither gives critical. For a requirement of 50, values 40 and 55 give the
            // warning.
            const std::uint32_t colour = std::max(a, b) < value ? critical : std::min(a, b) < value ? warning : plain;
            put(ifaceinfotext_Format("%s: %d", label.c_str(), value), colour);
        }
    }
}

// b is the running offset below y0, and each block moves it down by what it used. With b = 200 and
// both flags, the rule is at 224, the texts at 236 and 248, and b ends at 242; with flag 16 alone
// its text is at 236 and b ends at 230.
std::int32_t IFACEINFOTEXTWINDOW::LayoutFooter(std::vector<ITEMINFODRAWOP>& ops, const Def::Item& definition,
                                               std::int32_t x0, std::int32_t y0, std::int32_t b) {
    const std::int32_t flags = static_cast<std::int32_t>(definition.Flags);
    if (flags & (4 | 16)) {
        DrawSectionRule(ops, 2002, x0 + 30, y0 + b + 24);
        const std::uint32_t warning = ifaceinfotext_Named(ifaceinfotext_Colour::Warning);
        if (flags & 4) {
            ifaceinfotext_Put(ops, ifaceinfotext_Text(2003, ifaceinfotext_Gui), x0 + 30, y0 + b + 36, warning);
            b += 36;
        } else {
            b += 24;
        }
        if (flags & 16) {
            ifaceinfotext_Put(ops, ifaceinfotext_Text(2004, ifaceinfotext_Gui), x0 + 30, y0 + b + 12, warning);
            b += 12;
        }
        b -= 6;
    }
    if (QueryPlayer() != 0) {
        const std::uint32_t critical = ifaceinfotext_Named(ifaceinfotext_Colour::Critical);
        ifaceinfotext_Put(ops, "Item UID:", x0 + 30, y0 + b + 22, critical);
        ifaceinfotext_Put(ops, FormatItemGuid(guidA, guidB, guidC, guidD), x0 + 30, y0 + b + 34, critical);
        b += 28;
    }
    // Measured from the window's top and not from y0, so the scroll offset is taken off here. Draw
    // reads it to place the description box.
    descriptionTop = b - ScrollOffset() + 20;
    return b;
}

// Copies the snapshot into a plain struct, so the section code works from values and not from the
// window.
ITEMINFOFIELDS IFACEINFOTEXTWINDOW::SectionFields() const {
    ITEMINFOFIELDS fields;
    fields.itemType = itemType;
    fields.modBits = modBits;
    fields.qualityFactors = qualityFactors;
    fields.activeAmmo = activeAmmo;
    fields.damageOverride = damageOverride;
    fields.planTarget = planTarget;
    fields.ammoItems = ammoItems;
    fields.extraCount = extraCount;
    return fields;
}

// Computes the page for the current scroll place. Besides returning the list, it moves the item
// slot and, through LayoutFooter, sets descriptionTop, so it has to run before either is used for
// drawing. An empty list means no item or an unknown type.
std::vector<ITEMINFODRAWOP> IFACEINFOTEXTWINDOW::Layout() {
    std::vector<ITEMINFODRAWOP> ops;
    if (itemType == 0) return ops;
    const Def::Item* definition = FindItemDef(itemType);
    if (!definition) return ops;
    const std::int32_t x0 = GetX() - 5;
    const std::int32_t y0 = GetY() - ScrollOffset();
    const std::uint32_t plain = ifaceinfotext_Named(ifaceinfotext_Colour::Default);

    const std::vector<std::string> lines = WrapNameLines(name, 3, ifaceinfotext_NameWidth, ifaceinfotext_Font());
    // Fewer lines start lower, so a short name sits nearer the middle of its space. The frame and
    // the slot use the same offset and move with it.
    const std::int32_t top = lines.size() == 1 ? 38 : lines.size() == 2 ? 32 : 23;
    const std::uint32_t nameArgb = ifaceinfotext_Pack(nameColour);
    for (std::size_t i = 0; i < lines.size(); ++i)
        ifaceinfotext_Put(ops, lines[i], x0 + 100, y0 + top + static_cast<std::int32_t>(i) * ifaceinfotext_LineHeight(),
                          nameArgb);

    ITEMINFODRAWOP frame;
    frame.kind = ITEMINFODRAWOP::Frame;
    frame.x = x0 + 30;
    frame.y = y0 + top + 3;
    // For a frame x1 and y1 are its width and height, not a second corner as they are for a line.
    frame.x1 = 56;
    frame.y1 = 56;
    frame.argb = plain;
    ops.push_back(frame);
    if (itemSlot) {
        itemSlot->ClearItem(itemType);
        // The frame begins at GetX() + 25, because x0 is 5 to the left of the window, so the slot
        // sits 4 pixels inside it, and 3 pixels below its top.
        itemSlot->SetPosition(GetX() + 29, GetY() + top - ScrollOffset() + 6);
    }

    const std::int32_t kind = static_cast<std::int32_t>(definition->Type);
    ifaceinfotext_Put(ops, ifaceinfotext_Format("%s:", ifaceinfotext_Text(200, ifaceinfotext_Gui)), x0 + 100, y0 + 55,
                      plain);
    ifaceinfotext_Put(ops, ifaceinfotext_Text(static_cast<WORD>(1060 + kind), ifaceinfotext_Items), x0 + 170, y0 + 55,
                      plain);
    ifaceinfotext_Put(ops, ifaceinfotext_Format("%s:", ifaceinfotext_Text(225, ifaceinfotext_Gui)), x0 + 100, y0 + 67,
                      plain);
    ifaceinfotext_Put(ops, ifaceinfotext_Format("%d", definition->TechLevel), x0 + 170, y0 + 67, plain);
    ifaceinfotext_Put(ops, ifaceinfotext_Format("%s:", ifaceinfotext_Text(205, ifaceinfotext_Gui)), x0 + 100, y0 + 79,
                      plain);
    ifaceinfotext_Put(ops, ifaceinfotext_Format("%.02f", static_cast<double>(definition->Weight)), x0 + 170, y0 + 79,
                      plain);

    LayoutValues(ops, *definition, x0, y0);
    LayoutRequirements(ops, *definition, x0, y0);
    // The section returns where it ends, which the footer and the description rule both build on,
    // so it has to come first. The footer's own result is not needed here, as it leaves
    // descriptionTop behind.
    const std::int32_t section = DrawItemInfoSection(ops, SectionFields(), x0, y0);
    LayoutFooter(ops, *definition, x0, y0, section);

    // The first three rules have fixed places, the first two 12 pixels above their rows at 111 and
    // 161. The last one follows the length of the section.
    DrawSectionRule(ops, 201, x0 + 30, y0 + 99);
    DrawSectionRule(ops, 202, x0 + 30, y0 + 149);
    DrawSectionRule(ops, 203, x0 + 30, y0 + 175);
    DrawSectionRule(ops, 204, x0 + 30, y0 + section + 21);
    return ops;
}

// Plays the list back. Without an engine manager there is no drawing helper, so lines and frames
// are left out while texts still appear. The helper lives for this one call.
void IFACEINFOTEXTWINDOW::Render(const std::vector<ITEMINFODRAWOP>& ops) {
    HOSTCONTEXT* context = GetIFACEContext();
    std::unique_ptr<GFXUTIL> owned;
    if (context && context->engineManager) owned = std::make_unique<GFXUTIL>(context->engineManager);
    GFXUTIL* gfx = owned.get();
    FONTBITMAP* font = ifaceinfotext_Font();
    for (const ITEMINFODRAWOP& op : ops) {
        const float colour[4] = {static_cast<float>((op.argb >> 16) & 0xFF), static_cast<float>((op.argb >> 8) & 0xFF),
                                 static_cast<float>(op.argb & 0xFF), static_cast<float>(op.argb >> 24)};
        if (op.kind == ITEMINFODRAWOP::Text) {
            if (!font || !font->Attached) continue;
            font->Begin(IFACE_DrawFlags, nullptr);
            font->SetColor(op.argb);
            font->DrawText(op.text.c_str(), static_cast<float>(op.x), static_cast<float>(op.y), 1.0f, nullptr);
            font->End();
        } else if (gfx && op.kind == ITEMINFODRAWOP::Line) {
            gfx->DrawLine(op.x, op.y, 1.0f, op.x1, op.y1, 0, 0, colour, IFACE_DrawFlags);
        } else if (gfx && op.kind == ITEMINFODRAWOP::Frame) {
            gfx->DrawFrame(op.x, op.y, 1.0f, op.x1, op.y1, colour, IFACE_DrawFlags);
        }
    }
}

// An item type of 0 closes the window here, so clearing the item is enough to make it go away. The
// remaining checks return before the clip rectangle is set; a return added after that point must
// reset it first, or later drawing would stay clipped to this window.
bool IFACEINFOTEXTWINDOW::Draw(float time) {
    if (itemType == 0) {
        if (IsOpen()) Close();
        return true;
    }
    if (!IFACEWINDOW::Draw(time)) return false;
    if (!visible || !open) return true;
    if (!FindItemDef(itemType)) return true;
    const RECT clip{GetX() + 20, GetY() + 25, GetX() + 376, GetY() + 350};
    GFXUTIL_SetClipRect(&clip);
    const std::vector<ITEMINFODRAWOP> ops = Layout();
    Render(ops);
    if (itemSlot) itemSlot->Draw(time);
    if (descriptionBox) {
        FONTBITMAP* font = ifaceinfotext_Font();
        const std::int32_t boxWidth = descriptionBox->GetWidth();
        // The wrap has to come before the size, because the box height is the number of wrapped
        // lines times the line height: 7 lines of 12 pixels make 84.
        if (font) description->WrapLines(font, boxWidth);
        descriptionBox->SetPosition(GetX() + 25, GetY() + descriptionTop);
        descriptionBox->SetSize(boxWidth, description->GetWrappedLineCount() * ifaceinfotext_LineHeight());
        descriptionBox->Draw(time);
    }
    GFXUTIL_ResetClipRect();
    // The share of the page in view, which is also the wheel's step: a height of 506 gives 0.125.
    SetVisibleFraction(static_cast<float>(height) / 4048.0f);
    return true;
}
