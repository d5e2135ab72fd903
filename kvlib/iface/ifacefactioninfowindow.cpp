/*
 * Shows a table of factions with their sympathy values, completion and relation to the player's
 * own faction. Draw walks the faction ids, asks the controller through message blocks for two
 * sympathy values and a completed flag, and writes the rows over two skin halves, which Open takes
 * and Close releases. The player's own faction has a fixed row at the top; the others follow below
 * it in id order.
 */
#include "iface/ifacefactioninfowindow.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "definitions/definitions.h"
#include "definitions/textrscmgr.h"
#include "engine/Bitmap/gfxutil.h"
#include "host/basehost.h"
#include "host/hostcontext.h"
#include "iface/baseiface.h"
#include "iface/ifacebuttons.h"
#include "iface/ifacecolorset.h"
#include "iface/ifacefontmanager.h"
#include "iface/ifaceheaderbar.h"
#include "iface/sharedhudstate.h"
#include "worldactor/charsys/factionlookups.h"
#include "worldactor/player/ctrlactor.h"

namespace {

const RECT ifacefactioninfowindow_Rect{32, 160, 32 + 419, 160 + 239};
constexpr int ifacefactioninfowindow_FactionManager = 12;
const float ifacefactioninfowindow_White[4] = {255.0f, 255.0f, 255.0f, 255.0f};

const float* ifacefactioninfowindow_Colour(IFACECOLOR IFACECOLORSET::*which) {
    const IFACECOLORSET* colors = GetIFACEColorSet();
    return colors ? static_cast<const float*>(colors->*which) : ifacefactioninfowindow_White;
}

// Both limits are exclusive: -32 and 32 still count as neutral.
const float* ifacefactioninfowindow_SympathyColour(std::int32_t value) {
    if (value < -32) return ifacefactioninfowindow_Colour(&IFACECOLORSET::FWBadSympathy);
    if (value > 32) return ifacefactioninfowindow_Colour(&IFACECOLORSET::FWGoodSympathy);
    return ifacefactioninfowindow_Colour(&IFACECOLORSET::FWNeutralSympathy);
}

bool ifacefactioninfowindow_Ask(std::uint8_t* block, std::int32_t size) {
    CTRLACTOR* controller = GetIFACEController();
    return controller && controller->Receive(IFACEFACTIONINFOWINDOW::MsgCharSystem, size, block);
}

// The block carries both request and reply: sub at offset 0, faction at 4, the answer read from 8.
// On a refusal value is left untouched.
bool ifacefactioninfowindow_Sympathy(std::uint16_t sub, std::int32_t faction, std::int16_t* value) {
    alignas(8) std::uint8_t block[12] = {};
    std::memcpy(block, &sub, sizeof sub);
    std::memcpy(block + 4, &faction, sizeof faction);
    if (!ifacefactioninfowindow_Ask(block, sizeof block)) return false;
    std::memcpy(value, block + 8, sizeof *value);
    return true;
}

// Here the block holds a pointer to the local answer and its size, 8 bytes with padding. The
// handler has to fill it before Receive returns, since it is read at once and is gone when this
// function ends. An answer left unwritten counts as not completed.
bool ifacefactioninfowindow_Completed(std::int32_t faction) {
    struct {
        std::int32_t faction;
        std::uint8_t completed;
    } answer{faction, 0};
    alignas(8) std::uint8_t block[24] = {};
    const std::uint16_t sub = IFACEFACTIONINFOWINDOW::SubOperation, kind = IFACEFACTIONINFOWINDOW::OperationCompleted;
    const std::int32_t size = 8;
    void* pointer = &answer;
    std::memcpy(block, &sub, sizeof sub);
    std::memcpy(block + 2, &kind, sizeof kind);
    std::memcpy(block + 8, &pointer, sizeof pointer);
    std::memcpy(block + 16, &size, sizeof size);
    if (!ifacefactioninfowindow_Ask(block, sizeof block)) return false;
    return answer.completed != 0;
}

const char* ifacefactioninfowindow_Text(std::uint16_t id) {
    HOSTCONTEXT* context = GetIFACEContext();
    const char* text = context && context->texts ? context->texts->GetText(id, 3) : nullptr;
    return text ? text : "";
}

}  // namespace

IFACEFACTIONINFOWINDOW::IFACEFACTIONINFOWINDOW(IFACEOBJECT* parent)
    : IFACEPOPUPWINDOW(parent, &ifacefactioninfowindow_Rect, "attitude") {
    const RECT header{0, 0, 363, 37};
    AddChild(new IFACEHEADERBAR(this, &header, this));
    help = MakeIFACECaptionButton(this, this, 373, 5, "?", 501, true);
    AddChild(help);
    close = MakeIFACECaptionButton(this, this, 396, 5, "X", 500, true);
    AddChild(close);
    SetHelpButton(help);
    SetCloseButton(close);
    SetHelpTopic(HelpTopic);
}

// The draw parts go first because they were built from the bitmaps the two skins hold.
IFACEFACTIONINFOWINDOW::~IFACEFACTIONINFOWINDOW() {
    ClearDrawParts();
    left.Release();
    right.Release();
}

// The division comes before the compare, which makes the neutral band -329 to 329: -329 gives -32
// and is neutral, -330 gives -33 and is hostile.
std::uint16_t IFACEFACTIONINFOWINDOW::RelationText(std::int16_t standing) {
    const std::int32_t w = standing / 10;  // toward zero
    if (w < -32) return HostileText;
    if (w > 32) return FriendlyText;
    return NeutralText;
}

// With no rows the result is -1, so Draw's loop from 0 doesn't run, and back() is not called on an
// empty table.
std::int32_t IFACEFACTIONINFOWINDOW::LastFactionId() {
    if (!Def::HasDatabase() || Def::GetFactions().Empty()) return -1;
    // The rows are sorted by their ids.
    return Def::GetFactions().Rows().back().EntryId;
}

// Closing first drops the parts and skins of an earlier opening, so a second Open can't append
// them twice. The halves are 256 and 163 pixels wide and together fill the window's 419.
bool IFACEFACTIONINFOWINDOW::Open() {
    Close();
    const bool opened = IFACEPOPUPWINDOW::Open();
    AppendBitmapPart(left.Take(LeftTexture, SkinGroup), RECT{0, 0, 256, 239}, 0, 0);
    AppendBitmapPart(right.Take(RightTexture, SkinGroup), RECT{0, 0, 163, 239}, 256, 0);
    return opened;
}

bool IFACEFACTIONINFOWINDOW::Close() {
    ClearDrawParts();
    left.Release();
    right.Release();
    return IFACEPOPUPWINDOW::Close();
}

// Help is handled here by sending the topic to the window root; other buttons, close included, go
// on to the base class.
void IFACEFACTIONINFOWINDOW::OnButtonClick(IFACEOBJECT* button) {
    if (button == help) {
        std::uint16_t topic = GetHelpTopic();
        if (IFACEWINDOWROOT* root = GetIFACEWindowRoot()) root->HandleMessage(HUDREQ_HELP, sizeof topic, &topic);
        return;
    }
    IFACEPOPUPWINDOW::OnButtonClick(button);
}

bool IFACEFACTIONINFOWINDOW::Draw(float time) {
    if (!IFACEPOPUPWINDOW::Draw(time)) return false;
    rows = 0;
    HOSTCONTEXT* context = GetIFACEContext();
    if (!visible || !open || !context || !context->host || !context->host->GetManager(ifacefactioninfowindow_FactionManager))
        return true;
    const std::shared_ptr<IFACEFont>& face = GetHudFont(HudFont::Iface);
    FONTBITMAP* font = face ? face->GetBitmap() : nullptr;
    if (!font || !font->Attached) return true;

    std::int32_t x = 0, y = 0;
    AddScreenOffset(&x, &y);
    x += 9;
    y += 7;
    BASEIFACE* root = GetBASEIFACE();
    const SharedHudState* shared = root ? root->GetSharedState() : nullptr;
    const std::int32_t own = shared ? shared->ownInfo.faction : 0;
    const std::int32_t extra = shared ? shared->ownInfo.extraFaction : 0;
    const float* plain = ifacefactioninfowindow_Colour(&IFACECOLORSET::DefaultText);
    const float* effect = ifacefactioninfowindow_Colour(&IFACECOLORSET::DefaultTextEffect);
    const auto write = [&](const char* text, std::int32_t at, std::int32_t top, const float* colour) {
        if (text) font->DrawText(text, static_cast<float>(at), static_cast<float>(top), 1.0f, colour);
    };
    const auto centred = [&](const char* text, std::int32_t middle, std::int32_t top, const float* colour) {
        if (text) write(text, middle - font->GetTextWidth(text, 1.0f) / 2, top, colour);
    };

    font->Begin(IFACE_DrawFlags, nullptr);
    std::int32_t r = 0;
    // Faction ids are the table's entry ids from 1: the last one is the largest id, not
    // the row count less one.
    const std::int32_t last = LastFactionId();
    for (std::int32_t f = 0; f <= last; ++f) {
        BYTE affected = 0;
        if (!GetFactionAttributes(f, &affected, nullptr)) affected = 0;
        if (!affected && f != own) continue;
        std::int16_t s = 0, s2 = 0;
        // A faction without both values is skipped before r moves, so it leaves no gap in the
        // table.
        if (!ifacefactioninfowindow_Sympathy(SubSympathy, f, &s) || !ifacefactioninfowindow_Sympathy(SubSecondSympathy, f, &s2))
            continue;
        const bool completed = ifacefactioninfowindow_Completed(f);
        const float* nameColour = completed ? effect : plain;
        // The own row stands at y + 52 whatever its id; the others start at y + 68 and move down
        // by r.
        const std::int32_t top = f == own ? y + 52 : y + r + 68;
        if (f != own) {
            write(GetFactionName(f), x + 104, top, nameColour);
            if (completed) write("Completed", x + 305, top, effect);
        } else {
            if (completed) write("*E", x + 230, top, effect);
            // An extra faction above 0 replaces the own name, looked up with 100 added: extra 3
            // asks for 103. Only the name changes; the values are still those of own.
            write(GetFactionName(extra > 0 ? extra + 100 : own), x + 30, top, plain);
        }
        char value[32];
        // The second value is shown only when it differs: 12 and 15 print as 12 (15). The colour
        // follows the first.
        if (s == s2)
            std::snprintf(value, sizeof value, "%i", static_cast<int>(s));
        else
            std::snprintf(value, sizeof value, "%i (%i)", static_cast<int>(s), static_cast<int>(s2));
        centred(value, x + 270, top, ifacefactioninfowindow_SympathyColour(s));
        // The own row ends here: it gets no relation text and isn't counted in rows.
        if (f == own) continue;
        const std::uint16_t relation = RelationText(GetFactionRelation(own, f));
        const float* relationColour = relation == HostileText    ? ifacefactioninfowindow_Colour(&IFACECOLORSET::FWBadSympathy)
                                      : relation == FriendlyText ? ifacefactioninfowindow_Colour(&IFACECOLORSET::FWGoodSympathy)
                                                                 : ifacefactioninfowindow_Colour(&IFACECOLORSET::FWNeutralSympathy);
        centred(ifacefactioninfowindow_Text(relation), x + 59, top, relationColour);
        r += RowStep;
        ++rows;
    }
    font->End();
    return true;
}
