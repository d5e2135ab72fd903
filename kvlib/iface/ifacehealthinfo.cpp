/*
 * Draws the status panel in the bottom right corner: three value bars with their numbers, the
 * money, the spiritlight and three fading status marks, and supplies the tooltip for bars and
 * marks. Each visible frame reads the values anew, the first pool from the shared HUD state and
 * the others by queries to the controller, then Measure turns them into bar pixels. Queries are
 * byte blocks with fixed offsets that the receiver fills in place. A source that is absent or
 * refuses leaves zeros, so the panel still draws.
 */
#include "iface/ifacehealthinfo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "definitions/textrscmgr.h"
#include "engine/Bitmap/gfxutil.h"
#include "gamebase/gamecalendar.h"
#include "host/basehost.h"
#include "host/hostcontext.h"
#include "host/hostmessages_local.h"
#include "iface/baseiface.h"
#include "iface/hudfunctions.h"
#include "iface/ifacecolorset.h"
#include "iface/ifacefontmanager.h"
#include "iface/sharedhudstate.h"
#include "worldactor/player/ctrlactor.h"

namespace {

constexpr RECT ifacehealthinfo_Background{285, 315, 512, 512};
// The bar strip in the skin is 10 pixels high, which is also the height GetTooltip tests for each
// bar.
constexpr std::int32_t ifacehealthinfo_BarSkinLeft = 302, ifacehealthinfo_BarSkinTop = 304,
                       ifacehealthinfo_BarSkinBottom = 314;
constexpr std::int32_t ifacehealthinfo_BarLeft = 18, ifacehealthinfo_LabelLeft = 19;
constexpr std::int32_t ifacehealthinfo_BarTop[3] = {60, 91, 122};
constexpr std::int32_t ifacehealthinfo_TextTop[3] = {65, 96, 127};
// Where the pale extension changes colour, in bar pixels.
constexpr std::int32_t ifacehealthinfo_BadEnd = 18, ifacehealthinfo_MediumEnd = 46;
// Taken off the alpha of a tone for the pending part of a bar: 255 becomes 100.
constexpr float ifacehealthinfo_PaleStep = 155.0f;

constexpr std::uint16_t ifacehealthinfo_Money = 125, ifacehealthinfo_Pool = 107, ifacehealthinfo_Pending = 183,
                        ifacehealthinfo_Spiritlight = 100;
constexpr std::uint16_t ifacehealthinfo_PendingKind = 19;

// One status mark: its picture in the skin, its top within the window, and the share of maximum
// health at which it becomes fully opaque.
struct ifacehealthinfo_Mark {
    RECT source;
    std::int32_t top;
    float k;
};
// The order matches the first three statusValues of the shared state. With a maximum health of
// 200, the first mark is opaque from a value of 70, the second from 90 and the third from 40.
constexpr ifacehealthinfo_Mark ifacehealthinfo_Marks[3] = {
    {{119, 394, 150, 419}, 60, 0.35f},
    {{119, 421, 150, 447}, 87, 0.45f},
    {{119, 449, 150, 474}, 115, 0.2f},
};

const float ifacehealthinfo_White[4] = {255.0f, 255.0f, 255.0f, 255.0f};

// Takes a pointer to member so that callers name a colour without holding the set, which may be
// absent; white then stands in and the panel remains readable.
const float* ifacehealthinfo_Colour(IFACECOLOR IFACECOLORSET::*which) {
    const IFACECOLORSET* colors = GetIFACEColorSet();
    return colors ? static_cast<const float*>(colors->*which) : ifacehealthinfo_White;
}

// Copies the bytes out instead of casting the pointer, so the offset needs no particular
// alignment.
template <class T>
T ifacehealthinfo_Get(const std::uint8_t* block, std::size_t at) {
    T value{};
    std::memcpy(&value, block + at, sizeof value);
    return value;
}

void ifacehealthinfo_Write(FONTBITMAP* font, const char* text, std::int32_t x, std::int32_t y, const float* colour) {
    if (!font || !font->Attached) return;
    font->Begin(IFACE_DrawFlags, nullptr);
    font->DrawText(text, static_cast<float>(x), static_cast<float>(y), 1.0f, colour);
    font->End();
}

// Expects a terminated string in the buffer and keeps the total within size, terminator included.
// With size 8 and 5 characters used, at most 2 more are added. A null text adds nothing, so
// callers can pass a failed lookup straight in.
void ifacehealthinfo_Append(char* buffer, std::int32_t size, const char* text) {
    if (!buffer || size <= 0 || !text) return;
    const std::size_t used = std::strlen(buffer);
    const std::size_t room = static_cast<std::size_t>(size) - 1;
    if (used >= room) return;
    std::strncat(buffer, text, room - used);
}

// Returns null when there is no host or it does not answer. The text is handed on as the host's
// pointer, not copied, so it is best used at once.
const char* ifacehealthinfo_Lookup(HOSTCONTEXT* context, std::int32_t kind, std::int32_t value) {
    if (!context || !context->host) return nullptr;
    HOSTLOOKUPTEXT lookup{kind, value, nullptr, 0};
    if (!context->host->Receive(HostMessage::LookupText, sizeof lookup, &lookup)) return nullptr;
    return lookup.text;
}

}  // namespace

// Both results are end positions in bar pixels counted from the left, not lengths. For 50 of 100
// with 80 pending, the pending amount is cut to the missing 50, so filled is half of BarLength and
// pending is all of it.
IFACEHEALTHINFO::BAR IFACEHEALTHINFO::Measure(std::uint16_t current, std::uint16_t maximum, std::int32_t pending) {
    BAR bar;
    if (maximum == 0) return bar;
    // A current value above the maximum draws the full bar; nothing more is pending then.
    const std::int32_t missing = std::max<std::int32_t>(0, std::int32_t(maximum) - std::int32_t(current));
    pending = std::clamp<std::int32_t>(pending, 0, missing);
    // The product is taken in 64 bits before dividing. The division truncates, so a small non-zero
    // value can still give a bar of 0 pixels.
    const std::int64_t shown = std::min<std::int64_t>(current, maximum);
    bar.filled = static_cast<std::int32_t>(shown * BarLength / maximum);
    // With nothing pending the two ends are equal, which Draw takes as the sign to leave out the
    // extension.
    bar.pending = pending >= 1 ? static_cast<std::int32_t>((shown + pending) * BarLength / maximum) : bar.filled;
    return bar;
}

// Rises in a straight line from 0 to 255 as value approaches maximumHealth times k, then stays
// there. For a maximum of 200 and k 0.35, a value of 35 gives 127.5.
float IFACEHEALTHINFO::MarkAlpha(std::int32_t value, std::uint16_t maximumHealth, float k) {
    // Written as a negated comparison so that a NaN k is rejected along with zero and negative
    // ones.
    if (maximumHealth == 0 || !(k > 0.0f)) return 0.0f;
    const float alpha = static_cast<float>(value) / (static_cast<float>(maximumHealth) * k) * 255.0f;
    if (!std::isfinite(alpha)) return 0.0f;
    return std::clamp(alpha, 0.0f, 255.0f);
}

IFACEHEALTHINFO::IFACEHEALTHINFO()
    : IFACEWINDOW(nullptr, nullptr, "health"),
      background(GetIFACEContext(), SkinTexture, VariantTexturePtr::SlimStep, SlimHudSetting(), SkinGroup) {
    const RECT place{ScreenWidth - Width, ScreenHeight - Height, ScreenWidth, ScreenHeight};
    SetRect(&place);
    state = StateKeepClosed | StateWasOpen;
    canActivate = 0;
    keepsColors = 0;
}

// Both outputs are cleared first, so each early return leaves 0 of 0, for which Measure gives an
// empty bar.
void IFACEHEALTHINFO::ReadPool(std::int32_t pool, std::uint16_t* current, std::uint16_t* maximum) const {
    *current = 0;
    *maximum = 0;
    if (pool == 0) {
        BASEIFACE* root = GetBASEIFACE();
        const SharedHudState* shared = root ? root->GetSharedState() : nullptr;
        if (shared) {
            *current = shared->health;
            *maximum = shared->maxHealth;
        }
        return;
    }
    CTRLACTOR* controller = GetIFACEController();
    if (!controller) return;
    // Query layout: the message number at 0, the pool as one byte at 2, and the answer as two
    // 16-bit values, current at 4 and maximum at 6.
    std::uint8_t block[8] = {};
    std::memcpy(block, &ifacehealthinfo_Pool, sizeof ifacehealthinfo_Pool);
    block[2] = static_cast<std::uint8_t>(pool);
    if (!controller->Receive(WAMSG_QUERY, sizeof block, block)) return;
    *current = ifacehealthinfo_Get<std::uint16_t>(block, 4);
    *maximum = ifacehealthinfo_Get<std::uint16_t>(block, 6);
}

std::int32_t IFACEHEALTHINFO::ReadPending(std::int32_t pool) const {
    CTRLACTOR* controller = GetIFACEController();
    if (!controller) return 0;
    // The request holds a pointer to this pair at 8 and its size at 16. The receiver reads the
    // pool from the first number and puts the pending amount in the second, so the pair must stay
    // in place until Receive returns.
    std::int32_t answer[2] = {pool, 0};
    std::uint8_t block[24] = {};
    std::uint8_t* answerBytes = reinterpret_cast<std::uint8_t*>(answer);
    const std::uint32_t answerSize = sizeof answer;
    std::memcpy(block, &ifacehealthinfo_Pending, 2);
    std::memcpy(block + 2, &ifacehealthinfo_PendingKind, 2);
    std::memcpy(block + 8, &answerBytes, sizeof answerBytes);
    std::memcpy(block + 16, &answerSize, sizeof answerSize);
    if (!controller->Receive(WAMSG_QUERY, sizeof block, block)) return 0;
    return answer[1];
}

bool IFACEHEALTHINFO::Draw(float time) {
    if (!visible) {
        // The time is recorded even while hidden, so lastDraw does not fall behind until the
        // window is shown again.
        lastDraw = time;
        return true;
    }
    std::int32_t x = 0, y = 0;
    AddScreenOffset(&x, &y);
    HOSTCONTEXT* context = GetIFACEContext();
    GFXUTIL gfx(context ? context->engineManager : nullptr);
    kvBitmap* skin = background.Get();
    if (skin) gfx.DrawBitmapPart(skin, &ifacehealthinfo_Background, x, y, 1.0f, ifacehealthinfo_Colour(&IFACECOLORSET::Default), IFACE_DrawFlags);

    const IFACEFontPtr& bigFont = GetHudFont(HudFont::IfaceBig);
    FONTBITMAP* font = bigFont ? bigFont->GetBitmap() : nullptr;
    const float* defaultColour = ifacehealthinfo_Colour(&IFACECOLORSET::Default);
    const float* good = ifacehealthinfo_Colour(&IFACECOLORSET::GoodHealth);
    // Only the third label depends on the render mode here; which pool that row shows is decided
    // by the pools array.
    const bool hacking = context && context->renderMode == 3;
    const char* labels[Rows] = {"HLT", "STA", hacking ? "HCK" : "PSI"};
    for (std::int32_t row = 0; row < Rows; ++row)
        ifacehealthinfo_Write(font, labels[row], x + ifacehealthinfo_LabelLeft, y + ifacehealthinfo_TextTop[row], defaultColour);

    // Measured once for all the numbers below; 0 when there is no attached font.
    const std::int32_t digitWidth = font && font->Attached ? font->GetCharWidth('0', 1.0f) : 0;
    for (std::int32_t row = 0; row < Rows; ++row) {
        std::uint16_t current = 0, maximum = 0;
        ReadPool(pools[row], &current, &maximum);
        const BAR bar = Measure(current, maximum, ReadPending(pools[row]));
        // The whole filled part takes one tone, chosen by where it ends: 18 pixels is still bad,
        // 19 to 46 medium, 47 and up good. These limits must stay in step with the cut positions
        // used for the pale extension.
        IFACECOLOR IFACECOLORSET::*tone = bar.filled < 19   ? &IFACECOLORSET::BadHealth
                                          : bar.filled < 47 ? &IFACECOLORSET::MediumHealth
                                                            : &IFACECOLORSET::GoodHealth;
        const float* colour = ifacehealthinfo_Colour(tone);
        const std::int32_t barX = x + ifacehealthinfo_BarLeft, barY = y + ifacehealthinfo_BarTop[row];
        if (skin && bar.filled > 0) {
            // The source is cropped to the filled width, so the strip is cut off rather than
            // squeezed.
            const RECT part{ifacehealthinfo_BarSkinLeft, ifacehealthinfo_BarSkinTop, ifacehealthinfo_BarSkinLeft + bar.filled,
                            ifacehealthinfo_BarSkinBottom};
            gfx.DrawBitmapPart(skin, &part, barX, barY, 1.0f, colour, IFACE_DrawFlags);
        }
        DrawGroupedNumber(current, digitWidth, x + 81, y + ifacehealthinfo_TextTop[row], colour, font);
        if (skin && bar.pending != bar.filled) {
            // The pale extension takes each stretch's colour from where it lies on the bar.
            const std::int32_t cuts[4] = {0, ifacehealthinfo_BadEnd, ifacehealthinfo_MediumEnd, BarLength};
            IFACECOLOR IFACECOLORSET::*tones[3] = {&IFACECOLORSET::BadHealth, &IFACECOLORSET::MediumHealth,
                                                     &IFACECOLORSET::GoodHealth};
            // Cuts the stretch from filled to pending at the colour borders. With filled 10 and
            // pending 30, the pieces are 10 to 18 in the bad tone and 18 to 30 in the medium one;
            // the third would run from 46 to 30 and is skipped.
            for (int piece = 0; piece < 3; ++piece) {
                const std::int32_t from = std::max(bar.filled, cuts[piece]);
                const std::int32_t to = std::min(bar.pending, cuts[piece + 1]);
                if (from >= to) continue;
                // A local copy, because the alpha is changed and the colour set is shared with
                // other drawing.
                IFACECOLOR pale;
                std::memcpy(pale.c, ifacehealthinfo_Colour(tones[piece]), sizeof pale.c);
                pale.c[3] = std::max(0.0f, pale.c[3] - ifacehealthinfo_PaleStep);
                // The same offset is applied to source and target, so the extension carries on the
                // strip's picture where the filled part stops.
                const RECT part{ifacehealthinfo_BarSkinLeft + from, ifacehealthinfo_BarSkinTop, ifacehealthinfo_BarSkinLeft + to,
                                ifacehealthinfo_BarSkinBottom};
                gfx.DrawBitmapPart(skin, &part, barX + from, barY, 1.0f, pale, IFACE_DrawFlags);
            }
        }
        ifacehealthinfo_Write(font, "/", x + 86, y + ifacehealthinfo_TextTop[row], good);
        DrawGroupedNumber(maximum, digitWidth, x + 132, y + ifacehealthinfo_TextTop[row], good, font);
    }

    CTRLACTOR* controller = GetIFACEController();
    // The message number goes in at 0 and the amount comes back as 32 bits at 4. Without a
    // controller or an answer, 0 is shown.
    std::uint8_t query[8] = {};
    std::int32_t money = 0;
    std::memcpy(query, &ifacehealthinfo_Money, 2);
    if (controller && controller->Receive(WAMSG_QUERY, sizeof query, query)) money = ifacehealthinfo_Get<std::int32_t>(query, 4);
    DrawGroupedNumber(money, digitWidth, x + 180, y + 145, defaultColour, font);

    // {u16 100, i32 faction 0 at 4, i16 out at 8}: faction 0's sympathy is the spiritlight.
    std::uint8_t factionQuery[12] = {};
    std::memcpy(factionQuery, &ifacehealthinfo_Spiritlight, 2);
    std::int16_t spiritlight = 0;
    if (controller && controller->Receive(WAMSG_QUERY, sizeof factionQuery, factionQuery))
        spiritlight = ifacehealthinfo_Get<std::int16_t>(factionQuery, 8);
    // -64 and below is bad, -63 to -1 neutral, 0 and above good. An unanswered query leaves 0 and
    // so shows in the good colour.
    const float* spiritColour = spiritlight < -63 ? ifacehealthinfo_Colour(&IFACECOLORSET::BadSpiritlight)
                                : spiritlight < 0 ? ifacehealthinfo_Colour(&IFACECOLORSET::NeutralSpiritlight)
                                                  : ifacehealthinfo_Colour(&IFACECOLORSET::GoodSpiritlight);
    DrawGroupedNumber(spiritlight, digitWidth, x + 180, y + 155, spiritColour, font);

    BASEIFACE* root = GetBASEIFACE();
    const SharedHudState* shared = root ? root->GetSharedState() : nullptr;
    if (skin && shared) {
        // Each mark uses the good-health colour with its alpha replaced by the strength of its
        // status value, so it fades in as the value grows.
        for (int mark = 0; mark < 3; ++mark) {
            IFACECOLOR colour;
            std::memcpy(colour.c, good, sizeof colour.c);
            colour.c[3] = MarkAlpha(shared->statusValues[static_cast<std::size_t>(mark)], shared->maxHealth,
                                    ifacehealthinfo_Marks[mark].k);
            // A status at zero, or an unknown maximum health, gives alpha 0 and costs no draw
            // call.
            if (colour.c[3] <= 0.0f) continue;
            gfx.DrawBitmapPart(skin, &ifacehealthinfo_Marks[mark].source, x + 150, y + ifacehealthinfo_Marks[mark].top, 1.0f,
                               colour, IFACE_DrawFlags);
        }
    }
    lastDraw = time;
    return IFACEWINDOW::Draw(time);
}

// Coordinates are relative to the window, like the offsets in Draw. The result is true in every
// case; an empty buffer is what tells that there is nothing to show at this point.
bool IFACEHEALTHINFO::GetTooltip(std::int32_t x, std::int32_t y, std::int32_t size, char* buffer) {
    if (!buffer || size <= 0) return true;
    // Terminated before anything else, because the append helper measures the existing text.
    buffer[0] = '\0';
    HOSTCONTEXT* context = GetIFACEContext();
    if (x >= 18 && x <= 119) {
        // Each row pairs a bar's top with the id and group of its text. The tops repeat those of
        // the drawn bars and have to move with them.
        struct { std::int32_t top; WORD id, group; } const rows[3] = {{60, 1063, 6}, {91, 236, 3}, {122, 231, 3}};
        for (const auto& row : rows) {
            if (y < row.top || y > row.top + 9) continue;
            const char* text = context && context->texts ? context->texts->GetText(row.id, row.group) : nullptr;
            ifacehealthinfo_Append(buffer, size, text);
        }
        return true;
    }
    // This area covers the three status marks: 31 pixels wide from 150, and from the first mark's
    // top at 60 to the last one's bottom row at 139.
    if (x < 150 || x > 180 || y < 60 || y > 139) return true;
    BASEIFACE* root = GetBASEIFACE();
    const SharedHudState* shared = root ? root->GetSharedState() : nullptr;
    if (!shared) return true;
    const HUDCHARINFO& own = shared->ownInfo;
    ifacehealthinfo_Append(buffer, size, own.name);
    // Clan ids start at 1; anything lower means no clan, and the bracketed part is left out.
    if (own.clanId >= 1) {
        const char* clan = ifacehealthinfo_Lookup(context, 4, own.clanId);
        // The rank lookup packs both numbers into one key, the rank in the low four bits and the
        // clan above them: clan 5 with rank 3 gives 83. If it finds nothing, the separator is
        // dropped along with the rank.
        const char* rank = ifacehealthinfo_Lookup(context, 5, (own.clanRank & 15) | (own.clanId * 16));
        ifacehealthinfo_Append(buffer, size, " [ ");
        ifacehealthinfo_Append(buffer, size, clan);
        if (rank) {
            ifacehealthinfo_Append(buffer, size, " | ");
            ifacehealthinfo_Append(buffer, size, rank);
        }
        ifacehealthinfo_Append(buffer, size, " ]");
    }
    if (GAMECALENDAR* calendar = context ? context->calendar : nullptr) {
        char date[64];
        const char* month = calendar->GetMonthName();
        // The year is padded to four digits, so day 7 of year 12 starts with 7 and ends with 0012.
        // A long month name is cut to fit the 64 bytes, and a missing one is left blank.
        std::snprintf(date, sizeof date, " :: %d - %s - %04d", static_cast<int>(calendar->GetDay()), month ? month : "",
                      static_cast<int>(calendar->GetYear()));
        ifacehealthinfo_Append(buffer, size, date);
    }
    return true;
}
