/*
 * Shows a build window whose slots and progress bar mirror what the controller reports. Questions
 * and commands go to the controller as small byte blocks that start with a sub-message number, and
 * answers are read back from the same block. OnFrame and Draw refill the slots, while Update works
 * out the progress that Draw then paints. Drops and button clicks only send requests, so their
 * effect appears when the slots or the progress are next asked for. Open takes the two textures
 * and Close gives them back, so the bar can be painted only between the two.
 */
#include "iface/ifacebuildwindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/Bitmap/gfxutil.h"
#include "host/hostcontext.h"
#include "iface/baseiface.h"
#include "iface/huddragdata.h"
#include "iface/ifacebuttons.h"
#include "iface/ifacecolorset.h"
#include "iface/ifacefontmanager.h"
#include "iface/ifaceheaderbar.h"
#include "iface/ifaceinfotextwindow.h"
#include "iface/ifaceitemslot.h"
#include "worldactor/player/ctrlactor.h"

namespace {

// The size of 409 by 165 is that of the two background parts side by side, 256 + 153 wide; Open
// relies on it.
const RECT ifacebuildwindow_Rect{32, 160, 32 + 409, 160 + 165};
const float ifacebuildwindow_White[4] = {255.0f, 255.0f, 255.0f, 255.0f};

// False means either that there is no controller or that it did not accept the message. The block
// serves for question and answer, so it must be large enough for both.
bool ifacebuildwindow_Ask(std::uint32_t id, std::int32_t size, void* block) {
    CTRLACTOR* controller = GetIFACEController();
    return controller && controller->Receive(id, size, block);
}

// The controller's answer for a gear slot: the item (null when none or unanswered) and
// the value passed on with it.
CS_ITEMDATA* ifacebuildwindow_GearItem(std::int32_t slot, std::int32_t* value) {
    // Layout: sub-message at 0, slot at 4, item pointer at 8, value at 16. The fields are copied
    // with memcpy because they lie in a plain byte array.
    alignas(8) std::uint8_t block[24] = {};
    const std::uint16_t sub = IFACEBUILDWINDOW::SubGearItem;
    std::memcpy(block, &sub, sizeof sub);
    std::memcpy(block + 4, &slot, sizeof slot);
    *value = 0;
    // The value is already 0 here, so an unanswered question looks to the caller just like an
    // empty slot.
    if (!ifacebuildwindow_Ask(IFACEBUILDWINDOW::MsgCharSystem, sizeof block, block)) return nullptr;
    CS_ITEMDATA* item = nullptr;
    std::memcpy(&item, block + 8, sizeof item);
    std::memcpy(value, block + 16, sizeof *value);
    return item;
}

// The block is the two-byte number alone, and the answer is not passed on.
void ifacebuildwindow_Command(std::uint16_t sub) {
    ifacebuildwindow_Ask(IFACEBUILDWINDOW::MsgCharSystem, sizeof sub, &sub);
}

// The button is as large as its caption in the big font. Without a font the rectangle has no size,
// though the button is still made. The caller has to hand the result to AddChild.
IFACETEXTBUTTON* ifacebuildwindow_TextButton(IFACEBUILDWINDOW* window, std::int32_t left, std::int32_t top,
                                             const char* caption, std::uint16_t tooltip) {
    const std::shared_ptr<IFACEFont>& font = GetHudFont(HudFont::IfaceBig);
    FONTBITMAP* glyphs = font ? font->GetBitmap() : nullptr;
    const std::int32_t width = glyphs ? glyphs->GetTextWidth(caption, 1.0f) : 0;
    const std::int32_t height = font ? static_cast<std::int32_t>(std::ceil(font->GetLineHeight())) : 0;
    const RECT rect{left, top, left + width, top + height};
    auto* button = new IFACETEXTBUTTON(window, &rect, window, nullptr);
    button->SetText(caption, font);
    button->SetActive(1);
    button->SetTextId(tooltip, 3);
    return button;
}

IFACEGFXBUTTON2* ifacebuildwindow_GfxButton(IFACEBUILDWINDOW* window, const RECT& rect, const RECT& normal,
                                            const RECT& hover) {
    auto* button = new IFACEGFXBUTTON2(window, &rect, window, nullptr);
    button->SetTexture(IFACEBUILDWINDOW::BarTexture, IFACEBUILDWINDOW::SkinGroup);
    button->SetStateRect(0, normal.left, normal.top, normal.right, normal.bottom);
    button->SetStateRect(1, hover.left, hover.top, hover.right, hover.bottom);
    // States 1 and 2 share one picture.
    button->SetStateRect(2, hover.left, hover.top, hover.right, hover.bottom);
    button->SetActive(1);
    return button;
}

RECT ifacebuildwindow_SlotRect(std::int32_t i) {
    static constexpr std::int32_t columns[6] = {44, 86, 128, 169, 211, 253};
    // Must come before the column lookup: 12 % 6 is 0, which would put this large slot on top of
    // slot 6. For the others, slot 8 takes column 2 of the second row and lies at 128, 96.
    if (i == 12) return RECT{318, 51, 388, 130};
    const std::int32_t left = columns[i % 6];
    const std::int32_t top = i < 6 ? 54 : 96;
    return RECT{left, top, left + 32, top + 32};
}

}  // namespace

IFACEBUILDWINDOW::IFACEBUILDWINDOW(IFACEINFOTEXTWINDOW* infoText, IFACEOBJECT* parent)
    : IFACEPOPUPWINDOW(parent, &ifacebuildwindow_Rect, "build"), infoText(infoText) {
    const RECT header{0, 0, 354, 34};
    AddChild(new IFACEHEADERBAR(this, &header, this));
    for (std::int32_t i = 0; i < SlotCount; ++i) {
        const RECT rect = ifacebuildwindow_SlotRect(i);
        // Slot i of the window stands for gear position FirstWorkSlot + i. RefreshSlots and Drop
        // use the same shift, so the three must change together.
        auto* slot = new IFACEITEMSLOT(this, &rect, GearContainer, FirstWorkSlot + i, this, nullptr, nullptr);
        slot->SetStackFlag(1);
        slots[static_cast<std::size_t>(i)] = slot;
        AddChild(slot);
    }
    start = ifacebuildwindow_GfxButton(this, RECT{324, 132, 380, 143}, RECT{68, 170, 124, 181}, RECT{68, 193, 124, 204});
    AddChild(start);
    stop = ifacebuildwindow_GfxButton(this, RECT{324, 145, 380, 155}, RECT{68, 182, 124, 192}, RECT{68, 206, 124, 216});
    AddChild(stop);
    help = ifacebuildwindow_TextButton(this, 366, 5, "?", 501);
    AddChild(help);
    close = ifacebuildwindow_TextButton(this, 389, 5, "X", 500);
    AddChild(close);
    SetHelpButton(help);
    SetCloseButton(close);
    SetHelpTopic(HelpTopic);
}

// Repeats the steps of Close, so a window destroyed while open also gives its textures back.
IFACEBUILDWINDOW::~IFACEBUILDWINDOW() {
    ClearDrawParts();
    frame.Release();
    bar.Release();
    IFACEPOPUPWINDOW::Close();
}

bool IFACEBUILDWINDOW::Open() {
    // Starting from a closed state keeps a second Open from adding the background parts twice.
    Close();
    kvBitmap* left = frame.Take(FrameTexture, SkinGroup);
    kvBitmap* right = bar.Take(BarTexture, SkinGroup);
    // Each half is added only if its texture was obtained; the window opens even without them.
    if (left) {
        auto* part = new IFACEDRAWPART();
        const RECT source{0, 0, 256, 165};
        InitIFACEDrawPart(part, 0, 0, 256, 165, left, &source);
        AppendDrawPart(part);
    }
    if (right) {
        auto* part = new IFACEDRAWPART();
        const RECT source{0, 0, 153, 165};
        InitIFACEDrawPart(part, 256, 0, 153, 165, right, &source);
        AppendDrawPart(part);
    }
    return IFACEPOPUPWINDOW::Open();
}

bool IFACEBUILDWINDOW::Close() {
    // The parts were set up with the bitmaps of frame and bar, so they go before the textures are
    // released.
    ClearDrawParts();
    frame.Release();
    bar.Release();
    return IFACEPOPUPWINDOW::Close();
}

void IFACEBUILDWINDOW::RefreshSlots() {
    for (std::int32_t i = 0; i < SlotCount; ++i) {
        std::int32_t value = 0;
        CS_ITEMDATA* item = ifacebuildwindow_GearItem(FirstWorkSlot + i, &value);
        // A null item is passed on as well, which lets a slot empty itself after its item has
        // gone.
        slots[static_cast<std::size_t>(i)]->SetItem(item, 0, static_cast<BYTE>(value != 0));
    }
}

bool IFACEBUILDWINDOW::OnFrame() {
    // A closed window shows nothing, so it asks for nothing.
    if (open) RefreshSlots();
    return IFACEPOPUPWINDOW::OnFrame();
}

// Does not look at open, unlike OnFrame, so a build can be followed while the window is closed.
// The base class result is returned on every path.
bool IFACEBUILDWINDOW::Update(float dt) {
    const bool updated = IFACEPOPUPWINDOW::Update(dt);
    // Cleared before asking, so an unanswered question or an idle state leaves an empty bar and no
    // text.
    progress = 0;
    percent[0] = '\0';
    alignas(8) std::uint8_t block[16] = {};
    const std::uint16_t sub = SubBuildState;
    std::memcpy(block, &sub, sizeof sub);
    if (!ifacebuildwindow_Ask(MsgCharSystem, sizeof block, block)) return updated;
    if (!block[2]) {
        // A negative total means that none is known, so the next build sets its own.
        total = -1.0f;
        return updated;
    }
    // {kind at 2, duration at 4, remaining at 8}
    float left = 0.0f;
    std::memcpy(&left, block + 8, sizeof left);
    // A value that is not finite would spoil total and the conversion to a whole number below.
    if (!std::isfinite(left)) left = 0.0f;
    remaining = left;
    // The first remaining time seen is the total; one above it is a build started since.
    if (total < 0.0f || remaining > total) total = remaining;
    if (total <= 0.0f) return updated;
    // If 20 is the first time seen and 15 the next, done is 5 and the text says 25%. A build
    // already running when first seen therefore starts at 0%.
    const float done = total - remaining;
    progress = std::clamp(static_cast<std::int32_t>(done * BarWidth / total), 0, BarWidth);
    if (progress > 0) std::snprintf(percent, sizeof percent, "%.0f%%", done * 100.0f / total);
    return updated;
}

bool IFACEBUILDWINDOW::Draw(float time) {
    // Having nothing to draw counts as success; false comes only from the base class.
    if (!visible || !open) return true;
    // Comes before the base class draws, so that this frame works with the current items.
    RefreshSlots();
    if (!IFACEPOPUPWINDOW::Draw(time)) return false;
    kvBitmap* sheet = frame.Get();
    if (!sheet) return true;
    std::int32_t x = 0, y = 0;
    AddScreenOffset(&x, &y);
    x += 25;
    y += 5;
    HOSTCONTEXT* context = GetIFACEContext();
    GFXUTIL gfx(context ? context->engineManager : nullptr);
    const IFACECOLORSET* colors = GetIFACEColorSet();
    const float* colour = colors ? static_cast<const float*>(colors->Default) : ifacebuildwindow_White;
    if (progress > 0) {
        const RECT done{51, 181, 51 + progress, 190};
        gfx.DrawBitmapPart(sheet, &done, x + 28, y + 135, 1.0f, colour, IFACE_DrawFlags);
        const std::shared_ptr<IFACEFont>& font = GetHudFont(HudFont::MainMenu);
        FONTBITMAP* glyphs = font ? font->GetBitmap() : nullptr;
        if (glyphs && glyphs->Attached && percent[0]) {
            const float* text = colors ? static_cast<const float*>(colors->DefaultText) : ifacebuildwindow_White;
            const std::int32_t width = glyphs->GetTextWidth(percent, 1.0f);
            glyphs->Begin(IFACE_DrawFlags, nullptr);
            glyphs->DrawText(percent, static_cast<float>(x + 250 - width / 2), static_cast<float>(y + 132), 1.0f, text);
            glyphs->End();
        }
    }
    // Continues where the filled piece stops: with progress 50 that piece covers source columns 51
    // to 101, and this one starts at 101, drawn 50 pixels further right.
    const RECT rest{51 + progress, 170, 254, 179};
    if (rest.right > rest.left) gfx.DrawBitmapPart(sheet, &rest, x + progress + 28, y + 135, 1.0f, colour, IFACE_DrawFlags);
    return true;
}

// Sends one request for each single item, each to the lowest free slot. If three items are dropped
// and only slots 0 and 2 are free, two requests go out and the third item is not asked for.
bool IFACEBUILDWINDOW::Drop(std::int32_t, std::int32_t, HUDDRAGDATA* drag) {
    if (!drag || drag->targetWindow != this) return true;
    // The slots fill only when the moves are applied: a slot asked for in this drop is
    // taken, else every move of a client would name the same slot.
    std::array<bool, SlotCount> asked{};
    for (std::uint32_t n = 0; n < drag->amount; ++n) {
        std::int32_t free = -1;
        for (std::int32_t i = 0; i < SlotCount && free < 0; ++i) {
            if (asked[static_cast<std::size_t>(i)]) continue;
            std::int32_t value = 0;
            // A slot without an item but with a value other than 0 counts as taken.
            if (!ifacebuildwindow_GearItem(FirstWorkSlot + i, &value) && value == 0) free = i;
        }
        if (free < 0) break;
        asked[static_cast<std::size_t>(free)] = true;
        // Works on a copy, so the drag's own move data stays as it was for the next round.
        HUDMOVEREQUEST request = drag->move;
        request.targetContainer = GearContainer;
        request.amount = 1;
        request.targetPosition = static_cast<std::uint16_t>(FirstWorkSlot + free);
        ifacebuildwindow_Ask(MsgMoveItem, sizeof request, &request);
    }
    return true;
}

void IFACEBUILDWINDOW::OnButtonClick(IFACEOBJECT* button) {
    if (button == start) {
        ifacebuildwindow_Command(SubStart);
    } else if (button == stop) {
        ifacebuildwindow_Command(SubStop);
    } else if (button == help) {
        std::uint16_t topic = GetHelpTopic();
        if (IFACEWINDOWROOT* root = GetIFACEWindowRoot()) root->HandleMessage(HelpRequest, sizeof topic, &topic);
    } else if (button == close) {
        // This button works both ways: on a closed window it opens it. The root is optional, and
        // without it only the stacking order is left alone.
        IFACEWINDOWROOT* root = GetIFACEWindowRoot();
        if (open) {
            if (root) root->SendToBack(this);
            Close();
        } else {
            Open();
            if (root) root->BringToFront(this);
        }
    } else {
        IFACEPOPUPWINDOW::OnButtonClick(button);
    }
}

void IFACEBUILDWINDOW::OnSlotClick(IFACEOBJECT* slot, std::int32_t, std::int32_t) {
    const auto at = std::find(slots.begin(), slots.end(), slot);
    // Clicks on other objects do nothing, and neither do clicks when there is no info window or
    // the slot is empty.
    if (at == slots.end() || !infoText) return;
    if (CS_ITEMDATA* item = (*at)->GetItem()) infoText->BuildItemInfoText(item, true);
}
