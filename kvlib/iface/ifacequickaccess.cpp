/*
 * Runs a belt of ten item slots that asks the controller for its contents on each unfolded frame
 * instead of being told of changes. The constructor builds the slots and the toggle as children;
 * Draw fetches the active slot and the items, fills the slots and then lets the base window draw.
 * A slot click therefore shows the item that the last unfolded Draw stored. Fold swaps the
 * toggle's images and the slots' visibility, and the toggle's click also copies the result into
 * the shared HUD state.
 */
#include "iface/ifacequickaccess.h"

#include <cstring>

#include "engine/Bitmap/gfxutil.h"
#include "host/hostcontext.h"
#include "iface/baseiface.h"
#include "iface/ifacebuttons.h"
#include "iface/ifacecolorset.h"
#include "iface/ifaceinfotextwindow.h"
#include "iface/ifaceitemslot.h"
#include "iface/sharedhudstate.h"
#include "worldactor/charsys/itemdata.h"
#include "worldactor/player/ctrlactor.h"

namespace {

constexpr RECT ifacequickaccess_Tab{257, 362, 271, 512};
// The region is 108 by 431, the same as Width and Height, so the body covers the window exactly.
constexpr RECT ifacequickaccess_Body{0, 81, 108, 512};
constexpr RECT ifacequickaccess_ActiveFrame{0, 30, 51, 66};
constexpr RECT ifacequickaccess_Mark{47, 7, 58, 17};
// Each toggle image is 8 by 33, the size of the button's rectangle in the constructor; change them
// together.
constexpr RECT ifacequickaccess_OpenNormal{488, 390, 496, 423}, ifacequickaccess_OpenLit{504, 390, 512, 423};
constexpr RECT ifacequickaccess_FoldedNormal{480, 390, 488, 423}, ifacequickaccess_FoldedLit{496, 390, 504, 423};

const float ifacequickaccess_White[4] = {255.0f, 255.0f, 255.0f, 255.0f};

const float* ifacequickaccess_Tint() {
    const IFACECOLORSET* colors = GetIFACEColorSet();
    return colors ? static_cast<const float*>(colors->Default) : ifacequickaccess_White;
}

// The block serves as both request and reply: the controller writes its answer into the same
// bytes. False without a controller or when it refuses, and then the reply bytes must not be used.
bool ifacequickaccess_Ask(std::uint8_t* block, std::int32_t size) {
    CTRLACTOR* controller = GetIFACEController();
    return controller && controller->Receive(IFACEQUICKACCESS::MsgCharSystem, size, block);
}

void ifacequickaccess_States(IFACEGFXBUTTON2* button, const RECT& normal, const RECT& lit) {
    button->SetStateRect(IFACEBUTTONIMAGE::StateNormal, normal.left, normal.top, normal.right, normal.bottom);
    button->SetStateRect(IFACEBUTTONIMAGE::StateHover, lit.left, lit.top, lit.right, lit.bottom);
    button->SetStateRect(IFACEBUTTONIMAGE::StatePressed, lit.left, lit.top, lit.right, lit.bottom);
}

}  // namespace

IFACEQUICKACCESS::IFACEQUICKACCESS(IFACEINFOTEXTWINDOW* info)
    : IFACEPOPUPWINDOW(nullptr, nullptr, nullptr),
      skin(GetIFACEContext(), SkinTexture, VariantTexturePtr::SlimStep, SlimHudSetting(), SkinGroup),
      infoText(info) {
    // Flush with the right edge. With a screen height of 768 the belt runs from 169 to 600.
    const RECT place{ScreenWidth - Width, ScreenHeight - 599, ScreenWidth, ScreenHeight - 599 + Height};
    SetRect(&place);
    canActivate = 0;
    keepsColors = 0;
    for (int i = 0; i < Slots; ++i) {
        // Cells are 32 high with a gap of 6: slot 0 spans 41 to 73, slot 9 spans 383 to 415.
        const RECT cell{15, 41 + SlotStep * i, 61, 73 + SlotStep * i};
        auto* slot = new IFACEITEMSLOT(this, &cell, GearContainer, i, this, nullptr, nullptr);
        slots[static_cast<std::size_t>(i)] = slot;
        AddChild(slot);
    }
    const RECT button{100, 368, 108, 401};
    toggle = new IFACEGFXBUTTON2(this, &button, this, nullptr);
    toggle->SetTexture(ButtonTexture, SkinGroup);
    ifacequickaccess_States(toggle, ifacequickaccess_OpenNormal, ifacequickaccess_OpenLit);
    toggle->SetActive(1);
    AddChild(toggle);
    // The belt starts unfolded, so the shared flag is reset with it; otherwise a value left from
    // an earlier belt would disagree with this one.
    collapsed = 0;
    if (BASEIFACE* root = GetBASEIFACE())
        if (SharedHudState* shared = root->GetSharedState()) shared->beltFolded = 0;
    open = 1;
}

IFACEQUICKACCESS::~IFACEQUICKACCESS() = default;

bool IFACEQUICKACCESS::Open() {
    open = 1;
    return true;
}

bool IFACEQUICKACCESS::Close() {
    open = 1;
    return true;
}

IFACEITEMSLOT* IFACEQUICKACCESS::GetSlot(int index) const {
    // The range is checked before the cast, since a negative index would turn into a huge unsigned
    // one.
    return index >= 0 && index < Slots ? slots[static_cast<std::size_t>(index)] : nullptr;
}

// Leaves the shared flag alone, so SetExpanded can fold the belt without changing what the toggle
// recorded.
void IFACEQUICKACCESS::Fold(bool fold) {
    collapsed = fold ? 1 : 0;
    if (fold)
        ifacequickaccess_States(toggle, ifacequickaccess_FoldedNormal, ifacequickaccess_FoldedLit);
    else
        ifacequickaccess_States(toggle, ifacequickaccess_OpenNormal, ifacequickaccess_OpenLit);
    for (IFACEITEMSLOT* slot : slots) slot->SetVisible(fold ? 0 : 1);
}

void IFACEQUICKACCESS::SetExpanded(bool on) { Fold(!on); }

void IFACEQUICKACCESS::OnButtonClick(IFACEOBJECT* button) {
    if (button != toggle) {
        IFACEPOPUPWINDOW::OnButtonClick(button);
        return;
    }
    // Fold must come first, because the shared flag is copied from the collapsed value it sets: 0
    // becomes 1, then beltFolded becomes 1.
    Fold(collapsed == 0);
    if (BASEIFACE* root = GetBASEIFACE())
        if (SharedHudState* shared = root->GetSharedState()) shared->beltFolded = collapsed;
}

void IFACEQUICKACCESS::OnSlotClick(IFACEOBJECT* clicked, std::int32_t, std::int32_t) {
    if (!infoText) return;
    // Only the pointer is compared, so a click from an object that is not a slot does nothing. An
    // empty slot ends the search without touching the information window.
    for (IFACEITEMSLOT* slot : slots) {
        if (slot != clicked) continue;
        if (CS_ITEMDATA* item = slot->GetItem()) infoText->BuildItemInfoText(item, true);
        return;
    }
}

bool IFACEQUICKACCESS::Draw(float time) {
    if (!visible) return true;
    std::int32_t x = 0, y = 0;
    AddScreenOffset(&x, &y);
    HOSTCONTEXT* context = GetIFACEContext();
    GFXUTIL gfx(context ? context->engineManager : nullptr);
    kvBitmap* bitmap = skin.Get();
    const float* tint = ifacequickaccess_Tint();
    if (bitmap) gfx.DrawBitmapPart(bitmap, &ifacequickaccess_Tab, x + 94, y + 252, 1.0f, tint, IFACE_DrawFlags);
    // A folded belt sends no requests: activeSlot and the slots' items keep their values from the
    // last unfolded frame.
    if (collapsed) return toggle->Draw(time);

    if (bitmap) gfx.DrawBitmapPart(bitmap, &ifacequickaccess_Body, x, y, 1.0f, tint, IFACE_DrawFlags);
    // The request code fills the first two bytes and the answer is read from offset 4; the rest
    // stays zero.
    std::uint8_t query[8] = {};
    std::memcpy(query, &SubActiveSlot, sizeof SubActiveSlot);
    // Reset before asking, so a refused request leaves 10, which no index from 0 to 9 matches, and
    // no slot is framed.
    activeSlot = NoActiveSlot;
    if (ifacequickaccess_Ask(query, sizeof query)) std::memcpy(&activeSlot, query + 4, sizeof activeSlot);
    for (int i = 0; i < Slots; ++i) {
        IFACEITEMSLOT* slot = slots[static_cast<std::size_t>(i)];
        slot->SetVisible(1);
        // Layout: request code at 0, slot index at 4, returned item pointer at 8. The buffer is
        // aligned for that pointer.
        alignas(8) std::uint8_t record[24] = {};
        std::memcpy(record, &SubGearItem, sizeof SubGearItem);
        std::memcpy(record + 4, &i, sizeof i);
        CS_ITEMDATA* item = nullptr;
        if (ifacequickaccess_Ask(record, sizeof record)) std::memcpy(&item, record + 8, sizeof item);
        // A refused request passes null here rather than the previous frame's item.
        slot->SetItem(item, 0, 1);
        // The frame starts 5 left of the cell and 1 above it: for slot 3 it is drawn at y + 154,
        // while the cell begins at 155.
        if (i == activeSlot && bitmap)
            gfx.DrawBitmapPart(bitmap, &ifacequickaccess_ActiveFrame, x + 10, y + 40 + SlotStep * i, 1.0f, tint,
                               IFACE_DrawFlags);
    }
    BASEIFACE* root = GetBASEIFACE();
    const SharedHudState* shared = root ? root->GetSharedState() : nullptr;
    // The comparison is signed: -32 and 0 show the mark, -33 does not.
    if (bitmap && shared && shared->ownInfo.spiritlight >= MarkFrom)
        gfx.DrawBitmapPart(bitmap, &ifacequickaccess_Mark, x + 62, y + 47, 1.0f, tint, IFACE_DrawFlags);
    // Comes last, so that what the base window draws lies over the body and the frame.
    return IFACEWINDOW::Draw(time);
}
