// The target information panel at the top of the screen, and its copy that stays a
// moment after the target is gone.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "definitions/definitions.h"
#include "engine/Bitmap/gfxutil.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "host/configmanager.h"
#include "host/hostcontext.h"
#include "iface/baseiface.h"
#include "iface/ifaceauxwindow.h"
#include "iface/ifacecolorset.h"
#include "iface/ifacefontmanager.h"

namespace {

constexpr std::uint32_t ifaceauxwindow_panel_MsgKind = 42;
constexpr std::uint32_t ifaceauxwindow_panel_MsgHealth = 48;
// DecideTargetPanel compares this with the second value of the kind message, and a target that
// answers with it gets no live panel.
constexpr std::int32_t ifaceauxwindow_panel_NoPanelFaction = 7;
constexpr std::uint16_t ifaceauxwindow_panel_KindMail = 4039;
constexpr std::uint16_t ifaceauxwindow_panel_KindDrug = 4041;
constexpr std::uint16_t ifaceauxwindow_panel_KindPsi = 4042;
// Time for which the copy may still be drawn after the last live draw, in the units of the time
// passed to DecideTargetPanel.
constexpr float ifaceauxwindow_panel_Linger = 0.6f;
constexpr float ifaceauxwindow_panel_MaxAge = 1.6f;
constexpr std::int32_t ifaceauxwindow_panel_Width = 382;
constexpr std::int32_t ifaceauxwindow_panel_NameWidth = 190;
constexpr std::int32_t ifaceauxwindow_panel_SlotStep = 34;
constexpr std::int32_t ifaceauxwindow_panel_RowStep = 47;
constexpr std::int32_t ifaceauxwindow_panel_GaugeHeight = 30;
// Source row just below the gauge pictures. A full gauge of 30 is cut from rows 193 to 223, a
// lower one from fewer rows above the same bottom.
constexpr std::int32_t ifaceauxwindow_panel_GaugeBottom = 223;

// The skin's pieces (texture 691).
constexpr RECT ifaceauxwindow_panel_Bar{65, 37, 447, 59};
constexpr RECT ifaceauxwindow_panel_Fill{66, 6, 446, 26};
constexpr RECT ifaceauxwindow_panel_TallSide{444, 64, 512, 125};
constexpr RECT ifaceauxwindow_panel_ShortSide{348, 64, 416, 101};
constexpr RECT ifaceauxwindow_panel_Connector{508, 128, 512, 176};
constexpr RECT ifaceauxwindow_panel_Frame{384, 192, 416, 236};
constexpr RECT ifaceauxwindow_panel_AggressiveFrame{448, 192, 480, 236};
// Each gauge picture starts one pixel to the right of its frame in the skin: 416 + 1 for the plain
// one, 480 + 1 for the aggressive one. Moving a frame in the texture means moving its gauge as
// well.
constexpr std::int32_t ifaceauxwindow_panel_GaugeX = 417, ifaceauxwindow_panel_AggressiveGaugeX = 481;

// The fallback covers both a name that is not found and a setting that yields no integer, so
// callers need no check of their own.
std::int32_t ifaceauxwindow_panel_Setting(const char* name, std::int32_t fallback) {
    Kv::IConfig* setting = GetConfigManager()->Find(name);
    const std::int32_t* value = setting ? setting->GetValueInt() : nullptr;
    return value ? *value : fallback;
}

// Null stands for no font, no bitmap and a bitmap that is not attached alike, so one null test is
// enough before measuring or writing.
FONTBITMAP* ifaceauxwindow_panel_Font(HudFont which) {
    const std::shared_ptr<IFACEFont>& font = GetHudFont(which);
    FONTBITMAP* bitmap = font ? font->GetBitmap() : nullptr;
    return bitmap && bitmap->Attached ? bitmap : nullptr;
}

// Text must not be null, since its first character is read to skip empty strings. The early return
// comes before Begin, so each Begin is matched by its End.
void ifaceauxwindow_panel_Write(FONTBITMAP* font, const char* text, std::int32_t x, std::int32_t y, float z,
                                const float* colour) {
    if (!font || !text[0]) return;
    font->Begin(IFACE_DrawFlags, nullptr);
    font->DrawText(text, static_cast<float>(x), static_cast<float>(y), z, colour);
    font->End();
}

}  // namespace

// Rounds to the nearest pixel: 50 of 200 gives 0.25 * 30 = 7.5, so 8. A total of zero gives an
// empty gauge instead of a division by zero, and a remaining value above the total is held at 30.
std::int32_t PanelGaugeHeight(std::uint16_t remaining, std::uint16_t total) {
    if (total == 0) return 0;
    const double share = static_cast<double>(remaining) / static_cast<double>(total);
    return std::clamp(static_cast<std::int32_t>(std::lround(share * ifaceauxwindow_panel_GaugeHeight)), 0,
                      ifaceauxwindow_panel_GaugeHeight);
}

// Keeps the order of the entries, with the drugs' shared slot standing where the first drug was.
// The span must not look into out, because out is cleared before the first entry is read.
void FoldPanelEffects(std::span<const AUXEFFECTENTRY> effects, std::vector<AUXEFFECTENTRY>& out) {
    out.clear();
    // SIZE_MAX means that no drug has been seen yet.
    std::size_t drug = SIZE_MAX;  // an index: the list may move as it grows
    for (const AUXEFFECTENTRY& entry : effects) {
        if (entry.kind == ifaceauxwindow_panel_KindMail || entry.kind == ifaceauxwindow_panel_KindPsi) continue;
        if (entry.kind == ifaceauxwindow_panel_KindDrug && drug != SIZE_MAX) {
            AUXEFFECTENTRY& first = out[drug];
            ++first.count;
            // The shared slot stands for the drug with the least time left. The entry is taken
            // over whole, so that remaining and total, from which the gauge is worked out, belong
            // to the same drug.
            if (entry.remaining < first.remaining) {
                first = entry;
                ++first.count;
            }
            continue;
        }
        if (entry.kind == ifaceauxwindow_panel_KindDrug) drug = out.size();
        out.push_back(entry);
    }
}

// Chooses each frame between the live target, the lingering copy and nothing. The copy is renewed
// at the end in all HUD modes while the target is eligible, but panelDrawTime is set only where
// the panel may be drawn, so other modes do not prolong the lingering.
void IFACEAUXWINDOW::DecideTargetPanel(float time, BASEWORLDACTOR* actor) {
    // Zeroed first because the call's result is not looked at: with no actor the faction stays 0,
    // which differs from 7, and healthKnown alone decides.
    std::int32_t kindAndFaction[5] = {};
    if (actor) actor->ProcessMessage(ifaceauxwindow_panel_MsgKind, sizeof kindAndFaction, kindAndFaction);
    const bool eligible = healthKnown && kindAndFaction[1] != ifaceauxwindow_panel_NoPanelFaction;
    // Without a HUD the mode counts as 0, so the panel is still drawn.
    const std::int32_t mode = hud ? hud->GetHudMode() : 0;
    if (mode == 0 || mode == 8) {
        if (eligible) {
            DrawTargetPanel(target);
            // Only a live draw sets the time. RefreshTargetPanel leaves it alone, so the copy's
            // age keeps growing and the lingering ends.
            panelDrawTime = time;
        } else if (!RefreshTargetPanel(time)) {
            // Zero is refused by RefreshTargetPanel, so once the copy has been turned down it
            // stays away until an eligible target is drawn again.
            panelDrawTime = 0.0f;
        }
    } else {
        // Nothing is drawn in the other modes, so nothing makes room for it.
        panelShown = 0;
        panelRows = 0;
        panelRowsUsed = 0;
    }
    // Assigned member by member, the copy keeps its room from frame to frame.
    if (eligible) panelCopy = target;
}

bool IFACEAUXWINDOW::RefreshTargetPanel(float time) {
    const float age = std::min(std::fabs(time - panelDrawTime), ifaceauxwindow_panel_MaxAge);
    // Written as a negated range so that an age that is not a number, for which both comparisons
    // fail, also ends here.
    if (!(age > 0.0f && age < ifaceauxwindow_panel_Linger) || panelCopy.actorId == 0 || !(panelDrawTime > 0.0f))
        return false;
    BASEWORLDACTOR* actor = FindActor(panelCopy.actorId);
    if (!actor) return false;
    std::int32_t health[2] = {};
    if (actor->ProcessMessage(ifaceauxwindow_panel_MsgHealth, sizeof health, health)) {
        // The lower bound of 1 keeps the limits of the clamp below in order. DrawTargetPanel then
        // turns down a maximum of 1, since it wants at least 2.
        panelCopy.maxHealth = std::max(health[1], 1);
        panelCopy.health = std::clamp(panelCopy.health, 0, panelCopy.maxHealth);
    }
    DrawTargetPanel(panelCopy);
    return true;
}

// Returns false when nothing was drawn. The panel fields are cleared first, so every early return
// leaves them saying that the panel takes no room.
bool IFACEAUXWINDOW::DrawTargetPanel(const AUXTARGETINFO& record) {
    panelShown = 0;
    panelRows = 0;
    panelRowsUsed = 0;
    panelSlotsDrawn = 0;
    // Also guards the division for the bar further down: no record with a maximum below 2 gets
    // that far.
    const bool usable = record.maxHealth >= 2 && record.health >= 1;
    // With 0 there is no panel. With 1, the default, only targets with flagA or flagB set get one,
    // always with effect rows allowed. Other values show every usable named target but allow the
    // rows only under the conditions below.
    const std::int32_t choice = ifaceauxwindow_panel_Setting("iface.targetinfo", 1);
    bool shown = false, rows = false;
    if (choice != 0 && !record.name.empty() && usable) {
        const bool mate = record.flagA != 0 || record.flagB != 0;
        if (choice == 1) {
            shown = rows = mate;
        } else {
            shown = true;
            rows = QueryPlayer() != 0 || mate || record.kind == 31;
        }
    }
    kvBitmap* skin = GetTexture(PanelTexture);
    HOSTCONTEXT* context = GetIFACEContext();
    const IFACECOLORSET* colors = GetIFACEColorSet();
    // Skin, context and colours are checked before panelShown is set, so a panel that cannot be
    // drawn is not reported as shown.
    if (!shown || !skin || !context || !colors) return false;
    panelShown = 1;
    panelRows = rows ? 1 : 0;

    // Centres the 382 pixel bar: a screen 1024 wide gives 512 - 191 = 321. All other positions are
    // offsets from x0 and y.
    const std::int32_t x0 = ScreenWidth / 2 - ifaceauxwindow_panel_Width / 2;
    const std::int32_t y = std::max(ifaceauxwindow_panel_Setting("iface.targetinfoy", 30), 30);
    // Four zero components mean that the record brings no colour of its own, and the default is
    // used for the bar and its fill.
    const bool unset = record.colour[0] == 0.0f && record.colour[1] == 0.0f && record.colour[2] == 0.0f &&
                       record.colour[3] == 0.0f;
    const float* colour = unset ? static_cast<const float*>(colors->Default) : record.colour;
    const float* def = colors->Default;
    const float* black = colors->Black;
    GFXUTIL gfx(context->engineManager);

    const RECT barDest{x0, y, x0 + ifaceauxwindow_panel_Width, y + 22};
    gfx.DrawBitmapRect(skin, &ifaceauxwindow_panel_Bar, &barDest, 2.0f, colour, IFACE_DrawFlags);

    // The working list: mail and psi entries left out, the drugs folded into one slot.
    panelEffects.clear();
    if (panelRows) {
        FoldPanelEffects(record.effects, panelEffects);
        // Must be settled before the side pieces are chosen: when folding leaves nothing, the
        // panel takes the short sides and skips the slots.
        if (panelEffects.empty()) panelRows = 0;
    }

    const RECT& side = panelRows ? ifaceauxwindow_panel_TallSide : ifaceauxwindow_panel_ShortSide;
    const std::int32_t sideHeight = side.bottom - side.top;
    const RECT leftDest{x0 - 65, y - 5, x0 + 3, y - 5 + sideHeight};
    // Left and right are swapped on purpose, so one skin piece serves both ends, turned over for
    // the right one. Both ends overlap the bar by 3 pixels.
    const RECT mirrored{side.right, side.top, side.left, side.bottom};
    const RECT rightDest{x0 + 379, y - 5, x0 + 447, y - 5 + sideHeight};
    gfx.DrawBitmapRect(skin, &side, &leftDest, 2.0f, def, IFACE_DrawFlags);
    gfx.DrawBitmapRect(skin, &mirrored, &rightDest, 2.0f, def, IFACE_DrawFlags);

    const float f = std::min(static_cast<float>(record.health) / static_cast<float>(record.maxHealth), 1.0f);
    // The missing part of the 380 pixel fill. At 75 of 100 health it is 95, so the fill runs from
    // x0 + 1 to x0 + 286, which is 285 pixels or three quarters.
    const std::int32_t empty = static_cast<std::int32_t>(std::lround((1.0f - f) * 380.0f));
    const RECT fillDest{x0 + 1, y + 1, x0 + ifaceauxwindow_panel_Width - empty - 1, y + 21};
    // With very little health, such as 1 of 1000, the missing part rounds to all 380 pixels and
    // the rectangle has no width, so it is not drawn.
    if (fillDest.right > fillDest.left)
        gfx.DrawBitmapRect(skin, &ifaceauxwindow_panel_Fill, &fillDest, 6.0f, colour, IFACE_DrawFlags);

    FONTBITMAP* big = ifaceauxwindow_panel_Font(HudFont::IfaceBig);
    if (big) {
        // The pattern is a backslash followed by the letter n, not a line break. It is replaced
        // before the cut, so that the width is measured on the text that is shown.
        const std::string name =
            TruncateToWidth(ReplaceAll(record.name, "\\n", " "), ifaceauxwindow_panel_NameWidth, big, true);
        ifaceauxwindow_panel_Write(big, name.c_str(), ScreenWidth / 2 - big->GetTextWidth(name.c_str(), 1.0f) / 2,
                                   y, 3.0f, black);
        if (!record.subtitle.empty())
            ifaceauxwindow_panel_Write(big, record.subtitle.c_str(),
                                       x0 + ifaceauxwindow_panel_Width - 4 -
                                           big->GetTextWidth(record.subtitle.c_str(), 1.0f),
                                       y, 3.0f, black);
        // Cut off, not rounded: 999 of 1000 shows 99, and 1 of 200 shows 0 although the target
        // still has health.
        const std::string percent = std::to_string(std::max(static_cast<std::int32_t>(f * 100.0f), 0));
        ifaceauxwindow_panel_Write(big, percent.c_str(), x0 + 4, y, 3.0f, black);
    }

    // Rows that may still be started after the first one, so there are three at most.
    std::int32_t rowsLeft = 2;
    if (panelRows) {
        kvBitmap* icons = GetTexture(EffectIconTexture);
        FONTBITMAP* small = ifaceauxwindow_panel_Font(HudFont::Terminal);
        std::int32_t x = x0 + 5, slotTop = y + 24, textTop = y + 21;
        RECT leftConnector{x0 - 1, leftDest.bottom, x0 + 3, leftDest.bottom + sideHeight};
        for (std::size_t i = 0; i < panelEffects.size(); ++i) {
            const AUXEFFECTENTRY& entry = panelEffects[i];
            const Def::EffectIcon* row = Def::GetEffectIcons().Find(entry.kind);
            // A kind without an icon row is passed over before x moves, so it leaves no gap.
            if (!row) continue;
            // A full last row ends the slots: nothing is drawn beyond the panel.
            if (x + 32 > x0 + ifaceauxwindow_panel_Width) break;
            const std::int32_t g = PanelGaugeHeight(entry.remaining, entry.total);
            const bool aggressive = row->Aggressive;
            const float* text = aggressive ? static_cast<const float*>(colors->CharSysCritical) : def;
            gfx.DrawBitmapPart(skin, aggressive ? &ifaceauxwindow_panel_AggressiveFrame : &ifaceauxwindow_panel_Frame,
                               x, slotTop, 1.0f, def, IFACE_DrawFlags);
            if (g > 0) {
                const std::int32_t gx = aggressive ? ifaceauxwindow_panel_AggressiveGaugeX : ifaceauxwindow_panel_GaugeX;
                // Takes the lowest g rows of the picture and places them so that their bottom
                // stays at slotTop + 31. With g = 8 they cover slotTop + 23 to slotTop + 31, so
                // the gauge sinks from the top as time runs out.
                const RECT gauge{gx, ifaceauxwindow_panel_GaugeBottom - g, gx + 30, ifaceauxwindow_panel_GaugeBottom};
                gfx.DrawBitmapPart(skin, &gauge, x + 1, slotTop - g + 31, 2.0f, def, IFACE_DrawFlags);
            }
            // A missing icon texture costs only the pictures; frames, gauges and numbers are still
            // drawn.
            if (icons) {
                const RECT cell{row->TargetStartX, row->TargetStartY, row->TargetStartX + row->TargetSizeX,
                                row->TargetStartY + row->TargetSizeY};
                gfx.DrawBitmapPart(icons, &cell, x, slotTop, 3.0f, def, IFACE_DrawFlags);
            }
            if (small) {
                char number[16];
                std::snprintf(number, sizeof number, "%u", static_cast<unsigned>(entry.remaining));
                ifaceauxwindow_panel_Write(small, number, x + 16 - small->GetTextWidth(number, 1.0f) / 2,
                                           textTop + 33, 3.0f, text);
                if (entry.count > 1) {
                    std::snprintf(number, sizeof number, "%u", static_cast<unsigned>(entry.count));
                    ifaceauxwindow_panel_Write(small, number, x + 31 - small->GetTextWidth(number, 1.0f), textTop,
                                               3.0f, black);
                }
            }
            ++panelSlotsDrawn;
            const std::int32_t started = x;
            x += ifaceauxwindow_panel_SlotStep;
            // True from the eleventh slot on, which starts at x0 + 345: a twelfth would cross the
            // right edge. Three rows therefore hold 33 slots. The test for a further entry avoids
            // connectors after the last one.
            if (x0 + 380 < started + 68 && i + 1 < panelEffects.size()) {
                if (rowsLeft <= 0) break;
                // The connectors stay at the panel's edges, below the piece above them.
                const RECT rightConnector{leftConnector.left + 384, leftConnector.top, leftConnector.left + 380,
                                          leftConnector.bottom};
                const RECT flipped{ifaceauxwindow_panel_Connector.right, ifaceauxwindow_panel_Connector.top,
                                   ifaceauxwindow_panel_Connector.left, ifaceauxwindow_panel_Connector.bottom};
                // The sides of rightConnector are in reverse order. They are put right here, so
                // that only the source is turned over and the destination stays an ordinary
                // rectangle.
                const RECT rightDestination{rightConnector.right, rightConnector.top, rightConnector.left,
                                            rightConnector.bottom};
                gfx.DrawBitmapRect(skin, &ifaceauxwindow_panel_Connector, &leftConnector, 2.0f, def, IFACE_DrawFlags);
                gfx.DrawBitmapRect(skin, &flipped, &rightDestination, 2.0f, def, IFACE_DrawFlags);
                leftConnector.top += sideHeight;
                leftConnector.bottom += sideHeight;
                x = x0 + 5;
                slotTop += ifaceauxwindow_panel_RowStep;
                textTop += ifaceauxwindow_panel_RowStep;
                --rowsLeft;
            }
        }
    }
    // Rows begun: 1 without a wrap, 2 after one, 3 after two. It is also 1 when no effect row is
    // drawn, so panelRows has to be read along with it.
    panelRowsUsed = 3 - rowsLeft;
    return true;
}
