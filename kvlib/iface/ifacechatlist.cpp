/*
 * Runs two windows that stand on the bottom edge of the screen and grow upward in steps of eight
 * pixels: a small communication window with the chat text, and a contact list filled from the
 * shared HUD state. Dragging a grip changes the extra rows (and columns), and ApplyGeometry
 * derives the window's rectangle and its children's places from those counts. Draw then builds the
 * frame from pieces of one skin texture to match. The list passes a selected name to the
 * communication and team windows, and collapsing it hides the small window. Both store their row
 * count in the layout file and in the upper half of the state word.
 */
#include "iface/ifacechatlist.h"

#include <algorithm>
#include <cstdio>

#include "engine/Bitmap/gfxutil.h"
#include "host/hostcontext.h"
#include "iface/baseiface.h"
#include "iface/hudfunctions.h"
#include "iface/ifacebuttons.h"
#include "iface/ifacecolorset.h"
#include "iface/ifacecomlinkwindow.h"
#include "iface/ifacefontmanager.h"
#include "iface/ifacescrollbar.h"
#include "iface/ifaceteamwindow.h"
#include "iface/ifacetextbox.h"
#include "iface/ifacetextbuffer.h"
#include "iface/sharedhudstate.h"
#include "platform/win32/profile.h"

namespace {

// Pixels in one extra row, and in one extra column as well.
constexpr std::int32_t ifacechatlist_Row = 8;
const float ifacechatlist_White[4] = {255.0f, 255.0f, 255.0f, 255.0f};

// Takes a pointer to a member so that a missing colour set is handled in one place, with white as
// the answer.
const float* ifacechatlist_Colour(IFACECOLOR IFACECOLORSET::*which) {
    const IFACECOLORSET* colors = GetIFACEColorSet();
    return colors ? static_cast<const float*>(colors->*which) : ifacechatlist_White;
}

bool ifacechatlist_Part(GFXUTIL& gfx, kvBitmap* bitmap, const RECT& source, std::int32_t x, std::int32_t y) {
    return gfx.DrawBitmapPart(bitmap, &source, x, y, 1.0f, ifacechatlist_Colour(&IFACECOLORSET::Default),
                              IFACE_DrawFlags);
}

bool ifacechatlist_Stretch(GFXUTIL& gfx, kvBitmap* bitmap, const RECT& source, const RECT& dest,
                           const float* colour = nullptr) {
    // An empty source or target is skipped and counts as drawn. This happens with 0 extra columns,
    // where the filler between the left and right frame pieces has no width.
    if (dest.right <= dest.left || dest.bottom <= dest.top || source.right <= source.left ||
        source.bottom <= source.top)
        return true;
    return gfx.DrawBitmapRect(bitmap, &source, &dest, 1.0f,
                              colour ? colour : ifacechatlist_Colour(&IFACECOLORSET::Default), IFACE_DrawFlags);
}

// A layout file's value minus the rows may leave the 32-bit range.
std::int32_t ifacechatlist_Clamp(std::int32_t value, std::int32_t delta, std::int32_t maximum) {
    // Adds in 64 bits before cutting to the range: 2 rows and a delta of 5 with a maximum of 51
    // give 7, a delta of -5 gives 0.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t(value) + delta, 0, maximum));
}

// A missing key reads as 0, so a file without the entry means no extra rows or columns.
std::int32_t ifacechatlist_Int(const char* section, const char* key, const char* file) {
    return static_cast<std::int32_t>(GetPrivateProfileIntA(section, key, 0, file));
}

void ifacechatlist_PutInt(const char* section, const char* key, std::int32_t value, const char* file) {
    // Room for the longest 32-bit value, "-2147483648", with its terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    WritePrivateProfileStringA(section, key, text, file);
}

// The open state with the rows in the upper half; the rows of an earlier store do not
// pile onto the new ones.
std::uint32_t ifacechatlist_State(std::uint32_t state, bool keep, bool open, std::int32_t rows) {
    // Without keep, just the StateKeepClosed bit survives from the old state. Bits 16 to 30 are
    // then emptied for the row count: 5 rows are stored as 0x00050000. The limits of both windows,
    // 125 at most, fit easily.
    state = keep ? state : (state & IFACEWINDOW::StateKeepClosed);
    state &= ~0x7FFF0000u;
    return state | (open ? IFACEWINDOW::StateWasOpen : 0u) | (static_cast<std::uint32_t>(rows) << 16);
}

}  // namespace

// ---- small communication window

std::int32_t IFACESMALLCOMWINDOW::MaxColumnsFor(std::int32_t w) {
    // Extra columns by screen width, at eight pixels each: a screen 1024 wide allows 42, which is
    // 336 pixels on top of the base width.
    if (w <= 800) return 14;
    if (w <= 1024) return 42;
    if (w <= 1280) return 74;
    return 113;
}

// Extra rows by screen height; a height of 768 allows 72, which is 576 pixels.
std::int32_t IFACESMALLCOMWINDOW::MaxRowsFor(std::int32_t h) {
    if (h <= 600) return 51;
    if (h <= 768) return 72;
    if (h <= 1024) return 102;
    return 125;
}

IFACESMALLCOMWINDOW::IFACESMALLCOMWINDOW(IFACEOBJECT* parent, IFACETEXTBUFFER* buffer)
    : IFACEWINDOW(parent, nullptr, "comwindow"),
      textBuffer(buffer),
      skin(GetIFACEContext(), IFACECHATLIST::SkinTexture, VariantTexturePtr::SlimStep, SlimHudSetting(), SkinGroup) {
    state = StateKeepClosed;
    canActivate = 1;
    // The limits must be known before the Resize at the end, which cuts to them.
    maxColumns = MaxColumnsFor(ScreenWidth);
    maxRows = MaxRowsFor(ScreenHeight);
    channelBar.Take(ChannelBar, SkinGroup);

    const RECT gripRect{262, 11, 279, 18};
    grip = new IFACERESIZEBUTTON(this, &gripRect, this, nullptr);
    grip->SetTexture(IFACECHATLIST::SkinTexture, SkinGroup);
    grip->SetStateRect(0, 488, 428, 505, 435);
    grip->SetStateRect(1, 488, 440, 505, 447);
    grip->SetStateRect(2, 488, 440, 505, 447);
    grip->SetActive(1);
    AddChild(grip);
    const RECT box{15, 25, 265, 97};
    // Made before the scroll bar, which takes the text box as its target.
    textBox = new IFACETEXTBOX(this, &box, textBuffer, nullptr, 0);
    if (const std::shared_ptr<IFACEFont>& font = GetHudFont(HudFont::IfaceChat)) textBox->SetFont(font);
    // The chat output opens on its newest lines.
    textBox->IFACESCROLLBARLISTENER::SetPosition(1.0f);
    AddChild(textBox);
    scrollBar = new IFACESCROLLBAR(this, IFACESCROLLBAR::Vertical, 269, 29, 111, textBox);
    AddChild(scrollBar);

    const std::shared_ptr<IFACEFont>& iface = GetHudFont(HudFont::Iface);
    const RECT channelRect{52, 112, 150, 119};
    channelButton = new IFACETEXTBUTTON(this, &channelRect, this, nullptr);
    channelButton->SetText(GetChatChannelName(0, 0, nullptr, 0), iface);
    channelButton->SetActive(1);
    AddChild(channelButton);
    const RECT cycleRect{153, 113, 189, 120};
    cycleButton = new IFACEGFXBUTTON2(this, &cycleRect, this, nullptr);
    cycleButton->SetTexture(IFACECHATLIST::SkinTexture, SkinGroup);
    cycleButton->SetStateRect(0, 472, 452, 508, 459);
    cycleButton->SetStateRect(1, 472, 464, 508, 471);
    cycleButton->SetStateRect(2, 472, 464, 508, 471);
    cycleButton->SetActive(1);
    AddChild(cycleButton);

    // The start value of 2 plus the delta of 2 opens the window with 4 extra rows and 4 extra
    // columns, within the smallest limits. Resize comes last because it places the children made
    // above.
    extraRows = 2;
    extraColumns = 2;
    Resize(2, 2);
}

IFACESMALLCOMWINDOW::~IFACESMALLCOMWINDOW() { channelBar.Release(); }

// Takes changes, not sizes. Results outside 0 to the maximum are cut, so a drag past the limit
// just stops there.
void IFACESMALLCOMWINDOW::Resize(std::int32_t rowDelta, std::int32_t columnDelta) {
    extraRows = ifacechatlist_Clamp(extraRows, rowDelta, maxRows);
    extraColumns = ifacechatlist_Clamp(extraColumns, columnDelta, maxColumns);
    ApplyGeometry();
}

// The bottom edge stays on the screen's and the top moves up as rows are added. The grip therefore
// keeps its y of 11 and moves with the columns, while the input line and the channel buttons move
// down inside the window with the rows. With 4 rows and 4 columns, 32 pixels each, the text box
// ends at 297 and 129.
void IFACESMALLCOMWINDOW::ApplyGeometry() {
    const std::int32_t r = extraRows * ifacechatlist_Row, c = extraColumns * ifacechatlist_Row;
    const RECT rect{Left, ScreenHeight - r - BaseHeight, Left + c + BaseWidth, ScreenHeight};
    SetRect(&rect);
    const RECT box{15, 25, c + 265, r + 97};
    textBox->SetRect(&box);
    const RECT input{0, r + 72, c + 248, r + 83};
    textBox->SetInputRect(1, &input);
    grip->SetPosition(c + 262, 11);
    scrollBar->SetTrack(c + 269, 29, r + 111);
    channelButton->SetPosition(52, r + 112);
    cycleButton->SetPosition(153, r + 113);
    // The rectangle is the normal one again, so the flag has to follow.
    droneLayout = false;
}

// Centres a box 405 wide in the lower part of the screen for the drone view and returns the lower
// edge of the input line within it. At a screen height of 768 the top is 553, the height 215 and
// the result 204. Switching it off restores the normal geometry and returns 0. The extra rows and
// columns are not touched.
std::int32_t IFACESMALLCOMWINDOW::SetDroneLayout(bool on) {
    if (!on) {
        ApplyGeometry();
        return 0;
    }
    const std::int32_t top = (ScreenHeight + 328) / 2 + 5;
    const RECT rect{(ScreenWidth - 405) / 2, top, (ScreenWidth - 405) / 2 + 405, ScreenHeight};
    SetRect(&rect);
    const std::int32_t h = ScreenHeight - top;
    const RECT box{5, 5, 395, h - 20};
    textBox->SetRect(&box);
    const RECT input{5, h - 22, 395, h - 11};
    textBox->SetInputRect(1, &input);
    droneLayout = true;
    return h - 11;
}

bool IFACESMALLCOMWINDOW::Update(float now) {
    const bool updated = IFACEWINDOW::Update(now);
    // The channel can change elsewhere, so the caption is fetched anew on each update; SetText
    // returns early while the name is the same.
    if (visible && g_SharedHudState)
        channelButton->SetText(GetChatChannelName(g_SharedHudState->chatChannel, 0, nullptr, 0),
                               GetHudFont(HudFont::Iface));
    return updated;
}

void IFACESMALLCOMWINDOW::OnButtonClick(IFACEOBJECT* button) {
    // The channel name and the button beside it do the same thing: both step to the next chat
    // mode.
    if ((button == channelButton || button == cycleButton) && comlink) comlink->NextChatMode();
}

bool IFACESMALLCOMWINDOW::OnButtonDrag(IFACEOBJECT* button, std::int32_t dx, std::int32_t dy) {
    // Movements of less than eight pixels in both directions are refused, and the grip then keeps
    // its start point, so slow drags add up until a step is reached.
    if (button != grip || (dx / ifacechatlist_Row == 0 && dy / ifacechatlist_Row == 0)) return false;
    // Dragging up gives a negative dy and must add rows, hence the sign. With dx 20 and dy -17 the
    // window gains 2 columns and 2 rows, as the division cuts toward zero.
    Resize(-(dy / ifacechatlist_Row), dx / ifacechatlist_Row);
    return true;
}

bool IFACESMALLCOMWINDOW::Draw(float now) {
    if (!visible || !open || hiddenByList) return true;
    HOSTCONTEXT* context = GetIFACEContext();
    GFXUTIL gfx(context ? context->engineManager : nullptr);
    const std::int32_t x = GetX(), y = GetY(), w = GetWidth(), h = GetHeight();
    const BASEIFACE* hud = GetBASEIFACE();
    // The HUD's mode decides when there is a HUD; without one the flag from SetDroneLayout does.
    if (hud ? hud->GetHudMode() == HudMode::Drone : droneLayout) {
        gfx.DrawBitmap(nullptr, x, y, 1.0f, w, h, ifacechatlist_Colour(&IFACECOLORSET::DroneHudChatBG),
                       IFACE_DrawFlags);
        kvBitmap* bar = channelBar.Get();
        const float* base = ifacechatlist_Colour(&IFACECOLORSET::DroneBase);
        const std::int32_t top = y + h - 16, bottom = y + h - 1;
        // In a display mode other than 0 the bar at the bottom gets two end pieces of 7 pixels
        // around a stretched middle; in mode 0 the middle piece fills the whole width.
        if (textBuffer && textBuffer->GetDisplayMode() != 0) {
            ifacechatlist_Stretch(gfx, bar, {216, 168, 223, 183}, {x, top, x + 7, bottom}, base);
            ifacechatlist_Stretch(gfx, bar, {224, 168, 248, 183}, {x + 7, top, x + w - 7, bottom}, base);
            ifacechatlist_Stretch(gfx, bar, {249, 168, 256, 183}, {x + w - 7, top, x + w, bottom}, base);
        } else {
            ifacechatlist_Stretch(gfx, bar, {224, 168, 248, 183}, {x, top, x + w, bottom}, base);
        }
        return textBox->Draw(now);
    }

    // Puts the children back in their normal places and clears droneLayout before they are drawn
    // below.
    ApplyGeometry();
    kvBitmap* bitmap = skin.Get();
    const std::int32_t r = extraRows, c = extraColumns;
    // Right edge of the filler's source. Up to 23 columns it is as wide as its target, so 4
    // columns take 32 pixels unscaled. Beyond that the source stays at 184 pixels and is
    // stretched: 40 columns spread it over 320.
    const std::int32_t s = std::min(c, 23) * 8 + 91;
    // The left pieces are 238 pixels wide and the filler takes 8 per column; the right pieces
    // start here.
    const std::int32_t right = x + 8 * c + 238;
    ifacechatlist_Part(gfx, bitmap, {164, 351, 402, 379}, x, y);
    ifacechatlist_Stretch(gfx, bitmap, {91, 14, s, 48}, {x + 238, y + 14, right, y + 48});
    ifacechatlist_Part(gfx, bitmap, {410, 351, 466, 403}, right, y);
    // The left edge's source strip holds 7 rows, so taller windows repeat it: 16 rows are drawn as
    // 7, 7 and 2. It starts at 28, right under the top-left piece.
    for (std::int32_t done = 0, at = y + 28; done < r;) {
        const std::int32_t k = std::min(7, r - done);
        ifacechatlist_Part(gfx, bitmap, {169, 395, 407, 395 + 8 * k}, x, at);
        done += k;
        at += 8 * k;
    }
    // The same for the filler, up to 12 rows at a time, starting at 48 where its top piece ends.
    for (std::int32_t done = 0, at = y + 48; done < r;) {
        const std::int32_t k = std::min(12, r - done);
        ifacechatlist_Stretch(gfx, bitmap, {91, 24, s, 24 + 8 * k}, {x + 238, at, right, at + 8 * k});
        done += k;
        at += 8 * k;
    }
    // The right edge repeats a strip of 4 rows from 52 down, the height of the top-right piece.
    for (std::int32_t done = 0, at = y + 52; done < r;) {
        const std::int32_t k = std::min(4, r - done);
        ifacechatlist_Part(gfx, bitmap, {410, 403, 466, 403 + 8 * k}, right, at);
        done += k;
        at += 8 * k;
    }
    // The bottom pieces start at the same three heights, 28, 48 and 52, moved down by the rows
    // just filled, so the seams meet.
    ifacechatlist_Part(gfx, bitmap, {164, 387, 402, 512}, x, y + 8 * r + 28);
    ifacechatlist_Stretch(gfx, bitmap, {91, 56, s, 139}, {x + 238, y + 8 * r + 48, right, y + 8 * r + 131});
    ifacechatlist_Part(gfx, bitmap, {410, 411, 466, 512}, right, y + 8 * r + 52);
    // The children come last so that they lie on the frame.
    return IFACEWINDOW::Draw(now);
}

void IFACESMALLCOMWINDOW::StoreOpenState(bool keep) {
    state = ifacechatlist_State(state, keep, open != 0, extraRows);
}

void IFACESMALLCOMWINDOW::SaveLayoutIni(const char* file, bool keep) {
    IFACEWINDOW::SaveLayoutIni(file, keep);
    // The window's name is the section, so the two windows' ExtraRows entries stay apart.
    ifacechatlist_PutInt(name.c_str(), "ExtraRows", extraRows, file);
    ifacechatlist_PutInt(name.c_str(), "ExtraColumns", extraColumns, file);
}

bool IFACESMALLCOMWINDOW::LoadLayoutIni(const char* file) {
    const bool loaded = IFACEWINDOW::LoadLayoutIni(file);
    const std::int32_t rows = ifacechatlist_Int(name.c_str(), "ExtraRows", file);
    const std::int32_t columns = ifacechatlist_Int(name.c_str(), "ExtraColumns", file);
    SetPosition(Left, ScreenHeight - 8 * extraRows - BaseHeight);
    // The stored counts are cut to this screen's limits and turned into a change: with 4 rows now
    // and 10 in the file, Resize gets 6. This runs even when the base class reports a failed load.
    Resize(std::clamp(rows, 0, maxRows) - extraRows, std::clamp(columns, 0, maxColumns) - extraColumns);
    return loaded;
}

// ---- contact list

std::int32_t IFACECHATLIST::MaxRowsFor(std::int32_t h) {
    // Tested from the tallest screen down, with the two lowest ranges in swapped order: above 1024
    // gives 100, above 768 gives 77, up to 600 gives 26, and the range between 600 and 768 gives
    // 47.
    if (h > 1024) return 100;
    if (h > 768) return 77;
    if (h <= 600) return 26;
    return 47;
}

IFACECHATLIST::IFACECHATLIST(IFACEOBJECT* parent, IFACECOMLINKWINDOW* comlinkWindow, IFACETEAMWINDOW* teamWindow,
                             IFACESMALLCOMWINDOW* smallComWindow)
    : IFACEWINDOW(parent, nullptr, "chatlist"),
      skin(GetIFACEContext(), SkinTexture, VariantTexturePtr::SlimStep, SlimHudSetting(), SkinGroup),
      comlink(comlinkWindow),
      team(teamWindow),
      smallCom(smallComWindow) {
    state = StateKeepClosed;
    canActivate = 1;
    maxRows = MaxRowsFor(ScreenHeight);
    // Hands the communication window on, so that the small window's channel buttons can change the
    // chat mode.
    if (smallCom) smallCom->SetComlink(comlink);

    const RECT collapseRect{0, 36, 8, 69};
    collapseButton = new IFACEGFXBUTTON2(this, &collapseRect, this, nullptr);
    collapseButton->SetTexture(SkinTexture, SkinGroup);
    collapseButton->SetStateRect(0, 473, 476, 481, 509);
    collapseButton->SetStateRect(1, 493, 476, 501, 509);
    collapseButton->SetStateRect(2, 493, 476, 501, 509);
    collapseButton->SetActive(1);
    AddChild(collapseButton);
    const RECT gripRect{129, 46, 146, 53};
    grip = new IFACERESIZEBUTTON(this, &gripRect, this, nullptr);
    grip->SetTexture(SkinTexture, SkinGroup);
    grip->SetStateRect(0, 488, 428, 505, 435);
    grip->SetStateRect(1, 488, 440, 505, 447);
    grip->SetStateRect(2, 488, 440, 505, 447);
    grip->SetActive(1);
    AddChild(grip);
    const RECT listRect{38, 62, Width - 30, BaseHeight - 44};
    // The list reports its selection to this window, which receives it in OnListChanged.
    list = new IFACETEXTLIST(this, &listRect, Capacity, this);
    AddChild(list);
    scrollBar = new IFACESCROLLBAR(this, IFACESCROLLBAR::Vertical, 144, 67, 67 + 156, list);
    AddChild(scrollBar);
    // Comes after the children are made, because it places the scroll bar, the collapse button and
    // the list.
    ApplyGeometry();
}

IFACECHATLIST::~IFACECHATLIST() = default;

// Anchored to the bottom-left corner like the small window, but with a fixed width. The grip stays
// near the top edge and needs no move; the scroll track and the list grow by the added pixels, and
// the collapse button goes down by them.
void IFACECHATLIST::ApplyGeometry() {
    const std::int32_t r = extraRows * ifacechatlist_Row;
    const RECT rect{0, ScreenHeight - r - BaseHeight, Width, ScreenHeight};
    SetRect(&rect);
    scrollBar->SetTrack(144, 67, r + BaseHeight - 42);
    collapseButton->SetPosition(0, r + 36);
    list->SetSize(list->GetWidth(), r + 90);
}

void IFACECHATLIST::Resize(std::int32_t delta) {
    extraRows = ifacechatlist_Clamp(extraRows, delta, maxRows);
    ApplyGeometry();
}

bool IFACECHATLIST::OnButtonDrag(IFACEOBJECT* button, std::int32_t, std::int32_t dy) {
    // Refuses less than a full row either way so that the grip keeps collecting movement; a dy of
    // -20 then adds 2 rows.
    if (button != grip || (dy < ifacechatlist_Row && dy > -ifacechatlist_Row)) return false;
    Resize(-(dy / ifacechatlist_Row));
    return true;
}

void IFACECHATLIST::OnButtonClick(IFACEOBJECT* button) {
    if (button != collapseButton) return;
    // The right edge of the new normal image, picked from the state before the switch. Collapsing
    // gives 491, so the images span 483 to 491 and 503 to 511; opening gives 481 and brings back
    // the constructor's rectangles.
    const std::int32_t a = collapsed ? 481 : 491;
    collapsed = collapsed ? 0 : 1;
    collapseButton->SetStateRect(0, a - 8, 476, a, 509);
    collapseButton->SetStateRect(1, a + 12, 476, a + 20, 509);
    collapseButton->SetStateRect(2, a + 12, 476, a + 20, 509);
    // The small window shows and hides together with the list's body.
    if (smallCom) smallCom->SetHiddenByList(collapsed != 0);
}

void IFACECHATLIST::OnListChanged(IFACETEXTLIST* changed) {
    if (changed != list) return;
    const char* name = list->GetRowText(list->GetSelection());
    // Without a selected row there is no text, and the name fields keep what they hold.
    if (!name) return;
    if (comlink) comlink->SetNameField(name);
    if (team) team->SetNameField(name);
}

bool IFACECHATLIST::Draw(float now) {
    if (!visible || !open) return true;
    HOSTCONTEXT* context = GetIFACEContext();
    GFXUTIL gfx(context ? context->engineManager : nullptr);
    kvBitmap* bitmap = skin.Get();
    const std::int32_t x = GetX(), y = GetY(), r = extraRows;
    ifacechatlist_Part(gfx, bitmap, {0, 131, 71, 311}, x, y + 8 * r + 20);
    // Collapsed, the tab and its button are the whole window. The other children are not drawn and
    // the list is not refilled.
    if (collapsed) return collapseButton->Draw(now);
    ifacechatlist_Part(gfx, bitmap, {0, 316, 164, 383}, x, y);
    // Draws one strip more than there are extra rows, so a window without any still has one. The
    // bottom piece follows at 67 + 8 * (r + 1).
    for (std::int32_t i = 0; i <= r; ++i) ifacechatlist_Part(gfx, bitmap, {0, 383, 164, 391}, x, y + 67 + 8 * i);
    ifacechatlist_Part(gfx, bitmap, {0, 391, 164, 512}, x, y + 67 + 8 * (r + 1));
    const BASEIFACE* hud = GetBASEIFACE();
    // In cursor mode the grip's normal image is painted at the grip's place first, beneath the
    // children.
    if (hud && hud->GetHudMode() == HudMode::Cursor) ifacechatlist_Part(gfx, bitmap, {488, 428, 505, 435}, x + 129, y + 46);
    const bool drawn = IFACEWINDOW::Draw(now);
    // Refilled after drawing, so a changed contact shows up with the next Draw.
    RebuildList();
    return drawn;
}

void IFACECHATLIST::RebuildList() {
    list->Clear();
    // Without the shared state the list stays empty, as it was cleared just before.
    if (!g_SharedHudState) return;
    HOSTCONTEXT* context = GetIFACEContext();
    const bool flaggedWorld = context && (context->worldFlags & FlaggedWorld) != 0;
    for (const HUDCONTACT& contact : g_SharedHudState->contacts) {
        const std::int32_t row = list->AddLine(contact.name);
        // A negative row means the line was not added; the remaining contacts are left out.
        if (row < 0) break;
        const float* colour = ifacechatlist_Colour(&IFACECOLORSET::Player);
        // Contacts of a class with the NoPkClass bit get their own colour, and a different one
        // again in a flagged world. The others keep the Player colour.
        if ((contact.actorClass & NoPkClass) != 0)
            colour = ifacechatlist_Colour(flaggedWorld ? &IFACECOLORSET::CharSysBonus : &IFACECOLORSET::PlayerNoPK);
        list->SetRowColor(row, colour);
        // Ties the row to its actor, since the text holds just the name.
        list->SetRowData(row, contact.actorId);
    }
}

void IFACECHATLIST::StoreOpenState(bool keep) { state = ifacechatlist_State(state, keep, open != 0, extraRows); }

void IFACECHATLIST::SaveLayoutIni(const char* file, bool keep) {
    IFACEWINDOW::SaveLayoutIni(file, keep);
    ifacechatlist_PutInt(name.c_str(), "ExtraRows", extraRows, file);
}

bool IFACECHATLIST::LoadLayoutIni(const char* file) {
    // A failed load leaves the present rows as they are, unlike in the small window.
    if (!IFACEWINDOW::LoadLayoutIni(file)) return false;
    // Resize takes a change, so the current count is subtracted: with 3 rows now and 10 stored, it
    // gets 7.
    Resize(std::clamp(ifacechatlist_Int(name.c_str(), "ExtraRows", file), 0, maxRows) - extraRows);
    ApplyGeometry();
    return true;
}
