/*
 * Draws one item square of the HUD and turns clicks, drags and menu choices on it into messages
 * for the controller. The item, type and active flag stored by SetItem or ClearItem decide what
 * Draw shows: Draw picks a colour, paints the icon with its animated overlay, then the numbers and
 * the drop highlight. Overlay animation is shared by item type, not kept per slot. A drop is
 * handled according to whether this slot is the source or the target of the drag, and the target
 * relies on move fields that the source fills in.
 */
#include "iface/ifaceitemslot.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "definitions/definitions.h"
#include "definitions/texturerscmgr.h"
#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/gfxutil.h"
#include "host/errorlog.h"
#include "host/hostcontext.h"
#include "iface/baseiface.h"
#include "iface/huddragdata.h"
#include "iface/ifacecolorset.h"
#include "iface/ifacefontmanager.h"
#include "worldactor/charsys/itemdata.h"
#include "worldactor/charsys/itemproperty.h"
#include "worldactor/player/ctrlactor.h"

namespace {

// Table sizes are clamped to 1 up to this many cells, so a size of 0 counts as 1 and 12 counts as
// 8. The lower bound also keeps the divisions by icon size away from zero.
constexpr std::int32_t ifaceitemslot_MaxCells = 8;
constexpr std::int32_t ifaceitemslot_HighlightMax = 48;
constexpr std::int32_t ifaceitemslot_HighlightSheet = 256;
constexpr std::uint32_t ifaceitemslot_ScaledFlags = 0x42;
constexpr std::uint32_t ifaceitemslot_AdditiveFlags = 0x20062;
constexpr std::uint32_t ifaceitemslot_StretchFlag = 0x20000;
constexpr std::uint32_t ifaceitemslot_HighlightFlags = 2;
constexpr std::uint32_t ifaceitemslot_UseEntry = 1;  // context entry 0
const float ifaceitemslot_White[4] = {255.0f, 255.0f, 255.0f, 255.0f};
// Item kinds (Items "Type") whose slot in the inventory offers "use".
constexpr std::int32_t ifaceitemslot_UsableKinds[] = {4, 5, 9, 18, 19, 20, 21, 22, 28};

// One animation state per item type, for the whole run; looked up once per draw.
struct ifaceitemslot_Phase {
    // Position in the animation counted in frames, fraction included; it stays at or above 0 and
    // below the row's frame count.
    float phase = 0.0f;
    // The time passed in at the last lookup of this type, from which the next elapsed time is
    // taken.
    float lastTime = 0.0f;
};
// Keyed by the definition's EntryId. Nothing here erases entries, and a reference to one stays
// valid when later insertions rehash the map.
std::unordered_map<std::int32_t, ifaceitemslot_Phase>& ifaceitemslot_Phases() {
    static std::unordered_map<std::int32_t, ifaceitemslot_Phase> phases;
    return phases;
}

// Copies bytes instead of casting the pointer, so the offset need not be aligned for T. The caller
// must make sure that at plus the size of T stays inside the block.
template <class T>
void ifaceitemslot_Put(std::uint8_t* block, std::size_t at, T value) {
    std::memcpy(block + at, &value, sizeof value);
}

TEXTURERSCMGR* ifaceitemslot_Textures(HOSTCONTEXT* context) { return context ? context->textureManager : nullptr; }

// Type 0 means no item and is never looked up.
const Def::Item* ifaceitemslot_Definition(std::uint16_t type) { return type ? FindItemDef(type) : nullptr; }

// The font the HUD's slots write with: the root's "IFACE", else the toolkit's current one.
IFACEFont* ifaceitemslot_Font() {
    // The result is a borrowed raw pointer and may be null, so callers test it before asking for
    // the glyphs.
    if (const std::shared_ptr<IFACEFont>& font = GetHudFont(HudFont::Iface)) return font.get();
    return GetIFACEDefaultFont().get();
}

// A move record's fields must fit their bytes; a slot of a wider container or position
// is never sent.
bool ifaceitemslot_Fits(std::int32_t container, std::int32_t position) {
    return container >= 0 && container <= 0xFF && position >= 0 && position <= 0xFFFF;
}

void ifaceitemslot_Text(FONTBITMAP* glyphs, const char* text, std::int32_t x, std::int32_t y, const float* colour) {
    glyphs->DrawText(text, static_cast<float>(x), static_cast<float>(y), 1.0f, colour);
}

}  // namespace

std::int32_t ItemIconCellsX(const Def::Item& definition) {
    return std::clamp(definition.BitmapSizeX, 1, ifaceitemslot_MaxCells);
}
std::int32_t ItemIconCellsY(const Def::Item& definition) {
    return std::clamp(definition.BitmapSizeY, 1, ifaceitemslot_MaxCells);
}

// ---- overlay frames

ITEMOVERLAYFRAME* GetItemOverlayFrame(ITEMOVERLAYFRAME* record, HOSTCONTEXT* context, const Def::Item* definition,
                                      float time, std::int32_t cellSize) {
    if (!record) return record;
    *record = ITEMOVERLAYFRAME{};
    // The context is kept in the record so that the release goes through the same context's
    // texture manager.
    record->context = context;
    if (!definition || !Def::HasDatabase()) return record;
    const Def::ItemOverlay* row = Def::GetItemOverlays().Find(definition->EntryId);
    if (!row) return record;
    TEXTURERSCMGR* textures = ifaceitemslot_Textures(context);
    // The range test comes before the narrowing to WORD, which would turn 65536 into 0 and fetch a
    // different bitmap. The reference taken here is handed back by ReleaseItemOverlay.
    if (textures && row->BitmapId >= 0 && row->BitmapId <= 0xFFFF) {
        const auto id = static_cast<WORD>(row->BitmapId);
        record->bitmap = static_cast<kvBitmap*>(textures->GetRef(id, IFACEITEMSLOT::IconGroup));
        // An id the index lacks is served, and counted, as id 0 of the group.
        if (record->bitmap) record->textureId = textures->HasEntry(id, IFACEITEMSLOT::IconGroup) ? id : 0;
    }
    record->flags = static_cast<std::int32_t>(row->BlendMode) != 0 ? ifaceitemslot_AdditiveFlags : IFACE_DrawFlags;

    // Slots showing the same type share this state. The first one drawn with a new time advances
    // it; others drawn with that same time get an elapsed time of 0 and so show the same frame.
    // The entry is made and its time stored even when the row turns out not to animate.
    ifaceitemslot_Phase& state = ifaceitemslot_Phases()[definition->EntryId];
    const float dt = time - state.lastTime;
    state.lastTime = time;
    if (row->Frames <= 0 || row->Fps <= 0) return record;
    const std::int32_t w = ItemIconCellsX(*definition), h = ItemIconCellsY(*definition);
    const std::int32_t cell = std::max(cellSize, 1);
    // A sheet narrower than one frame has no frame to show.
    const std::int32_t framesPerRow = row->Size / (cell * w);
    // With a sheet size of 256, cells of 32 and an item two cells wide, a row holds 256 / 64 = 4
    // frames.
    if (framesPerRow <= 0) return record;
    // A clock that went back counts as no time passed.
    const float step = std::clamp(dt, 0.0f, 1.0f);
    // At most one second is counted, so a long pause cannot skip far ahead. The remainder wraps
    // the animation: phase 7.5 of 8 frames, at 10 frames per second after 0.1 seconds, gives 8.5
    // and so 0.5.
    float phase = std::fmod(step * static_cast<float>(row->Fps) + state.phase, static_cast<float>(row->Frames));
    // Written as a negated test so that it also catches a NaN, which would otherwise stay in the
    // stored phase and reach the integer cast below.
    if (!(phase >= 0.0f)) phase = 0.0f;
    state.phase = phase;
    const auto frame = static_cast<std::int32_t>(phase);
    // Frames run left to right, then down. With 4 per row, frame 5 is column 1, row 1; for an item
    // of 2 by 1 cells of 32 pixels its source is 64, 32 to 128, 64.
    record->column = frame % framesPerRow;
    record->row = frame / framesPerRow;
    record->source = RECT{record->column * w * cell, record->row * h * cell, (record->column * w + w) * cell,
                          (record->row * h + h) * cell};
    return record;
}

void ReleaseItemOverlay(ITEMOVERLAYFRAME* record) {
    if (!record) return;
    if (record->bitmap && record->textureId >= 0) {
        if (TEXTURERSCMGR* textures = ifaceitemslot_Textures(record->context))
            textures->ReleaseRef(static_cast<WORD>(record->textureId), IFACEITEMSLOT::IconGroup);
    }
    // The wipe below drops the pointer to the released bitmap but would lose the context too, so
    // that is saved first and put back.
    HOSTCONTEXT* context = record->context;
    *record = ITEMOVERLAYFRAME{};
    record->context = context;
}

std::size_t ItemOverlayPhaseCount() { return ifaceitemslot_Phases().size(); }

// ---- the slot

IFACEITEMSLOT::IFACEITEMSLOT(IFACEOBJECT* parent, const RECT* rect, std::int32_t slotContainer,
                             std::int32_t slotPosition, IFACEMOUSENOTIFIER* mouseNotifier, kvBitmap* highlightImage,
                             const RECT* highlightRect)
    : IFACECONTROL(parent, rect), container(slotContainer), position(slotPosition), notifier(mouseNotifier) {
    // The starting menu bits; GetContextMask adds the "use" bit to a copy and leaves this value
    // alone.
    contextMask = 2;
    if (highlightRect) {
        highlightSource = *highlightRect;
    } else {
        // Without a given rectangle the highlight comes from the lower left corner of its sheet,
        // no larger than the slot or 48 pixels. A slot of 40 by 60 gives 0, 208 to 40, 256.
        const std::int32_t w = std::min(width, ifaceitemslot_HighlightMax);
        const std::int32_t h = std::min(height, ifaceitemslot_HighlightMax);
        highlightSource = RECT{0, ifaceitemslot_HighlightSheet - h, w, ifaceitemslot_HighlightSheet};
    }
    // An image passed in is not counted by this slot, so highlightCounted and highlightTextures
    // are set only for one fetched from the manager.
    if (highlightImage) {
        highlightBitmap = highlightImage;
    } else if (TEXTURERSCMGR* textures = ifaceitemslot_Textures(GetIFACEContext())) {
        highlightBitmap = static_cast<kvBitmap*>(textures->GetRef(HighlightTexture, HighlightGroup));
        if (highlightBitmap) {
            // An id the index lacks is served, and counted, as id 0 of the group.
            highlightCounted = textures->HasEntry(HighlightTexture, HighlightGroup) ? HighlightTexture : 0;
            // The destructor must give the reference back to the manager that counted it, even if
            // the current context has changed by then.
            highlightTextures = textures;
        }
    }
}

IFACEITEMSLOT::~IFACEITEMSLOT() {
    if (highlightCounted >= 0 && highlightTextures)
        highlightTextures->ReleaseRef(static_cast<WORD>(highlightCounted), HighlightGroup);
}

// Turns the context's time into whole milliseconds, so 12.5 becomes 12500. A missing context or a
// NaN gives 0, and the clamp keeps the cast defined, because converting a double outside the
// integer's range is undefined behaviour.
std::int32_t IFACEITEMSLOT::NowMs() {
    HOSTCONTEXT* context = GetIFACEContext();
    if (!context) return 0;
    const double ms = static_cast<double>(context->time) * 1000.0;
    if (!(ms == ms)) return 0;
    return static_cast<std::int32_t>(std::clamp(ms, -2147483647.0, 2147483647.0));
}

// A missing controller gives the same false as a controller that refuses, so without one
// IconColour treats items as not usable.
bool IFACEITEMSLOT::SendToController(std::uint32_t id, std::int32_t size, void* data) {
    CTRLACTOR* controller = GetIFACEController();
    return controller && controller->Receive(id, size, data);
}

std::uint16_t IFACEITEMSLOT::SetItem(CS_ITEMDATA* newItem, BYTE newLocked, BYTE newShowLoad) {
    active = 1;
    // Must run before previousItem is overwritten. Putting back the item shown just before does
    // not restart the change time: after A then B, setting A again leaves it alone, while a third
    // item C stamps it.
    if (newItem != item && newItem != previousItem) changeTime = NowMs();
    if (item) previousItem = item;
    item = newItem;
    type = newItem ? newItem->GetType() : 0;
    locked = newLocked;
    showLoad = newShowLoad;
    return type;
}

// Leaves the slot inactive but possibly with a type, so it can show an item kind with no record
// behind it. Draw goes by the type, while the load text, the summary and dragging need a real
// item.
void IFACEITEMSLOT::ClearItem(std::uint16_t newType) {
    active = 0;
    if (item) previousItem = item;
    item = nullptr;
    type = newType;
}

// On an empty slot this forgets the last item, so setting that same item again counts as a change
// and stamps a new time.
void IFACEITEMSLOT::ResetItem() {
    if (item)
        changeTime = 0;
    else
        previousItem = nullptr;
}

// While show is nonzero, DrawLoad prints these two numbers instead of the item's load.
void IFACEITEMSLOT::SetValues(BYTE show, float first, float second) {
    showValues = show;
    value1 = first;
    value2 = second;
}

// ---- drawing

void IFACEITEMSLOT::IconColour(float colour[4]) {
    const IFACECOLORSET* colors = GetIFACEColorSet();
    std::memcpy(colour, colors ? static_cast<const float*>(colors->Item) : ifaceitemslot_White, 4 * sizeof(float));
    // The question is a 16-byte block with a 16-bit code at offset 0 and its argument at offset 8:
    // the item pointer for an active slot, otherwise the bare type. Zero filling gives the unused
    // bytes a fixed value.
    std::uint8_t ask[16] = {};
    if (active) {
        ifaceitemslot_Put<std::uint16_t>(ask, 0, SubCanUseItem);
        ifaceitemslot_Put<CS_ITEMDATA*>(ask, 8, item);
    } else {
        ifaceitemslot_Put<std::uint16_t>(ask, 0, SubCanUseType);
        ifaceitemslot_Put<std::uint16_t>(ask, 8, type);
    }
    const bool usable = SendToController(MsgCharSystem, sizeof ask, ask);
    // The cases are in order of precedence: an item that cannot be used keeps its warning colour
    // even while it is dragged, and the item's own name colour is asked for only when neither case
    // applies.
    if (!usable) {
        if (colors) std::memcpy(colour, static_cast<const float*>(colors->ItemNotUsable), 4 * sizeof(float));
    } else if (dragging) {
        if (colors) std::memcpy(colour, static_cast<const float*>(colors->ItemDisabled), 4 * sizeof(float));
    } else {
        ITEMQUERY_COLOR query{};
        query.type = type;
        query.item = GetItem();
        query.red = query.green = query.blue = 255.0f;
        // Only red, green and blue are taken, so the alpha of the palette's item colour stays. If
        // the query is not answered, the whole palette colour stays.
        if (GetItemProperty(GetIFACEContext(), ITEMPROPERTY_NAMECOLOR, sizeof query, &query)) {
            colour[0] = query.red;
            colour[1] = query.green;
            colour[2] = query.blue;
        }
    }
    // Applied last, so a locked item is dimmed whichever colour was chosen above.
    if (locked) colour[3] *= LockedAlpha;
}

// Returns true when there is simply nothing to draw, such as an unknown type or a missing sheet;
// false comes only from a bitmap draw that failed.
bool IFACEITEMSLOT::DrawIcon(std::int32_t x, std::int32_t y, float time, const float colour[4]) {
    const Def::Item* definition = ifaceitemslot_Definition(type);
    HOSTCONTEXT* context = GetIFACEContext();
    TEXTURERSCMGR* textures = ifaceitemslot_Textures(context);
    if (!definition || !textures || definition->BitmapId < 0 || definition->BitmapId > 0xFFFF ||
        definition->BitmapSubId < 0)
        return true;
    const auto sheetId = static_cast<WORD>(definition->BitmapId);
    // A sheet the index does not name shows no icon (and is not asked for every frame).
    if (!textures->HasEntry(sheetId, IconGroup)) return true;
    auto* sheet = static_cast<kvBitmap*>(textures->Peek(sheetId, IconGroup));
    if (!sheet) return true;
    const std::int32_t w = ItemIconCellsX(*definition), h = ItemIconCellsY(*definition);
    const std::int32_t index = definition->BitmapSubId;
    // The sub id counts cells from 0, left to right and then down, so an index equal to
    // SheetColumns is the first cell of the second row. It names the icon's top left cell, from
    // which a larger icon extends right and down.
    const RECT source{(index % SheetColumns) * CellSize, (index / SheetColumns) * CellSize,
                      (index % SheetColumns) * CellSize + w * CellSize, (index / SheetColumns) * CellSize + h * CellSize};
    // An icon outside its sheet is none.
    if (source.right > sheet->Info.Width || source.bottom > sheet->Info.Height) return true;

    // This may hold a texture reference from here on, so every path must reach the release at the
    // end; do not add a return in between.
    ITEMOVERLAYFRAME overlay;
    GetItemOverlayFrame(&overlay, context, definition, time, CellSize);
    GFXUTIL gfx(context ? context->engineManager : nullptr);
    const std::int32_t iconW = w * CellSize, iconH = h * CellSize;
    bool drawn = true;
    if (width >= iconW && height >= iconH) {
        const std::int32_t left = x + (width - iconW) / 2, top = y + (height - iconH) / 2;
        drawn = gfx.DrawBitmapPart(sheet, &source, left, top, 1.0f, colour, IFACE_DrawFlags);
        if (drawn && overlay.HasFrame())
            drawn = gfx.DrawBitmapPart(overlay.bitmap, &overlay.source, left, top, 1.0f, colour, overlay.flags);
    } else {
        // The smaller ratio is used for both directions, which keeps the icon's proportions. A 96
        // by 48 icon in a 48 by 48 slot gets scale 0.5, is drawn 48 by 24 and sits 12 pixels down.
        const float scale = std::min(static_cast<float>(width) / static_cast<float>(iconW),
                                     static_cast<float>(height) / static_cast<float>(iconH));
        const auto drawW = static_cast<std::int32_t>(static_cast<float>(iconW) * scale);
        const auto drawH = static_cast<std::int32_t>(static_cast<float>(iconH) * scale);
        const std::int32_t left = x + (width - drawW) / 2, top = y + (height - drawH) / 2;
        const RECT dest{left, top, left + drawW, top + drawH};
        drawn = gfx.DrawBitmapRect(sheet, &source, &dest, 1.0f, colour, ifaceitemslot_ScaledFlags);
        // The overlay uses the icon's own target rectangle so the two stay aligned. The stretch
        // bit is taken out of its flags here, which turns 0x20062 into 0x62.
        if (drawn && overlay.HasFrame())
            drawn = gfx.DrawBitmapRect(overlay.bitmap, &overlay.source, &dest, 1.0f, colour,
                                       overlay.flags & ~ifaceitemslot_StretchFlag);
    }
    ReleaseItemOverlay(&overlay);
    return drawn;
}

void IFACEITEMSLOT::DrawLoad(std::int32_t x, std::int32_t y) {
    const IFACECOLORSET* colors = GetIFACEColorSet();
    IFACEFont* font = ifaceitemslot_Font();
    FONTBITMAP* glyphs = font ? font->GetBitmap() : nullptr;
    if (!glyphs) return;
    const float* text = colors ? static_cast<const float*>(colors->DefaultText) : ifaceitemslot_White;
    char line[32];
    // The two values replace the load entirely and need no item, only a nonzero type, since Draw
    // calls this for nothing else. Subtracting the text width aligns each with the slot's right
    // edge.
    if (showValues) {
        glyphs->Begin(IFACE_DrawFlags, nullptr);
        std::snprintf(line, sizeof line, "%.2f", static_cast<double>(value1));
        ifaceitemslot_Text(glyphs, line, x + width - glyphs->GetTextWidth(line, 1.0f), y + 2, text);
        std::snprintf(line, sizeof line, "%.2f", static_cast<double>(value2));
        ifaceitemslot_Text(glyphs, line, x + width - glyphs->GetTextWidth(line, 1.0f), y + 12, text);
        glyphs->End();
        return;
    }
    if (!active || !showLoad || !item) return;
    const std::uint8_t load = item->GetLoad();
    if (load == 0) return;
    std::snprintf(line, sizeof line, "%d", load);
    const float* shadow = colors ? static_cast<const float*>(colors->Black) : nullptr;
    const float black[4] = {0.0f, 0.0f, 0.0f, 255.0f};
    glyphs->Begin(IFACE_DrawFlags, nullptr);
    // The dark copy goes first, one pixel right and down, so that the coloured text lands on top
    // of it.
    ifaceitemslot_Text(glyphs, line, x + 1, y - 1, shadow ? shadow : black);
    ifaceitemslot_Text(glyphs, line, x, y - 2, text);
    glyphs->End();
}

void IFACEITEMSLOT::DrawHighlight(std::int32_t x, std::int32_t y) {
    if (!highlightBitmap) return;
    const IFACECOLORSET* colors = GetIFACEColorSet();
    float colour[4] = {255.0f, 255.0f, 255.0f, HighlightAlpha};
    if (colors) {
        // The tint tells an empty target from an occupied one. Only its red, green and blue are
        // used, so the highlight keeps its fixed alpha.
        const IFACECOLOR& tint = IsEmpty() ? colors->CharSysBonus : colors->CharSysCritical;
        colour[0] = tint.R();
        colour[1] = tint.G();
        colour[2] = tint.B();
    }
    HOSTCONTEXT* context = GetIFACEContext();
    GFXUTIL gfx(context ? context->engineManager : nullptr);
    const RECT dest{x, y, x + width, y + height};
    gfx.DrawBitmapRect(highlightBitmap, &highlightSource, &dest, 1.0f, colour, ifaceitemslot_HighlightFlags);
}

bool IFACEITEMSLOT::Draw(float time) {
    if (!visible) return true;
    std::int32_t x = 0, y = 0;
    AddScreenOffset(&x, &y);
    bool drawn = true;
    // The number and the highlight are still drawn when the icon fails; the failure is only passed
    // on in the return value. The highlight comes last so that it lies over the icon.
    if (type != 0) {
        float colour[4];
        IconColour(colour);
        drawn = DrawIcon(x, y, time, colour);
        DrawLoad(x, y);
    }
    if (highlight) DrawHighlight(x, y);
    return drawn;
}

void IFACEITEMSLOT::DrawItemSummary(std::int32_t x, std::int32_t y) {
    if (!active || !item) return;
    const Def::Item* definition = ifaceitemslot_Definition(type);
    if (!definition) return;
    IFACEFont* font = ifaceitemslot_Font();
    FONTBITMAP* glyphs = font ? font->GetBitmap() : nullptr;
    if (!glyphs) return;
    HOSTCONTEXT* context = GetIFACEContext();
    const IFACECOLORSET* colors = GetIFACEColorSet();
    const float* colour = colors ? static_cast<const float*>(colors->DefaultText) : ifaceitemslot_White;
    // Gives null when the query is not answered; the callers then print an empty string in its
    // place.
    auto text = [&](std::int32_t code, std::uint8_t value) -> const char* {
        ITEMQUERY_TEXT query{};
        query.value = value;
        if (!GetItemProperty(context, code, sizeof query, &query)) return nullptr;
        return query.result;
    };
    glyphs->Begin(IFACE_DrawFlags, nullptr);
    std::string name = definition->Name.empty() ? std::string("UNKNOWN") : definition->Name;
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // plain char can hold for non-ASCII letters.
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ifaceitemslot_Text(glyphs, name.c_str(), x, y, colour);

    char line[256];
    const char* loadLabel = text(ITEMPROPERTY_LOADLABEL, 0);
    std::snprintf(line, sizeof line, "%s: %d", loadLabel ? loadLabel : "", item->GetLoad());
    ifaceitemslot_Text(glyphs, line, x, y + 12, colour);

    ITEMQUERY_WEIGHT weight{};
    weight.item = item;
    GetItemProperty(context, ITEMPROPERTY_WEIGHT, sizeof weight, &weight);
    std::snprintf(line, sizeof line, "Weight: %.1f", static_cast<double>(weight.result));
    ifaceitemslot_Text(glyphs, line, x, y + 24, colour);

    if (const std::uint8_t mods = item->GetModBits()) {
        std::string list = "MODS: ";
        bool first = true;
        // Each set bit is one mod, and its number selects the text. A mask of 0x05 lists the texts
        // for bits 0 and 2, separated by a comma.
        for (std::uint8_t bit = 0; bit < 8; ++bit) {
            if (!(mods & (1u << bit))) continue;
            const char* modName = text(ITEMPROPERTY_TEXT1050, bit);
            if (!first) list += ", ";
            list += modName ? modName : "";
            first = false;
        }
        ifaceitemslot_Text(glyphs, list.c_str(), x + 120, y, colour);
    }
    const std::int32_t conditions = item->GetConditionCount();
    for (std::int32_t i = 0; i < conditions; ++i) {
        const char* conditionName = text(ITEMPROPERTY_TEXT1000, static_cast<std::uint8_t>(i));
        std::snprintf(line, sizeof line, "%s: %d", conditionName ? conditionName : "", item->GetCondition(i));
        // Conditions fill columns of two, 80 pixels apart, starting below the mods line. Index 3
        // lands at x + 200, y + 24.
        ifaceitemslot_Text(glyphs, line, x + 120 + (i / 2) * 80, (i % 2 == 0) ? y + 12 : y + 24, colour);
    }
    glyphs->End();
}

// ---- mouse and drag

bool IFACEITEMSLOT::Update(float) {
    // The highlight lasts only until the next update, so OnHover has to set it again after each
    // one and before Draw for it to remain visible.
    highlight = 0;
    return true;
}

bool IFACEITEMSLOT::OnHover(std::int32_t, std::int32_t, BYTE leftDown) {
    if (notifier) notifier->OnSlotHover(this, leftDown);
    BASEIFACE* root = GetBASEIFACE();
    // The notifier hears of every hover, but the slot lights up only when the left button is down
    // and the root reports a drag in progress.
    if (leftDown && root && root->GetDragSource() != 0) highlight = 1;
    return true;
}

bool IFACEITEMSLOT::OnDragMove(std::int32_t x, std::int32_t y) {
    if (notifier) notifier->OnSlotDragMove(this, x, y);
    return true;
}

bool IFACEITEMSLOT::OnClick(std::int32_t x, std::int32_t y) {
    if (notifier) notifier->OnSlotClick(this, x, y);
    return true;
}

bool IFACEITEMSLOT::OnDoubleClick(std::int32_t x, std::int32_t y) {
    if (notifier) notifier->OnSlotDoubleClick(this, x, y);
    if (listener) listener->OnButtonDoubleClick(this);
    // Unlike the single click, this reports false even after both the notifier and the listener
    // have been told.
    return false;
}

bool IFACEITEMSLOT::BeginDrag(std::int32_t, std::int32_t, HUDDRAGDATA* drag) {
    // An inactive, empty or locked slot cannot start a drag, and the drag record is left untouched
    // then.
    if (!active || !item || locked || !drag) return false;
    drag->itemType = item->GetType();
    drag->amount = 1;
    drag->maxAmount = 1;
    // Makes IconColour use the disabled colour for a usable item until Drop clears the flag.
    dragging = 1;
    return true;
}

bool IFACEITEMSLOT::Drop(std::int32_t x, std::int32_t y, HUDDRAGDATA* drag) {
    // Cleared before any of the early returns, so a refused or pointless drop also ends the
    // dragged look.
    dragging = 0;
    if (!drag) return false;
    // Dropping a slot on itself moves nothing and keeps its contents.
    if (drag->sourceObject == drag->targetObject) return false;
    if (drag->sourceObject == this) {
        if (!ifaceitemslot_Fits(container, position)) {
            LogMessage("@WIFACEITEMSLOT: move from container %d position %d refused", container, position);
            return true;
        }
        // The target branch sends these source fields on, so for a move between two slots the
        // source's Drop has to run before the target's.
        drag->move.sourceContainer = static_cast<std::uint8_t>(container);
        drag->move.sourcePosition = static_cast<std::uint16_t>(position);
        // With neither a window nor an object under the drop, no target will send the move, so the
        // source sends it itself, to DropContainer. The amount is capped at 65535 to fit its 16
        // bits.
        if (!drag->targetWindow && !drag->targetObject) {
            drag->move.amount = static_cast<std::uint16_t>(std::min<std::uint32_t>(drag->amount, 0xFFFF));
            drag->move.targetContainer = DropContainer;
            drag->move.targetPosition = 0;
            // The controller receives a writable pointer, so it gets a copy and cannot change the
            // drag record.
            HUDMOVEREQUEST request = drag->move;
            SendToController(MsgMoveItem, sizeof request, &request);
        }
        // The source empties itself at once, whatever the controller answered; the slot shows an
        // item again only when SetItem or ClearItem loads one.
        if (item && previousItem) changeTime = NowMs();
        active = 1;
        item = nullptr;
        type = 0;
        locked = 0;
        showLoad = 1;
        previousItem = nullptr;
    } else if (drag->targetObject == this) {
        if (!ifaceitemslot_Fits(container, position)) {
            LogMessage("@WIFACEITEMSLOT: move to container %d position %d refused", container, position);
            return true;
        }
        // Any amount other than one is passed to the parent with this container and position 0,
        // rather than aimed at this particular slot.
        if (drag->amount != 1) {
            drag->move.targetContainer = static_cast<std::uint8_t>(container);
            drag->move.targetPosition = 0;
            if (parent) parent->Drop(x, y, drag);
        } else if (item) {
            // Layout of the 12 bytes: code at 0, source container at 2, source position at 4,
            // target container at 6, target position at 8. The remaining bytes stay zero.
            std::uint8_t block[12] = {};
            ifaceitemslot_Put<std::uint16_t>(block, 0, SubDropOnItem);
            block[2] = drag->move.sourceContainer;
            ifaceitemslot_Put<std::uint16_t>(block, 4, drag->move.sourcePosition);
            block[6] = static_cast<std::uint8_t>(container);
            ifaceitemslot_Put<std::uint16_t>(block, 8, static_cast<std::uint16_t>(position));
            SendToController(MsgCharSystem, sizeof block, block);
        } else {
            // Forgetting the last item lets SetItem stamp a new change time even if the arriving
            // item is the one that was here before.
            previousItem = nullptr;
            drag->move.targetContainer = static_cast<std::uint8_t>(container);
            drag->move.targetPosition = static_cast<std::uint16_t>(position);
            drag->move.amount = 1;
            HUDMOVEREQUEST request = drag->move;
            SendToController(MsgMoveItem, sizeof request, &request);
        }
    }
    return true;
}

std::uint32_t IFACEITEMSLOT::GetContextMask(std::int32_t, std::int32_t) {
    if (type == 0) return 0;
    // Works on a copy, so the "use" bit never sticks. With the starting mask 2, an inventory item
    // of kind 4 gives 3 and one of kind 6 gives 2.
    std::uint32_t mask = contextMask;
    if (container == InventoryContainer) {
        if (const Def::Item* definition = ifaceitemslot_Definition(type)) {
            const auto kind = static_cast<std::int32_t>(definition->Type);
            if (std::find(std::begin(ifaceitemslot_UsableKinds), std::end(ifaceitemslot_UsableKinds), kind) !=
                std::end(ifaceitemslot_UsableKinds))
                mask |= ifaceitemslot_UseEntry;
        }
    }
    return mask;
}

bool IFACEITEMSLOT::OnContextCommand(std::int32_t, std::int32_t, std::uint32_t entry) {
    // The entry arrives as its mask bit, not as an index, so it compares directly with the bit set
    // in GetContextMask.
    if (entry == ifaceitemslot_UseEntry) {
        std::uint8_t block[8] = {};
        ifaceitemslot_Put<std::int32_t>(block, 0, RequestUseGearItem);
        // The request names the item by its slot position alone; the container is not sent, which
        // fits because the "use" entry is offered only in the inventory container.
        ifaceitemslot_Put<std::int32_t>(block, 4, position);
        SendToController(MsgRequest, sizeof block, block);
    }
    if (notifier) notifier->OnSlotContextCommand(this, entry);
    return true;
}

bool IFACEITEMSLOT::GetTooltip(std::int32_t, std::int32_t, std::int32_t size, char* buffer) {
    if (type == 0 || !buffer || size <= 0) return false;
    ITEMQUERY_NAME query{};
    query.type = type;
    query.item = GetItem();
    // The query's size field has 16 bits, so a larger buffer is reported as 65535 instead of
    // wrapping to a small number.
    query.size = static_cast<std::uint16_t>(std::min(size, 0xFFFF));
    query.buffer = buffer;
    const bool answered = GetItemProperty(GetIFACEContext(), ITEMPROPERTY_NAME, sizeof query, &query);
    if (QueryPlayer() != 0) {
        // The name is copied out first because snprintf may not read from the buffer it writes to.
        // The bounded length keeps the read inside the buffer if no terminator is found.
        const std::string name(buffer, strnlen(buffer, static_cast<std::size_t>(size)));
        std::snprintf(buffer, static_cast<std::size_t>(size), "%s - ITEM ID: %d", name.c_str(), type);
    }
    return answered;
}
