// The column of active effects at the right edge of the screen and its row tooltips.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "definitions/definitions.h"
#include "definitions/texturerscmgr.h"
#include "engine/Bitmap/gfxutil.h"
#include "host/configmanager.h"
#include "host/hostcontext.h"
#include "host/rscfile.h"
#include "iface/baseiface.h"
#include "iface/ifaceauxwindow.h"
#include "iface/ifacecolorset.h"
#include "iface/ifacefontmanager.h"
#include "iface/ifaceitemslot.h"
#include "iface/sharedhudstate.h"
#include "worldactor/player/ctrlactor.h"

namespace {

// Both questions go to the controller under this one message number; the 16-bit sub number at the
// head of each block tells them apart.
constexpr std::uint32_t ifaceauxwindow_effects_MsgCharacter = 108;
constexpr std::uint16_t ifaceauxwindow_effects_SubEffects = 171;
constexpr std::uint16_t ifaceauxwindow_effects_SubTimer = 124;
constexpr std::int32_t ifaceauxwindow_effects_MaxRows = 16;
// The mail and timer kinds are given to rows made in this file, not read from the character's
// answer. The drug kind changes how an entry's item id is read and which name is shown.
constexpr std::uint16_t ifaceauxwindow_effects_KindMail = 4039;
constexpr std::uint16_t ifaceauxwindow_effects_KindTimer = 4040;
constexpr std::uint16_t ifaceauxwindow_effects_KindDrug = 4041;
constexpr std::int32_t ifaceauxwindow_effects_HudModeNoExtras = 8;
constexpr const char* ifaceauxwindow_effects_DefaultLabel = "PSI Manipulation";
const float ifaceauxwindow_effects_White[4] = {255.0f, 255.0f, 255.0f, 255.0f};

// A setting that is missing or has no integer value reads as off, so callers need no check of
// their own.
bool ifaceauxwindow_effects_Setting(const char* name) {
    ConfigImpl* setting = GetConfigManager()->Find(name);
    const std::int32_t* value = setting ? setting->GetValueInt() : nullptr;
    return value && *value != 0;
}

// The result points into the shared colour set or at the white constant, so the caller neither
// frees nor changes it; DrawEffectColumn copies it where it needs another alpha.
const float* ifaceauxwindow_effects_Colour(bool text) {
    const IFACECOLORSET* colors = GetIFACEColorSet();
    if (!colors) return ifaceauxwindow_effects_White;
    return text ? static_cast<const float*>(colors->DefaultText) : static_cast<const float*>(colors->Default);
}

// The quick-access bar folded leaves the column its room at the bottom.
std::int32_t ifaceauxwindow_effects_BeltRoom(BASEIFACE* hud) {
    // Without a hud or a shared state the bar counts as unfolded and 85 pixels are kept. Drawing
    // and the tooltip hit test both take the room from here, so the two shift together when the
    // bar folds.
    const SharedHudState* state = hud ? hud->GetSharedState() : nullptr;
    return state && state->beltFolded ? 0 : 85;
}

// Gives null for a font that isn't attached yet; the Write helper takes null and then draws
// nothing.
FONTBITMAP* ifaceauxwindow_effects_Font(HudFont which) {
    const std::shared_ptr<IFACEFont>& font = GetHudFont(which);
    FONTBITMAP* bitmap = font ? font->GetBitmap() : nullptr;
    return bitmap && bitmap->Attached ? bitmap : nullptr;
}

// x is the left edge of the text, or its right edge when rightAligned is set, in which case the
// measured width is taken off first. Begin and End wrap each single text, so calls can be mixed
// with bitmap drawing.
void ifaceauxwindow_effects_Write(FONTBITMAP* font, const std::string& text, std::int32_t x, std::int32_t y,
                                  const float* colour, bool rightAligned) {
    if (!font || text.empty()) return;
    if (rightAligned) x -= font->GetTextWidth(text.c_str(), 1.0f);
    font->Begin(IFACE_DrawFlags, nullptr);
    font->DrawText(text.c_str(), static_cast<float>(x), static_cast<float>(y), 1.0f, colour);
    font->End();
}

}  // namespace

// Gives an empty text for 0 or less and for 999 or more. Values from 10 up are rounded up to the
// next ten, smaller ones are shown exactly: 7 stays 7, 40 stays 40, 41 becomes (41 + 9) / 10 * 10
// = 50.
std::string FormatEffectRemaining(std::int32_t remaining) {
    const std::int32_t value = std::clamp(remaining, 0, 999);
    if (value <= 0 || value >= 999) return {};
    const std::int32_t shown = value >= 10 ? (value + 9) / 10 * 10 : value;
    return std::to_string(shown);
}

// Asks the character for its active effects, adds a timer row and a mail row while there is space,
// then draws the entries from the bottom upwards. One tooltip is stored per drawn row in the same
// order, and GetEffectTooltip finds its text by that position. The lists are cleared before the
// first return, so a frame without a controller leaves no old tooltips.
void IFACEAUXWINDOW::DrawEffectColumn(float time) {
    effectTooltips.clear();
    effectRowsAsked = 0;
    effectRowsDrawn = 0;
    CTRLACTOR* controller = GetIFACEController();
    if (!controller) return;
    const std::int32_t W = ScreenWidth, H = ScreenHeight;
    const std::int32_t q = ifaceauxwindow_effects_BeltRoom(hud);
    // A screen 480 high with the bar unfolded gives (480 - 75 - 85) / 32 = 10 rows; at 768 the
    // result is 19 and is cut to 16. A very low screen would go negative and is held at 0.
    const std::int32_t rows = std::clamp((H - 75 - q) / 32, 0, ifaceauxwindow_effects_MaxRows);
    effectRowsAsked = rows;
    if (rows <= 0) return;

    // The array needs its full size before the question is sent, because its address travels
    // inside the block. It must not grow until Receive has returned.
    std::vector<AUXEFFECTENTRY> entries(static_cast<std::size_t>(rows));
    // Layout of the block: sub number at 0, address of the entry array at 8, size of that array in
    // bytes at 16, and the returned entry count at 18. The fields are copied with memcpy because
    // the block is a plain byte array.
    std::uint8_t ask[24] = {};
    const std::uint16_t sub = ifaceauxwindow_effects_SubEffects;
    std::memcpy(ask, &sub, 2);
    AUXEFFECTENTRY* array = entries.data();
    std::memcpy(ask + 8, &array, sizeof array);
    const auto bytes = static_cast<std::uint16_t>(rows * static_cast<std::int32_t>(AUXEFFECTENTRY::Size));
    std::memcpy(ask + 16, &bytes, 2);
    if (!controller->Receive(ifaceauxwindow_effects_MsgCharacter, sizeof ask, ask)) return;
    std::uint16_t returned = 0;
    std::memcpy(&returned, ask + 18, 2);
    // The answer never counts more entries than the rows asked.
    std::int32_t count = std::min<std::int32_t>(returned, rows);
    // Drops the unanswered entries, so the rows appended below follow directly after the real
    // ones. The array may move from here on, as its address is no longer in use.
    entries.resize(static_cast<std::size_t>(count));

    HOSTCONTEXT* context = GetIFACEContext();
    // Hud mode 8 hides both the timer and the mail row; without a hud they are allowed.
    const bool extras = !(hud && hud->GetHudMode() == ifaceauxwindow_effects_HudModeNoExtras);
    if (extras && count < rows) {
        std::uint8_t timer[16] = {};
        const std::uint16_t timerSub = ifaceauxwindow_effects_SubTimer;
        std::memcpy(timer, &timerSub, 2);
        // Accepting the message isn't enough: byte 2 must be set as well before the two floats,
        // total at 4 and remaining at 8, are used.
        if (controller->Receive(ifaceauxwindow_effects_MsgCharacter, sizeof timer, timer) && timer[2]) {
            float remaining = 0.0f, total = 0.0f;
            std::memcpy(&total, timer + 4, 4);
            std::memcpy(&remaining, timer + 8, 4);
            AUXEFFECTENTRY e;
            e.kind = ifaceauxwindow_effects_KindTimer;
            e.source = 6;
            // The clamp to 65534 leaves space for the added 1, so the result fits 16 bits and is
            // at least 1. A remaining value of 45 gives 4.5 + 1, stored as 5. The total is treated
            // alike and so can't be 0 when the bar divides by it.
            e.remaining = static_cast<std::uint16_t>(std::clamp(remaining / 10.0f, 0.0f, 65534.0f) + 1.0f);
            e.total = static_cast<std::uint16_t>(std::clamp(total / 10.0f, 0.0f, 65534.0f) + 1.0f);
            entries.push_back(e);
            ++count;
        }
    }
    if (extras && count < rows && mailCount > 0) {
        if (mailTimeLeft > 0.0f) {
            AUXEFFECTENTRY e;
            e.kind = ifaceauxwindow_effects_KindMail;
            e.source = 6;
            e.remaining = static_cast<std::uint16_t>(std::clamp(mailTimeLeft, 0.0f, 65535.0f));
            e.total = 0xFFFF;
            entries.push_back(e);
            ++count;
            // The time runs down only in this branch, so it stands still while the column is full
            // or the hud mode hides the extras. The step is measured from lastDrawTime, which this
            // method reads but doesn't set.
            mailTimeLeft -= time - lastDrawTime;
        } else {
            // Clearing the count together with the time also stops the number written for style 2
            // further down.
            mailCount = 0;
            mailTimeLeft = 0.0f;
        }
    }

    const bool slimHud = ifaceauxwindow_effects_Setting("iface.slimhud");
    const bool slim = ifaceauxwindow_effects_Setting("iface.slimeffects");
    // Distance from the right edge, on top of the belt room: 10 normally, 2 with the slim hud, 28
    // with slim effects and 20 with both.
    const std::int32_t v = (slimHud ? 2 : 10) + (slim ? 18 : 0);
    // Right edge of the count text, measured from a: left of the bar in the full layout, close to
    // the icon in the slim one, where no bar is drawn.
    const std::int32_t c = slim ? 61 : -19;
    const std::int32_t dx = slim ? 97 : 1, dy = slim ? -21 : -17;
    kvBitmap* icons = GetTexture(EffectIconTexture);
    kvBitmap* strip = GetTexture(PanelTexture);
    GFXUTIL gfx(context ? context->engineManager : nullptr);
    const float* def = ifaceauxwindow_effects_Colour(false);
    const float* defText = ifaceauxwindow_effects_Colour(true);
    float faint[4] = {def[0], def[1], def[2], 100.0f};
    float iconAlpha[4] = {def[0], def[1], def[2], 118.0f};
    FONTBITMAP* big = ifaceauxwindow_effects_Font(HudFont::IfaceBig);
    FONTBITMAP* menu = ifaceauxwindow_effects_Font(HudFont::MainMenu);
    TEXTURERSCMGR* textures = context ? context->textureManager : nullptr;

    std::int32_t r = 0;
    for (const AUXEFFECTENTRY& entry : entries) {
        const std::int32_t k = entry.kind;
        const Def::EffectIcon* iconRow = Def::GetEffectIcons().Find(k);
        std::string label = iconRow ? iconRow->IconType : ifaceauxwindow_effects_DefaultLabel;
        // The cell used when the kind has no row in the icon table; such an entry also gets the
        // default label and style 0.
        RECT cell{96, 0, 128, 32};
        if (iconRow)
            cell = RECT{iconRow->SelfStartX, iconRow->SelfStartY, iconRow->SelfStartX + iconRow->SelfSizeX,
                        iconRow->SelfStartY + iconRow->SelfSizeY};
        // Style 0 draws a bar and the remaining time. Any other style draws a fixed strip instead,
        // and style 2 also shows the mail count.
        const std::int32_t style = iconRow ? static_cast<std::int32_t>(iconRow->Type) : 0;

        std::int32_t itemId = 0;
        if (entry.itemId != 0) {
            // For most kinds the entry's id names a weapon definition, and the item comes from
            // there; without that definition the entry is left out. For the drug kind the id is
            // the item itself, and the weapon found under it only serves to blank the item for
            // 1460 to 1485 and 13076.
            const Def::Weapon* weapon = FindWeaponDef(entry.itemId);
            if (k != ifaceauxwindow_effects_KindDrug) {
                if (!weapon) continue;  // no row used
                itemId = weapon->ItemId;
            } else {
                itemId = entry.itemId;
                if (weapon && ((weapon->ItemId >= 1460 && weapon->ItemId <= 1485) || weapon->ItemId == 13076))
                    itemId = 0;
            }
        }
        const Def::Item* item = itemId > 0 ? FindItemDef(itemId) : nullptr;
        const bool hasItem = item && static_cast<std::int32_t>(item->Type) != 0 && !item->Name.empty();

        const std::int32_t iconX = slim ? W - q - v - 58 : W - q - v - 153;
        // Row 0 lies lowest and each further row sits 32 pixels higher. The tooltip test relies on
        // the same spacing: icons start at H - 210 and are measured there from H - 178, one row
        // lower.
        const std::int32_t iconY = H - 32 * r - 210;
        const std::int32_t a = W - q - v - 121, b = H - 32 * r - 196;
        auto drawEffectIcon = [&] {
            if (icons) gfx.DrawBitmapPart(icons, &cell, iconX, iconY, 1.0f, def, IFACE_DrawFlags);
        };
        // Draws nothing when the sheet is unavailable. The id is checked against 16 bits before
        // the cast, since a larger one would wrap round to another sheet.
        auto drawItemIcon = [&] {
            if (!item || !textures || item->BitmapId < 0 || item->BitmapId > 0xFFFF || item->BitmapSubId < 0) return;
            const auto sheetId = static_cast<WORD>(item->BitmapId);
            if (!textures->HasEntry(sheetId, IFACEITEMSLOT::IconGroup)) return;
            auto* sheet = static_cast<kvBitmap*>(textures->Peek(sheetId, IFACEITEMSLOT::IconGroup));
            if (!sheet) return;
            const std::int32_t cells = IFACEITEMSLOT::SheetColumns, size = IFACEITEMSLOT::CellSize;
            const std::int32_t w = ItemIconCellsX(*item) * size, h = ItemIconCellsY(*item) * size;
            const std::int32_t index = item->BitmapSubId;
            const RECT source{(index % cells) * size, (index / cells) * size, (index % cells) * size + w,
                              (index / cells) * size + h};
            // Fits the icon into 48 x 24 without ever enlarging it. A 64 x 64 icon gets min(1,
            // 0.75, 0.375) = 0.375, so it is drawn 24 x 24 and centred with 12 pixels free on
            // either side. The max with 1 prevents a division by zero.
            const float scale = std::min({1.0f, 48.0f / static_cast<float>(std::max(w, 1)),
                                          24.0f / static_cast<float>(std::max(h, 1))});
            const auto dw = static_cast<std::int32_t>(static_cast<float>(w) * scale);
            const auto dh = static_cast<std::int32_t>(static_cast<float>(h) * scale);
            const std::int32_t left = W - q - v - 68 + (48 - dw) / 2, top = H - 32 * r - 207 + (24 - dh) / 2;
            const RECT dest{left, top, left + dw, top + dh};
            gfx.DrawBitmapRect(sheet, &source, &dest, 2.0f, iconAlpha, IFACE_DrawFlags);
        };

        // Moves the count text to the right in the slim layout when the effect's own icon is
        // drawn; it stays 0 in the other cases.
        std::int32_t e = 0;
        if (!slim) {
            drawEffectIcon();
            if (hasItem) {
                // An item counts as the entry's own when it is of type 1 and its Value1 leads back
                // to the same id. The test comes before the tooltip is stored and r is raised, so
                // a skipped entry can't shift tooltips against rows.
                const bool ownItem = static_cast<std::int32_t>(item->Type) == 1 && entry.itemId == item->Value1;
                if (!ownItem && k != ifaceauxwindow_effects_KindDrug) continue;  // the next entry takes this row
                drawItemIcon();
                effectTooltips.emplace_back(static_cast<std::uint16_t>(itemId), item->Name);
            } else {
                effectTooltips.emplace_back(0, label);
            }
        } else if (hasItem && (k < 4030 || k > 4037)) {
            drawItemIcon();
            effectTooltips.emplace_back(static_cast<std::uint16_t>(itemId), item->Name);
        } else {
            drawEffectIcon();
            effectTooltips.emplace_back(hasItem ? static_cast<std::uint16_t>(itemId) : 0, label);
            e = (k >= 4030 && k <= 4037) || style == 2 ? 13 : 7;
        }

        if (style != 0) {
            if (style == 2 && mailCount > 1)
                ifaceauxwindow_effects_Write(big, std::to_string(mailCount), a + e + c - 2, b + 2, defText, true);
            if (!slim && strip) {
                const RECT part{0, 0, 45, 6};
                const RECT dest{a, b - 9, a + 45, b - 3};
                gfx.DrawBitmapRect(strip, &part, &dest, 1.0f, def, IFACE_DrawFlags);
            }
        } else {
            if (!slim && icons) {
                // A total of 0 shows a full bar and avoids the division. Otherwise 30 of 60 gives
                // 47 of the 94 pixels, and a remaining value above the total is held at 94.
                const float share = entry.total == 0 ? 1.0f
                                                     : static_cast<float>(entry.remaining) /
                                                           static_cast<float>(entry.total);
                const auto width = static_cast<std::int32_t>(std::min(94.0f, share * 94.0f));
                if (width > 0) {
                    // The bar is the top left pixel of the icon's cell stretched to the wanted
                    // width. The frame drawn after it is 96 wide to leave one pixel on each side.
                    const RECT white{cell.left, cell.top, cell.left + 1, cell.top + 1};
                    const RECT bar{a, b, a + width, b + 1};
                    gfx.DrawBitmapRect(icons, &white, &bar, 1.0f, faint, IFACE_DrawFlags);
                }
                gfx.DrawFrame(a - 1, b - 1, 1.0f, 96, 3, faint, IFACE_DrawFlags);
            }
            if (entry.total != 0)
                ifaceauxwindow_effects_Write(big, FormatEffectRemaining(entry.remaining), a + dx, b + dy,
                                             def, false);
        }
        // A single effect gets no number, and counts above 199 aren't written either.
        if (entry.count >= 2 && entry.count <= 199)
            ifaceauxwindow_effects_Write(big, std::to_string(entry.count), a + e + c - 2, b + 2, defText, true);
        if (!slim) {
            std::string text;
            if (hasItem && itemId > 0) {
                // The label normally wins. The item's name replaces it only for style 0, when the
                // label is just the default one or the kind is a drug.
                if (label.empty()) text = ifaceauxwindow_effects_DefaultLabel;
                else if (style != 0) text = label;
                else if (label == ifaceauxwindow_effects_DefaultLabel || k == ifaceauxwindow_effects_KindDrug) {
                    std::string lower = item->Name;
                    // The characters pass as unsigned because tolower is undefined for negative
                    // values.
                    std::transform(lower.begin(), lower.end(), lower.begin(),
                                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
                    text = RemoveAll(RemoveAll(CapitalizeWords(lower), "Vessan "), " Booster");
                } else {
                    text = label;
                }
            } else {
                text = label.empty() ? ifaceauxwindow_effects_DefaultLabel : label;
            }
            text = TruncateToWidth(TrimText(text, false), 102, menu, false);
            ifaceauxwindow_effects_Write(menu, text, a, b, def, false);
        }
        // Reached only by entries that were drawn, so r matches the number of stored tooltips.
        ++r;
        effectRowsDrawn = r;
        // r already stands for the next row here. At a height of 600 the loop ends after 11 rows,
        // as 600 - 352 - 197 = 51 is below 64, even though up to 13 entries were asked for.
        if (H - 32 * r - 197 < 64) break;
    }
}

// Answers from the tooltips of the last DrawEffectColumn, so it has to run after that with the
// same screen size and belt state. On false the buffer is left untouched.
bool IFACEAUXWINDOW::GetEffectTooltip(std::int32_t x, std::int32_t y, std::int32_t size, char* buffer) {
    const auto n = static_cast<std::int32_t>(effectTooltips.size());
    if (n == 0 || !buffer || size <= 0) return false;
    const std::int32_t W = ScreenWidth, H = ScreenHeight;
    const std::int32_t R = W - ifaceauxwindow_effects_BeltRoom(hud) - 25;
    if (!(x > R - 128 && x < R)) return false;
    if (!(y > H - 32 * n - 178 && y < H - 178)) return false;
    // At a height of 768, y = 575 gives 15 / 32 = row 0 and y = 540 gives 50 / 32 = row 1. The
    // range test above keeps the dividend positive, so no point below the column is rounded into
    // row 0.
    const std::int32_t row = (H - y - 178) / 32;
    if (row < 0 || row >= n) return false;
    const auto& [id, name] = effectTooltips[static_cast<std::size_t>(row)];
    if (name.empty()) return false;
    std::string text = name;
    // The id is added only when QueryPlayer gives a non-zero value; effects without an item then
    // show id 0.
    if (QueryPlayer() != 0) {
        char line[512];
        std::snprintf(line, sizeof line, "%s - ITEM ID: %d", name.c_str(), static_cast<int>(id));
        text = line;
    }
    // One byte is kept for the terminator; size is at least 1 here, so the subtraction can't wrap.
    const std::size_t keep = std::min(text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, text.data(), keep);
    buffer[keep] = '\0';
    return true;
}
