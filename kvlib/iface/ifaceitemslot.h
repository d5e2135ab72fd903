// One item of the player's character at one position of one container: its icon from the
// installed icon sheet (scaled into the cell when it does not fit), its animated overlay,
// its load number and a tint that says whether the player can use it. A drag source and
// a drop target for moving items (controller message 134), it reports its mouse events to
// a mouse notifier. Beside it the overlay frame of an animated item, shared by everything
// that draws item icons.
#pragma once

#include <cstddef>
#include <cstdint>

#include "iface/ifacecontrol.h"

class CS_ITEMDATA;
class TEXTURERSCMGR;
struct HOSTCONTEXT;
struct kvBitmap;

namespace Def {
struct Item;
}

// The frame of an item's overlay to draw now. bitmap holds one reference of the texture
// manager (textureId, group 5) until ReleaseItemOverlay; an empty source rectangle draws
// nothing.
struct ITEMOVERLAYFRAME {
    kvBitmap* bitmap = nullptr;
    std::int32_t textureId = -1;  // the id the reference is counted under
    RECT source{};
    std::int32_t column = 0, row = 0;
    std::uint32_t flags = IFACE_DrawFlags;
    HOSTCONTEXT* context = nullptr;

    bool HasFrame() const { return bitmap && source.right > source.left && source.bottom > source.top; }
};

// Fills the record for the definition's overlay at time (seconds of the HUD clock); cell
// size is the pixel size of one icon cell. Each item type keeps its animation phase for
// the whole run; a phase advances by at most one second's frames per call. A record
// without an overlay row keeps no bitmap.
ITEMOVERLAYFRAME* GetItemOverlayFrame(ITEMOVERLAYFRAME* record, HOSTCONTEXT* context, const Def::Item* definition,
                                      float time, std::int32_t cellSize);
// Gives the overlay's texture reference back; the record is left empty.
void ReleaseItemOverlay(ITEMOVERLAYFRAME* record);
// The number of item types with an animation phase (they are never removed).
std::size_t ItemOverlayPhaseCount();

// An item definition's icon size in cells, each held to 1..8.
std::int32_t ItemIconCellsX(const Def::Item& definition);
std::int32_t ItemIconCellsY(const Def::Item& definition);

class IFACEITEMSLOT : public IFACECONTROL {
public:
    static constexpr std::int32_t CellSize = 32;
    static constexpr std::int32_t SheetColumns = 8;
    static constexpr std::uint16_t IconGroup = 5;
    static constexpr std::uint16_t HighlightTexture = 661;
    static constexpr std::uint16_t HighlightGroup = 3;
    static constexpr float LockedAlpha = 0.375f;
    static constexpr float HighlightAlpha = 64.0f;
    // What the slot asks and tells the controller.
    static constexpr std::uint32_t MsgCharSystem = 108;
    static constexpr std::uint32_t MsgMoveItem = 134;
    static constexpr std::uint32_t MsgRequest = 203;
    static constexpr std::uint16_t SubCanUseItem = 108;
    static constexpr std::uint16_t SubCanUseType = 162;
    static constexpr std::uint16_t SubDropOnItem = 121;
    static constexpr std::int32_t RequestUseGearItem = 6;
    static constexpr std::uint8_t DropContainer = 1;  // where a drop outside every window goes
    static constexpr std::int32_t InventoryContainer = 3;

    // highlight: a bitmap of the caller's (null: the slot takes texture 661 of group 3 and
    // gives it back when it goes); highlightSource null: the bottom-left corner of the
    // bitmap, at most 48 x 48 and no larger than the slot.
    IFACEITEMSLOT(IFACEOBJECT* parent, const RECT* rect, std::int32_t container, std::int32_t position,
                  IFACEMOUSENOTIFIER* notifier, kvBitmap* highlight, const RECT* highlightSource);
    ~IFACEITEMSLOT() override;

    bool Update(float dt) override;  // clears the highlight
    bool Draw(float time) override;
    bool OnHover(std::int32_t x, std::int32_t y, BYTE leftDown) override;
    bool OnDragMove(std::int32_t x, std::int32_t y) override;
    bool OnClick(std::int32_t x, std::int32_t y) override;
    bool OnDoubleClick(std::int32_t x, std::int32_t y) override;  // false: a click follows
    bool BeginDrag(std::int32_t x, std::int32_t y, HUDDRAGDATA* drag) override;
    bool Drop(std::int32_t x, std::int32_t y, HUDDRAGDATA* drag) override;
    std::uint32_t GetContextMask(std::int32_t x, std::int32_t y) override;
    bool OnContextCommand(std::int32_t x, std::int32_t y, std::uint32_t entry) override;
    bool GetTooltip(std::int32_t x, std::int32_t y, std::int32_t size, char* buffer) override;
    // Name, load, weight, mods and conditions of the item in text lines from (x, y).
    virtual void DrawItemSummary(std::int32_t x, std::int32_t y);

    // Shows the item (null: none); the item stays the caller's. Answers the type shown.
    std::uint16_t SetItem(CS_ITEMDATA* item, BYTE locked, BYTE showLoad);
    // No record any more; a type other than 0 keeps showing that type's icon.
    void ClearItem(std::uint16_t type);
    void ResetItem();
    // The item when the slot shows its record, else null.
    CS_ITEMDATA* GetItem() const { return active ? item : nullptr; }
    bool IsEmpty() const { return type == 0; }
    void SetListener(IFACEBUTTONLISTENER* newListener) { listener = newListener; }
    void SetStackFlag(BYTE flag) { stackFlag = flag; }
    // Two values with two decimals in place of the load number.
    void SetValues(BYTE show, float first, float second);

    BYTE IsActive() const { return active; }
    std::uint16_t GetType() const { return type; }
    BYTE IsLocked() const { return locked; }
    BYTE IsDragging() const { return dragging; }
    BYTE IsHighlighted() const { return highlight; }
    std::int32_t GetContainer() const { return container; }
    std::int32_t GetPosition() const { return position; }
    CS_ITEMDATA* GetPreviousItem() const { return previousItem; }
    std::int32_t GetChangeTime() const { return changeTime; }
    const RECT& GetHighlightSource() const { return highlightSource; }
    kvBitmap* GetHighlightBitmap() const { return highlightBitmap; }

protected:
    // The tint of the icon: usability, the item's own colour, the lock.
    void IconColour(float colour[4]);
    bool DrawIcon(std::int32_t x, std::int32_t y, float time, const float colour[4]);
    void DrawLoad(std::int32_t x, std::int32_t y);
    void DrawHighlight(std::int32_t x, std::int32_t y);
    bool SendToController(std::uint32_t id, std::int32_t size, void* data);
    static std::int32_t NowMs();

    BYTE active = 1;
    CS_ITEMDATA* item = nullptr;          // not owned
    CS_ITEMDATA* previousItem = nullptr;  // not owned
    std::uint16_t type = 0;
    BYTE locked = 0;
    BYTE dragging = 0;
    BYTE showLoad = 1;
    BYTE showValues = 0;
    float value1 = 0.0f, value2 = 0.0f;
    std::int32_t container;
    std::int32_t position;
    RECT highlightSource{};
    kvBitmap* highlightBitmap = nullptr;
    std::int32_t highlightCounted = -1;  // the id of group 3 the slot holds a reference of; -1: none
    TEXTURERSCMGR* highlightTextures = nullptr;  // the manager that reference is owed to
    BYTE highlight = 0;
    IFACEMOUSENOTIFIER* notifier;          // not owned
    IFACEBUTTONLISTENER* listener = nullptr;  // not owned
    std::int32_t changeTime = 0;
};
