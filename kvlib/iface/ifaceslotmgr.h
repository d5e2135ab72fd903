// A grid of item cells over one item container: items cover a rectangle of cells by
// their icon size, are read from the local player controller at every refresh and
// moved only by requests to it. The grid owns no items; its window owns the grid and
// hands it drags, drops and draws.
#pragma once

#include <cstdint>
#include <vector>

#include "iface/ifaceobject.h"

class CS_ITEMDATA;
class IFACEINFOTEXTWINDOW;
class IFACEITEMSLOT;
class IFACEMOUSENOTIFIER;
class TEXTURERSCMGR;
struct HUDDRAGDATA;
struct kvBitmap;

struct SLOTCELL {
    std::int32_t owner = -1;  // the cell where the covering item starts, -1 empty
    CS_ITEMDATA* item = nullptr;
    std::int32_t containerIndex = 0;
    std::int32_t ownerFlag = 0;
    std::uint8_t width = 0, height = 0;
    std::uint16_t load = 0;
    std::uint32_t placed = 0;
};

class IFACESLOTMGR : public IFACEOBJECT, public IFACESCROLLBARLISTENER {
public:
    static constexpr std::uint32_t MsgCharSystem = 108;
    static constexpr std::uint32_t MsgMoveItem = 134;
    static constexpr std::uint32_t MsgWorldCount = 174;
    static constexpr std::uint32_t MsgWorldItem = 175;
    static constexpr std::uint16_t SubPutOnItem = 121;
    static constexpr std::int32_t CellPixels = 36;

    IFACESLOTMGR(std::int32_t kind, std::int32_t columns, std::int32_t rows, std::int32_t growth,
                 std::int32_t slotCount, BYTE singleCell, std::int32_t cellWidth, std::int32_t cellHeight,
                 IFACEOBJECT* window, IFACEMOUSENOTIFIER* listener, IFACEINFOTEXTWINDOW* info);
    ~IFACESLOTMGR() override;

    using IFACEOBJECT::SetPosition;
    using IFACESCROLLBARLISTENER::SetPosition;

    static constexpr std::uint16_t HighlightTexture = 661;
    static constexpr std::uint16_t HighlightGroup = 3;

    bool Update(float dt) override;  // clears the highlight
    bool OnWheelUp(std::int32_t x, std::int32_t y) override;
    bool OnWheelDown(std::int32_t x, std::int32_t y) override;
    // Handed to the slot under the point.
    std::uint32_t GetContextMask(std::int32_t x, std::int32_t y) override;
    bool OnContextCommand(std::int32_t x, std::int32_t y, std::uint32_t entry) override;
    bool GetTooltip(std::int32_t x, std::int32_t y, std::int32_t size, char* buffer) override;

    bool CreateSlots(std::int32_t growth, std::int32_t slotCount, IFACEMOUSENOTIFIER* listener);
    bool Refresh();
    bool GetItemCount(std::int32_t* count);
    bool GetItemInfo(std::int32_t index, std::int32_t* column, std::int32_t* row, CS_ITEMDATA** item);
    IFACEITEMSLOT* GetSlotAt(std::int32_t x, std::int32_t y) const;
    std::int32_t IndexOfSlot(const IFACEITEMSLOT* slot) const;
    // For the owning window, with points relative to it as the HUD root hands them on:
    // the shown cell under the point by the last DrawGrid's layout (-1 outside the grid),
    // a drag of the item there, and a drop there.
    std::int32_t CellAt(std::int32_t x, std::int32_t y) const;
    bool BeginDragAt(std::int32_t x, std::int32_t y, HUDDRAGDATA* drag);
    bool DropAt(std::int32_t x, std::int32_t y, HUDDRAGDATA* drag);
    // The cell a slot shows (owner: the cell where its item starts); -1 for none.
    std::int32_t CellOfSlot(const IFACEITEMSLOT* slot, bool owner = true) const;
    // width = height = -1: the definition's size.
    bool FitsAt(std::int32_t cell, std::int32_t width, std::int32_t height, std::uint16_t type);
    std::int32_t FindFreePlace(std::int32_t width, std::int32_t height, const CS_ITEMDATA* item);
    std::int32_t FindDropPlace(std::int32_t width, std::int32_t height, std::uint16_t type);
    bool PlaceItem(std::int32_t* column, std::int32_t* row, std::int32_t containerIndex, CS_ITEMDATA* item);
    // By cell; the screen-point forms stay the object's.
    using IFACEOBJECT::BeginDrag;
    using IFACEOBJECT::Drop;
    bool BeginDrag(std::int32_t cell, HUDDRAGDATA* drag);
    bool Drop(std::int32_t cell, HUDDRAGDATA* drag);
    // Lays the visible cells' items into the slots from the screen origin (x, y) and
    // draws their icons cell by cell, numbers, short names, upgrade outlines and the
    // highlight. Null colours take the colour set's "Item" and "DefaultText"; null
    // offsets put the columns a cell width apart.
    virtual bool DrawGrid(float time, std::int32_t x, std::int32_t y, const float* itemColour,
                          const float* textColour, const std::int32_t* columnOffsets, BYTE noIcons);
    bool DrawGrid(float time, std::int32_t x, std::int32_t y, const std::int32_t* columnOffsets) {
        return DrawGrid(time, x, y, nullptr, nullptr, columnOffsets, 0);
    }
    // The slot's index, the slot count when it is not the grid's; with bit 1 of the flags
    // the slot's item goes to the information window.
    virtual std::int32_t SlotInfo(IFACEITEMSLOT* slot, std::uint32_t flags);
    // Marks where a dragged item would land until the next Update; width = height = -1
    // take the definition's size. Answers accepts, 0 without a definition.
    BYTE SetHighlight(std::int32_t cell, std::int32_t width, std::int32_t height, std::uint16_t type, BYTE accepts);
    std::int32_t GetHighlightCell() const { return highlightCell; }
    BYTE IsHighlightOn() const { return highlightOn; }
    std::int32_t GetFirstShown() const { return firstShown; }

    // The item size in cells, each at least 1; false without a definition.
    bool ItemSize(std::uint16_t type, std::int32_t* width, std::int32_t* height) const;

    std::int32_t GetKind() const { return kind; }
    std::int32_t GetContainerId() const { return containerId; }
    std::int32_t GetColumns() const { return columns; }
    std::int32_t GetCellCount() const { return static_cast<std::int32_t>(cells.size()); }
    std::int32_t GetUsedCells() const { return usedCells; }
    const std::vector<SLOTCELL>& GetCells() const { return cells; }
    const std::vector<IFACEITEMSLOT*>& GetSlots() const { return slots; }
    std::int32_t GetDraggedCell() const { return draggedCell; }

private:
    bool Ask(std::uint32_t id, std::int32_t size, void* data) const;
    bool Grow(std::int32_t count);
    bool Inside(std::int32_t cell, std::int32_t width, std::int32_t height) const;
    void MakeSlots(std::int32_t slotCount, IFACEMOUSENOTIFIER* listener);
    void DrawItemCell(std::int32_t cell, std::int32_t left, std::int32_t top, float time, const float* colour,
                      BYTE noIcons);
    void DrawItemMarks(std::int32_t ownerCell, std::int32_t left, std::int32_t top, std::int32_t visibleIndex,
                       const float* colour, const float* textColour);
    void ItemColour(const SLOTCELL& owner, const float* base, float colour[4]);
    void DrawHighlight(float time, std::int32_t x, std::int32_t y, const std::int32_t* columnOffsets);
    std::int32_t ColumnLeft(std::int32_t column, const std::int32_t* columnOffsets) const;
    std::int32_t RowTop(std::int32_t visibleRow) const;

    std::int32_t kind;
    IFACEINFOTEXTWINDOW* info;
    std::int32_t countRequest = -1, itemRequest = -1, positionRequest = -1;
    std::int32_t containerId = -1;
    std::int32_t columns, rows, growth;
    BYTE singleCell;
    std::int32_t cellWidth, cellHeight;
    std::int32_t usedCells = 0, previousUsedCells = 0;
    std::vector<SLOTCELL> cells;
    std::int32_t firstShown = 0;
    std::vector<IFACEITEMSLOT*> slots;
    IFACEOBJECT* window;
    kvBitmap* highlightBitmap = nullptr;
    TEXTURERSCMGR* highlightTextures = nullptr;  // the manager its reference is owed to
    BYTE highlightOn = 0;
    std::int32_t highlightCell = -1, highlightWidth = 0, highlightHeight = 0;
    std::int32_t draggedCell = -1;
    std::uint32_t frameTime = 0;
    BYTE relayout = 1;
    // The last DrawGrid's origin relative to the window and its column offsets.
    std::int32_t originX = 0, originY = 0;
    std::vector<std::int32_t> columnLefts;
};
