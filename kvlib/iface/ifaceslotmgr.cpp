/*
 * Shows a container's items as a grid in which one item can cover several cells. Refresh asks the
 * controller for the items and PlaceItem enters them in the cell array; DrawGrid then draws the
 * visible part and moves the slot objects over the items, so that mouse input finds them. The cell
 * array covers the whole scrolled content, while the slots cover just the visible window that
 * begins at firstShown. BeginDrag and Drop turn cells back into container indexes and send
 * requests, leaving the cells as they are until the next Refresh. CellAt depends on the origin and
 * column positions stored by the last DrawGrid.
 */
#include "iface/ifaceslotmgr.h"

#include <algorithm>
#include <array>
#include <utility>
#include <cmath>
#include <cstring>

#include "host/errorlog.h"
#include "host/hostcontext.h"
#include "definitions/definitions.h"
#include "definitions/texturerscmgr.h"
#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/gfxutil.h"
#include "iface/baseiface.h"
#include "iface/ifacecolorset.h"
#include "iface/ifacefontmanager.h"
#include "iface/huddragdata.h"
#include "iface/ifaceinfotextwindow.h"
#include "iface/ifaceitemslot.h"
#include "worldactor/charsys/itemdata.h"
#include "worldactor/charsys/itemproperty.h"
#include "worldactor/player/ctrlactor.h"

namespace {

// What a grid of one kind sends to the controller: its container id and the numbers of its count,
// item and position requests. A value of -1 means that the kind has none, and the users test for
// that before asking.
struct ifaceslotmgr_Kind {
    std::int32_t container, count, item, position;
};

// Kind 3 has requests but no container, so Drop refuses it. Kind 4 has no position request, so its
// places are not stored. An unknown kind gets -1 throughout and its Refresh fails at the count,
// leaving the grid empty.
ifaceslotmgr_Kind ifaceslotmgr_KindOf(std::int32_t kind) {
    switch (kind) {
    case 1: return {3, 53, 50, 51};
    case 2: return {16, 57, 54, 55};
    case 3: return {-1, 61, 58, 59};
    case 4: return {4, IFACESLOTMGR::MsgWorldCount, IFACESLOTMGR::MsgWorldItem, -1};
    case 5: return {18, 185, 186, 184};
    default: return {-1, -1, -1, -1};
    }
}

// The records of message 108: the sub-command at 0, the index at 4, column and row at 8
// and 9, the item at 16.
struct ifaceslotmgr_Entry {
    std::uint16_t sub = 0;
    std::uint8_t container = 0;
    std::uint8_t pad = 0;
    std::int32_t index = 0;
    // The value 255 stands for "no place". It lies outside a grid of ordinary width, so PlaceItem
    // then looks for a free place itself.
    std::uint8_t column = 255, row = 255;
    std::uint8_t pad2[6] = {};
    CS_ITEMDATA* item = nullptr;
};
// The controller receives this block as raw bytes with its size, so the layout must not shift when
// a field changes. The pads keep the item pointer at offset 16.
static_assert(sizeof(ifaceslotmgr_Entry) == 24);

// A slot of the grid: the HUD root starts drags on the object under the cursor, so a
// drag begun on a slot is the grid's drag of the item in that cell, and a drop on one
// goes to the grid at that cell.
class ifaceslotmgr_Slot : public IFACEITEMSLOT {
public:
    // The slot starts with an empty rectangle; DrawGrid gives it a place and size once an item
    // begins in its cell.
    ifaceslotmgr_Slot(IFACEOBJECT* parent, IFACEMOUSENOTIFIER* listener, IFACESLOTMGR* owner)
        : IFACEITEMSLOT(parent, &ifaceslotmgr_Slot::Empty, 3, -1, listener, nullptr, nullptr), grid(owner) {}
    bool BeginDrag(std::int32_t x, std::int32_t y, HUDDRAGDATA* drag) override {
        const std::int32_t cell = grid->CellOfSlot(this);
        if (cell < 0 || !IFACEITEMSLOT::BeginDrag(x, y, drag)) return false;
        // The base class has already begun the drag here, so a refusal by the grid has to clear
        // the dragging flag again.
        if (!grid->BeginDrag(cell, drag)) {
            dragging = 0;
            return false;
        }
        // A drop outside every window moves it from where it is in its container.
        container = drag->move.sourceContainer;
        position = drag->move.sourcePosition;
        return true;
    }
    bool Drop(std::int32_t x, std::int32_t y, HUDDRAGDATA* drag) override {
        if (!drag) return false;
        auto* target = dynamic_cast<ifaceslotmgr_Slot*>(drag->targetObject);
        if (target && target->grid == grid) {
            dragging = 0;
            // The false asks for the very cell the slot shows and not the owner of that cell. The
            // grid's Drop needs the exact cell to test the new place, and finds the owner itself
            // when the cell is taken.
            return grid->Drop(grid->CellOfSlot(target, false), drag);
        }
        return IFACEITEMSLOT::Drop(x, y, drag);
    }

private:
    static constexpr RECT Empty{0, 0, 0, 0};
    IFACESLOTMGR* grid;
};

}  // namespace

// Columns and growth are raised to at least 1, because columns is a divisor throughout and growth
// is the first size of the cell array. A single-cell grid uses the given cell size and shows an
// item in one cell whatever its real size; other grids use CellPixels.
IFACESLOTMGR::IFACESLOTMGR(std::int32_t gridKind, std::int32_t gridColumns, std::int32_t gridRows,
                           std::int32_t gridGrowth, std::int32_t slotCount, BYTE single, std::int32_t width,
                           std::int32_t height, IFACEOBJECT* owner, IFACEMOUSENOTIFIER* listener,
                           IFACEINFOTEXTWINDOW* infoWindow)
    : IFACEOBJECT(nullptr, nullptr),
      kind(gridKind),
      info(infoWindow),
      columns(std::max(gridColumns, 1)),
      rows(gridRows),
      growth(std::max(gridGrowth, 1)),
      singleCell(single),
      cellWidth(single ? width : CellPixels),
      cellHeight(single ? height : CellPixels),
      window(owner) {
    const ifaceslotmgr_Kind k = ifaceslotmgr_KindOf(kind);
    containerId = k.container;
    countRequest = k.count;
    itemRequest = k.item;
    positionRequest = k.position;
    cells.assign(static_cast<std::size_t>(growth), SLOTCELL{});
    MakeSlots(slotCount, listener);
    HOSTCONTEXT* context = GetIFACEContext();
    if (TEXTURERSCMGR* textures = context ? context->textureManager : nullptr) {
        highlightBitmap = static_cast<kvBitmap*>(textures->GetRef(HighlightTexture, HighlightGroup));
        // The manager is remembered only when a reference was really obtained, so the destructor
        // gives back exactly that one and to the same manager.
        if (highlightBitmap) highlightTextures = textures;
    }
}

IFACESLOTMGR::~IFACESLOTMGR() {
    for (IFACEITEMSLOT* slot : slots) delete slot;
    if (highlightTextures) highlightTextures->ReleaseRef(HighlightTexture, HighlightGroup);
}

// The old slots are deleted first, so a slot pointer kept from before is dead after this call. A
// negative count makes no slots. The relayout flag has the next DrawGrid clear the slots before it
// fills them.
void IFACESLOTMGR::MakeSlots(std::int32_t slotCount, IFACEMOUSENOTIFIER* listener) {
    for (IFACEITEMSLOT* slot : slots) delete slot;
    slots.clear();
    for (std::int32_t i = 0; i < std::max(slotCount, 0); ++i) {
        auto* slot = new ifaceslotmgr_Slot(window, listener, this);
        slot->ResetItem();
        slots.push_back(slot);
    }
    relayout = 1;
}

// Drops the items along with the slots, so a Refresh must follow to show them again. Because
// previousUsedCells becomes 0, that Refresh also puts the scroll position at the start.
bool IFACESLOTMGR::CreateSlots(std::int32_t newGrowth, std::int32_t slotCount, IFACEMOUSENOTIFIER* listener) {
    MakeSlots(slotCount, listener);
    growth = std::max(newGrowth, 1);
    usedCells = previousUsedCells = 0;
    cells.assign(static_cast<std::size_t>(growth), SLOTCELL{});
    return true;
}

bool IFACESLOTMGR::Update(float) {
    // A highlight lasts until the next update, so it has to be set again for each frame in which
    // it should show.
    highlightCell = -1;
    return true;
}

std::uint32_t IFACESLOTMGR::GetContextMask(std::int32_t x, std::int32_t y) {
    IFACEITEMSLOT* slot = GetSlotAt(x, y);
    return slot ? slot->GetContextMask(x, y) : 0;
}

bool IFACESLOTMGR::OnContextCommand(std::int32_t x, std::int32_t y, std::uint32_t entry) {
    IFACEITEMSLOT* slot = GetSlotAt(x, y);
    return slot && slot->OnContextCommand(x, y, entry);
}

bool IFACESLOTMGR::GetTooltip(std::int32_t x, std::int32_t y, std::int32_t size, char* buffer) {
    IFACEITEMSLOT* slot = GetSlotAt(x, y);
    return slot && slot->GetTooltip(x, y, size, buffer);
}

BYTE IFACESLOTMGR::SetHighlight(std::int32_t cell, std::int32_t w, std::int32_t h, std::uint16_t type, BYTE accepts) {
    // A width and height of -1 mean "take the size from the item's definition". An unknown type
    // returns 0 and leaves the highlight as it was.
    if (w == -1 && h == -1) {
        const Def::Item* definition = FindItemDef(type);
        if (!definition) return 0;
        w = std::max(definition->BitmapSizeX, 1);
        h = std::max(definition->BitmapSizeY, 1);
    }
    highlightCell = cell;
    highlightWidth = std::clamp(w, 1, columns);
    highlightHeight = std::clamp(h, 1, 64);
    highlightOn = accepts;
    return accepts;
}

bool IFACESLOTMGR::OnWheelUp(std::int32_t, std::int32_t) {
    // A wheel step moves by one visible fraction: with a fraction of 0.25, position 0.5 goes to
    // 0.25.
    IFACESCROLLBARLISTENER::SetPosition(GetPosition() - GetVisibleFraction());
    return true;
}

bool IFACESLOTMGR::OnWheelDown(std::int32_t, std::int32_t) {
    IFACESCROLLBARLISTENER::SetPosition(GetPosition() + GetVisibleFraction());
    return true;
}

// Requests and answers share the data block: the controller writes its answer over the bytes it
// was sent. Without a controller each request counts as refused.
bool IFACESLOTMGR::Ask(std::uint32_t id, std::int32_t size, void* data) const {
    CTRLACTOR* controller = GetIFACEController();
    return controller && controller->Receive(id, size, data);
}

// Adds empty cells up to the count and does not shrink. The resize can move the array, so a
// reference or pointer to a cell must not be kept across a call to this or to FitsAt, which may
// call it.
bool IFACESLOTMGR::Grow(std::int32_t count) {
    // Bounded: a grid never holds more than its rows allow plus a growth step beyond.
    const std::int64_t limit = static_cast<std::int64_t>(std::max(rows, 1)) * columns + 2LL * growth + 4LL * columns;
    if (count <= GetCellCount()) return true;
    if (count > limit) return false;
    cells.resize(static_cast<std::size_t>(count), SLOTCELL{});
    return true;
}

// Tests the bottom-right cell against the end of the array. It does not notice a rectangle that
// wraps over the right edge; FitsAt checks that.
bool IFACESLOTMGR::Inside(std::int32_t cell, std::int32_t w, std::int32_t h) const {
    return cell >= 0 && cell + (h - 1) * columns + (w - 1) < GetCellCount();
}

// The size in cells, at least 1 x 1, or false for a type without a definition, in which case width
// and height are left alone.
bool IFACESLOTMGR::ItemSize(std::uint16_t type, std::int32_t* w, std::int32_t* h) const {
    const Def::Item* definition = FindItemDef(type);
    if (!definition) return false;
    *w = singleCell ? 1 : std::max(definition->BitmapSizeX, 1);
    *h = singleCell ? 1 : std::max(definition->BitmapSizeY, 1);
    return true;
}

// Tells whether a w x h item can lie with its top-left corner at the cell. The test itself can
// enlarge the cell array, so callers that loop over the cells must fix their end beforehand.
bool IFACESLOTMGR::FitsAt(std::int32_t cell, std::int32_t w, std::int32_t h, std::uint16_t type) {
    if (cell < 0) return false;
    if (w == -1 && h == -1 && !ItemSize(type, &w, &h)) return false;
    if (w < 1 || h < 1) return false;
    // With 6 columns, cell 10 lies in column 4, so an item 3 wide would end in column 6 and is
    // refused instead of wrapping into the next row.
    if (w > columns || cell % columns + w - 1 >= columns) return false;
    const std::int32_t lastRow = cell / columns + h - 1;
    // Makes room for the item's last row and one spare row. With 6 columns and 12 cells, an item 2
    // high at cell 6 ends in row 2, which needs 18 cells, and the array grows to 24. After this
    // the loop below cannot index past the end.
    if ((lastRow + 1) * columns > GetCellCount() && !Grow((lastRow + 2) * columns)) return false;
    const BASEIFACE* hud = GetBASEIFACE();
    // An item that is being dragged within the grid must not block itself, or it could not be
    // moved by one cell onto part of its old place. The HUD's drag data is checked too, so a
    // draggedCell left from a finished drag does not free cells.
    const bool draggingOwn = kind == 1 && draggedCell >= 0 && hud && hud->GetDragData().kind != 0 &&
                             hud->GetDragData().itemType == type;
    for (std::int32_t r = 0; r < h; ++r)
        for (std::int32_t c = 0; c < w; ++c) {
            const SLOTCELL& at = cells[static_cast<std::size_t>(cell + r * columns + c)];
            if (at.owner < 0) continue;
            if (draggingOwn && at.owner == draggedCell) continue;
            return false;
        }
    return true;
}

std::int32_t IFACESLOTMGR::FindFreePlace(std::int32_t w, std::int32_t h, const CS_ITEMDATA* item) {
    if (!item) return -1;
    if (w == -1 && h == -1 && !ItemSize(item->GetType(), &w, &h)) return -1;
    if (w > columns) return -1;
    // Bounded by the cells there are now: FitsAt may grow the array as it tests.
    const std::int32_t end = GetCellCount();
    // Goes left to right and then down, so the topmost free place wins.
    for (std::int32_t i = 0; i < end; ++i)
        if (FitsAt(i, w, h, item->GetType()) && Inside(i, w, h)) return i;
    return -1;
}

std::int32_t IFACESLOTMGR::FindDropPlace(std::int32_t w, std::int32_t h, std::uint16_t type) {
    if (type == 0) return -1;
    if (w == -1 && h == -1 && !ItemSize(type, &w, &h)) return -1;
    if (w > columns) return -1;
    // Searches one growth step past the present end, so a full grid can still offer a place.
    // FitsAt adds the cells as the search reaches them, until Grow refuses.
    const std::int32_t end = GetCellCount() + growth;
    for (std::int32_t i = 0; i < end; ++i)
        if (FitsAt(i, w, h, type)) return i;
    return -1;
}

// Column and row go in as the wanted place and come out as the place really used. A wanted place
// that is outside the grid or taken is replaced by the first free one, and if there is none the
// grid grows one step and is searched again. On false the item is not in the grid.
bool IFACESLOTMGR::PlaceItem(std::int32_t* column, std::int32_t* row, std::int32_t containerIndex, CS_ITEMDATA* item) {
    if (!item || !column || !row) return false;
    std::int32_t w = 1, h = 1;
    if (!ItemSize(item->GetType(), &w, &h)) return false;
    if (w > columns) {
        LogMessage("@WIFACESLOTMGR: item type %u is %d cells wide, the grid %d: left out", item->GetType(), w, columns);
        return false;
    }
    std::int32_t cell = -1;
    if (*column >= 0 && *row >= 0 && *column < columns && *row < rows) {
        cell = *column + *row * columns;
        // A stored place may lie below the rows that exist so far, so the array grows to the end
        // of that row before the cell is tested.
        if (cell >= GetCellCount() && !Grow((*row + 1) * columns)) return false;
        if (!FitsAt(cell, w, h, item->GetType()) || !Inside(cell, w, h)) cell = -1;
    }
    if (cell < 0) {
        cell = FindFreePlace(w, h, item);
        if (cell < 0 && Grow(GetCellCount() + growth)) cell = FindFreePlace(w, h, item);
        if (cell < 0) return false;
    }
    // FitsAt also passes cells of the item being dragged. If the first cell still has an owner for
    // that reason, the cells are left as they are.
    if (cells[static_cast<std::size_t>(cell)].owner < 0) {
        for (std::int32_t r = 0; r < h; ++r)
            for (std::int32_t c = 0; c < w; ++c) {
                SLOTCELL& at = cells[static_cast<std::size_t>(cell + r * columns + c)];
                at = SLOTCELL{};
                // Every covered cell points to the item's top-left cell. Only that owner cell
                // holds the item, its container index and its size, so code that starts from any
                // cell goes through owner first.
                at.owner = cell;
                at.placed = frameTime;
            }
        SLOTCELL& first = cells[static_cast<std::size_t>(cell)];
        first.item = item;
        first.containerIndex = containerIndex;
        first.ownerFlag = 1;
        first.width = static_cast<std::uint8_t>(w);
        first.height = static_cast<std::uint8_t>(h);
        // The load is kept as it was at placing; the number drawn changes with the next Refresh.
        first.load = item->GetLoad();
    }
    *column = cell % columns;
    *row = cell / columns;
    // Counts two rows below the item as used, so the grid can scroll a little past its last item.
    // An item 2 high in row 3 of a grid with 6 columns gives (3 + 2 + 2) * 6 = 42 cells.
    usedCells = std::max(usedCells, (*row + h + 2) * columns);
    // The result is not needed: where the limit stops the growth, DrawGrid treats positions past
    // the end of the array as empty.
    Grow(usedCells);
    return true;
}

bool IFACESLOTMGR::GetItemCount(std::int32_t* count) {
    if (!count || countRequest < 0) return false;
    *count = 0;
    // The world's count comes back as a plain 32-bit number, with no sub-command or container
    // around it.
    if (kind == 4) {
        std::int32_t answer = 0;
        if (!Ask(MsgWorldCount, sizeof answer, &answer)) return false;
        *count = answer;
        return true;
    }
    // The record holds the sub-command at 0, the container at 2 and, after the call, the count at
    // 4.
    alignas(8) std::uint8_t record[8] = {};
    const auto sub = static_cast<std::uint16_t>(countRequest);
    std::memcpy(record, &sub, sizeof sub);
    record[2] = static_cast<std::uint8_t>(containerId);
    if (!Ask(MsgCharSystem, sizeof record, record)) return false;
    if (kind == 5) {
        // The storage answers 16 bits.
        std::uint16_t stored = 0;
        std::memcpy(&stored, record + 4, sizeof stored);
        *count = stored;
    } else {
        std::memcpy(count, record + 4, sizeof *count);
    }
    return true;
}

// Fetches one entry by its index in the container. Column and row stay 255 for kinds 4 and 5,
// which have no stored places here, so PlaceItem chooses for them. The item can be null although
// the call succeeds, and the caller has to check it.
bool IFACESLOTMGR::GetItemInfo(std::int32_t index, std::int32_t* column, std::int32_t* row, CS_ITEMDATA** item) {
    *column = *row = 255;
    *item = nullptr;
    if (itemRequest < 0) return false;
    ifaceslotmgr_Entry entry;
    entry.sub = static_cast<std::uint16_t>(itemRequest);
    entry.container = static_cast<std::uint8_t>(containerId);
    entry.index = index;
    if (kind == 5) {
        // {18 at 2, a 16-bit index at 4}; the item comes back at 8.
        alignas(8) std::uint8_t record[16] = {};
        const auto sub = static_cast<std::uint16_t>(itemRequest);
        std::memcpy(record, &sub, sizeof sub);
        record[2] = static_cast<std::uint8_t>(containerId);
        const auto slot = static_cast<std::uint16_t>(index);
        std::memcpy(record + 4, &slot, sizeof slot);
        // The index travels in 16 bits, so one that does not fit is refused before asking;
        // otherwise 65536 would be cut to 0 and fetch another item.
        if (index < 0 || index > 0xFFFF || !Ask(MsgCharSystem, sizeof record, record)) return false;
        std::memcpy(item, record + 8, sizeof *item);
        return true;
    }
    const std::uint32_t message = kind == 4 ? MsgWorldItem : MsgCharSystem;
    if (!Ask(message, sizeof entry, &entry)) return false;
    *item = entry.item;
    if (kind != 4 && kind != 5) {
        *column = entry.column;
        *row = entry.row;
    }
    return true;
}

// Rebuilds the grid from the container: empties cells and slots, places each item, and then
// adjusts the scroll bar. When the count cannot be had it returns false and the grid stays empty.
// The cell array keeps the length it has grown to.
bool IFACESLOTMGR::Refresh() {
    cells.assign(cells.size(), SLOTCELL{});
    usedCells = 0;
    for (IFACEITEMSLOT* slot : slots) {
        // The slots let go of their items and shrink to nothing, so until the next DrawGrid
        // GetSlotAt finds none of them and no click reaches an item from before.
        slot->ResetItem();
        slot->SetPosition(-1, -1);
        slot->SetSize(0, 0);
    }
    std::int32_t count = 0;
    if (!GetItemCount(&count)) return false;
    for (std::int32_t i = 0; i < count; ++i) {
        std::int32_t column = 255, row = 255;
        CS_ITEMDATA* item = nullptr;
        if (!GetItemInfo(i, &column, &row, &item) || !item) continue;
        const std::int32_t storedColumn = column, storedRow = row;
        if (!PlaceItem(&column, &row, i, item)) continue;
        // An item that had to go elsewhere is stored at its new place, so the next Refresh puts it
        // there again. An entry with the stored place 255, 255 that lands in column 2 of row 1 is
        // sent back as 2, 1.
        if (kind >= 1 && kind <= 3 && positionRequest >= 0 && (column != storedColumn || row != storedRow)) {
            ifaceslotmgr_Entry entry;
            entry.sub = static_cast<std::uint16_t>(positionRequest);
            entry.container = static_cast<std::uint8_t>(containerId);
            entry.index = i;
            entry.column = static_cast<std::uint8_t>(column);
            entry.row = static_cast<std::uint8_t>(row);
            entry.item = item;
            Ask(MsgCharSystem, sizeof entry, &entry);
        }
    }
    // This is the empty grid: any placed item makes at least three rows used, its own and the two
    // spare ones.
    if (usedCells / columns < 1) {
        SetVisibleFraction(1.0f);
        IFACESCROLLBARLISTENER::SetPosition(0.0f);
    } else {
        const std::int32_t shownRows = static_cast<std::int32_t>(slots.size()) / columns;
        // With 24 slots in 6 columns 4 rows are shown; if 48 cells, or 8 rows, are used, the
        // fraction is 4 / 8 * 0.5 = 0.25.
        SetVisibleFraction(static_cast<float>(shownRows) / static_cast<float>(usedCells / columns) * 0.5f);
        // Scales the position so that about the same rows stay in view when the content changes
        // length. At 0.5 with 48 cells used before and 96 now, the new position is 0.25. It has to
        // be done before previousUsedCells takes the new value.
        IFACESCROLLBARLISTENER::SetPosition(static_cast<float>(previousUsedCells) * GetPosition() /
                                            static_cast<float>(usedCells));
    }
    previousUsedCells = usedCells;
    return true;
}

IFACEITEMSLOT* IFACESLOTMGR::GetSlotAt(std::int32_t x, std::int32_t y) const {
    // The coordinates are relative to the window. A slot with an item covers the item's whole
    // rectangle and the other slots have no size, so a hit on any visible cell of the item finds
    // the slot of its owner cell.
    for (IFACEITEMSLOT* slot : slots)
        if (slot->GetWidth() > 0 && x >= slot->GetX() && x < slot->GetX() + slot->GetWidth() && y >= slot->GetY() &&
            y < slot->GetY() + slot->GetHeight())
            return slot;
    return nullptr;
}

// Finds the cell from the layout of the last DrawGrid, whether or not a slot covers it. It returns
// -1 before the first drawing and for a point between two columns or rows. The cell can lie past
// the end of the array, so callers must check it before indexing.
std::int32_t IFACESLOTMGR::CellAt(std::int32_t x, std::int32_t y) const {
    if (columnLefts.size() != static_cast<std::size_t>(columns)) return -1;
    const std::int32_t dx = x - originX, dy = y - originY;
    std::int32_t column = -1;
    for (std::int32_t c = 0; c < columns; ++c)
        if (dx >= columnLefts[static_cast<std::size_t>(c)] && dx < columnLefts[static_cast<std::size_t>(c)] + cellWidth)
            column = c;
    if (column < 0 || dy < 0) return -1;
    const std::int32_t shownRows = static_cast<std::int32_t>(slots.size()) / columns;
    for (std::int32_t r = 0; r < shownRows; ++r)
        if (dy >= RowTop(r) && dy < RowTop(r) + cellHeight) return firstShown + r * columns + column;
    return -1;
}

bool IFACESLOTMGR::BeginDragAt(std::int32_t x, std::int32_t y, HUDDRAGDATA* drag) {
    const std::int32_t cell = CellAt(x, y);
    if (cell < 0 || cell >= GetCellCount()) return false;
    const std::int32_t owner = cells[static_cast<std::size_t>(cell)].owner;
    // An owner above the first shown row gives a negative index: with firstShown 12 and owner 9 it
    // is -3. No slot shows that item's corner, so the drag then starts on the grid directly. An
    // empty cell has owner -1, which also gives a negative index and ends as a refusal.
    const std::int32_t index = owner - firstShown;
    // Through the owner's slot, so that it shows the drag and a drop outside every window
    // moves the item from its place.
    if (index >= 0 && index < static_cast<std::int32_t>(slots.size()))
        return slots[static_cast<std::size_t>(index)]->BeginDrag(x, y, drag);
    return owner >= 0 && BeginDrag(owner, drag);
}

bool IFACESLOTMGR::DropAt(std::int32_t x, std::int32_t y, HUDDRAGDATA* drag) {
    // A point outside the cells passes -1 on. Drop refuses that for an item of this container but
    // still finds a free place for one from another.
    return Drop(CellAt(x, y), drag);
}

// With owner set, gives the owner of the cell the slot shows, or -1 if the cell is empty. Without
// it, gives the cell itself, which may lie past the end of the array.
std::int32_t IFACESLOTMGR::CellOfSlot(const IFACEITEMSLOT* slot, bool owner) const {
    const std::int32_t index = IndexOfSlot(slot);
    if (index < 0) return -1;
    const std::int32_t cell = firstShown + index;
    if (!owner) return cell;
    if (cell >= GetCellCount()) return -1;
    return cells[static_cast<std::size_t>(cell)].owner;
}

std::int32_t IFACESLOTMGR::IndexOfSlot(const IFACEITEMSLOT* slot) const {
    for (std::size_t i = 0; i < slots.size(); ++i)
        if (slots[i] == slot) return static_cast<std::int32_t>(i);
    return -1;
}

bool IFACESLOTMGR::BeginDrag(std::int32_t cell, HUDDRAGDATA* drag) {
    if (!drag || cell < 0 || cell >= GetCellCount()) return false;
    const SLOTCELL& at = cells[static_cast<std::size_t>(cell)];
    // Only the owner cell carries the item, so a drag must be started with that cell and not with
    // another one the item covers.
    if (!at.ownerFlag || !at.item) return false;
    draggedCell = cell;
    drag->move.sourceContainer = static_cast<std::uint8_t>(containerId);
    // The source position is the item's index in the container and not its cell; Drop uses it to
    // ask for the item again.
    drag->move.sourcePosition = static_cast<std::uint16_t>(at.containerIndex);
    drag->itemType = at.item->GetType();
    // A drag starts with one piece of a stack; maxAmount holds the full count as the upper bound.
    drag->amount = 1;
    drag->maxAmount = static_cast<std::uint32_t>(at.item->HasStackCount() ? at.item->GetStackCount() : 1);
    return true;
}

// Has three outcomes: an item from another container is moved here, an item of this one gets a new
// place, and an item dropped on an occupied cell is put on the item there. True means that the
// drop was handled and not that the controller agreed, since its answer is not looked at.
bool IFACESLOTMGR::Drop(std::int32_t cell, HUDDRAGDATA* drag) {
    // Forgets the dragged cell on every way out, but not before, because FitsAt still needs it
    // below to see the item's own cells as free.
    struct Reset {
        std::int32_t& cell;
        ~Reset() { cell = -1; }
    } reset{draggedCell};
    // A grid without a container id has nowhere to send a move to.
    if (!drag || containerId < 0) return false;
    if (drag->move.sourceContainer != static_cast<std::uint8_t>(containerId)) {
        // The cell under the cursor is used when the item fits there; otherwise the first place
        // that fits, even if the grid has to grow for it.
        std::int32_t target = FitsAt(cell, -1, -1, drag->itemType) ? cell : FindDropPlace(-1, -1, drag->itemType);
        if (target < 0) return false;
        HUDMOVEREQUEST move = drag->move;
        move.targetContainer = static_cast<std::uint8_t>(containerId);
        move.amount = static_cast<std::uint16_t>(drag->amount);
        // The row goes in the high byte and the column in the low one: cell 20 in a grid of 6
        // columns is row 3, column 2, and is sent as 3 * 256 + 2 = 770.
        move.targetPosition = static_cast<std::uint16_t>((target / columns) * 256 + target % columns);
        drag->move = move;
        Ask(MsgMoveItem, sizeof move, &move);
        return true;
    }
    // Within one container nothing changes hands, so only the stored column and row are sent. A
    // kind without a position request sends nothing and still counts the drop as handled.
    if (cell >= 0 && FitsAt(cell, -1, -1, drag->itemType)) {
        std::int32_t column = 255, row = 255;
        CS_ITEMDATA* item = nullptr;
        GetItemInfo(drag->move.sourcePosition, &column, &row, &item);
        std::int32_t count = 0;
        GetItemCount(&count);
        for (std::int32_t i = 0; i < count && positionRequest >= 0; ++i) {
            std::int32_t c = 255, r = 255;
            CS_ITEMDATA* other = nullptr;
            // Entries are matched by their stored place, so those that share the dragged item's
            // column and row move along with it.
            if (!GetItemInfo(i, &c, &r, &other) || c != column || r != row) continue;
            ifaceslotmgr_Entry entry;
            entry.sub = static_cast<std::uint16_t>(positionRequest);
            entry.container = static_cast<std::uint8_t>(containerId);
            entry.index = i;
            entry.column = static_cast<std::uint8_t>(cell % columns);
            entry.row = static_cast<std::uint8_t>(cell / columns);
            entry.item = other;
            Ask(MsgCharSystem, sizeof entry, &entry);
        }
        return true;
    }
    if (cell >= 0 && cell < GetCellCount() && cells[static_cast<std::size_t>(cell)].owner >= 0) {
        // The cell hit may be any part of the lower item, so the lookup goes through its owner,
        // which has the container index the message needs.
        const SLOTCELL& owner = cells[static_cast<std::size_t>(cells[static_cast<std::size_t>(cell)].owner)];
        // {source container at 2, its index at 4, target container at 6, the item's index at 8}
        alignas(8) std::uint8_t record[12] = {};
        const std::uint16_t sub = SubPutOnItem;
        std::memcpy(record, &sub, sizeof sub);
        record[2] = drag->move.sourceContainer;
        std::memcpy(record + 4, &drag->move.sourcePosition, sizeof drag->move.sourcePosition);
        record[6] = static_cast<std::uint8_t>(containerId);
        const auto targetIndex = static_cast<std::uint16_t>(owner.containerIndex);
        std::memcpy(record + 8, &targetIndex, sizeof targetIndex);
        Ask(MsgCharSystem, sizeof record, record);
        return true;
    }
    return false;
}

// When offsets are given they must hold an entry for each column; they replace the even spacing.
std::int32_t IFACESLOTMGR::ColumnLeft(std::int32_t column, const std::int32_t* columnOffsets) const {
    return columnOffsets ? columnOffsets[column] : column * cellWidth;
}

// Kinds other than 1 spread their rows by 3 percent, rounded up: with cells 32 high, row 1 starts
// at 33 and row 2 at 66. Drawing and CellAt both use this, so a click meets what is seen.
std::int32_t IFACESLOTMGR::RowTop(std::int32_t visibleRow) const {
    std::int32_t top = visibleRow * cellHeight;
    if (kind != 1) top = static_cast<std::int32_t>(std::ceil(1.03 * top));
    return top;
}

void IFACESLOTMGR::ItemColour(const SLOTCELL& owner, const float* base, float colour[4]) {
    const IFACECOLORSET* colours = GetIFACEColorSet();
    static constexpr float white[4] = {255.0f, 255.0f, 255.0f, 255.0f};
    // The caller's colour comes first, then the colour set's item colour, and white when there is
    // no set.
    std::memcpy(colour, base ? base : colours ? static_cast<const float*>(colours->Item) : white, 4 * sizeof(float));
    ITEMQUERY_COLOR query{};
    query.type = owner.item->GetType();
    query.item = owner.item;
    query.red = colour[0];
    query.green = colour[1];
    query.blue = colour[2];
    // The item's own name colour replaces red, green and blue; alpha keeps the base value.
    if (GetItemProperty(GetIFACEContext(), ITEMPROPERTY_NAMECOLOR, sizeof query, &query)) {
        colour[0] = query.red;
        colour[1] = query.green;
        colour[2] = query.blue;
    }
    alignas(8) std::uint8_t ask[16] = {};
    const std::uint16_t sub = 108;
    std::memcpy(ask, &sub, sizeof sub);
    CS_ITEMDATA* item = owner.item;
    std::memcpy(ask + 8, &item, sizeof item);
    // This comes last, so the colour for an item that cannot be used replaces all four values, the
    // name colour included. A missing controller counts as a refusal too.
    if (!Ask(MsgCharSystem, sizeof ask, ask) && colours)
        std::memcpy(colour, static_cast<const float*>(colours->ItemNotUsable), 4 * sizeof(float));
}

// The part of the owner's icon (and overlay) that belongs to this cell, at (left, top);
// a single-cell grid draws the whole icon centred, shrunk to the cell when larger.
void IFACESLOTMGR::DrawItemCell(std::int32_t cell, std::int32_t left, std::int32_t top, float time,
                                const float* colour, BYTE noIcons) {
    if (noIcons) return;
    const SLOTCELL& at = cells[static_cast<std::size_t>(cell)];
    const SLOTCELL& owner = cells[static_cast<std::size_t>(at.owner)];
    if (!owner.item) return;
    const Def::Item* definition = FindItemDef(owner.item->GetType());
    HOSTCONTEXT* context = GetIFACEContext();
    TEXTURERSCMGR* textures = context ? context->textureManager : nullptr;
    // The texture id is 16 bits wide, so a definition outside that range is left out instead of
    // being cut to another picture.
    if (!definition || !textures || definition->BitmapId < 0 || definition->BitmapId > 0xFFFF ||
        definition->BitmapSubId < 0)
        return;
    const auto sheetId = static_cast<WORD>(definition->BitmapId);
    if (!textures->HasEntry(sheetId, IFACEITEMSLOT::IconGroup)) return;
    auto* sheet = static_cast<kvBitmap*>(textures->Peek(sheetId, IFACEITEMSLOT::IconGroup));
    if (!sheet) return;
    constexpr std::int32_t icon = IFACEITEMSLOT::CellSize;
    const std::int32_t w = ItemIconCellsX(*definition), h = ItemIconCellsY(*definition);
    const std::int32_t sub = definition->BitmapSubId;
    // Icons are numbered row by row on the sheet. On a sheet of 8 columns, number 10 would be
    // column 2 of row 1.
    const std::int32_t sheetX = (sub % IFACEITEMSLOT::SheetColumns) * icon;
    const std::int32_t sheetY = (sub / IFACEITEMSLOT::SheetColumns) * icon;
    // An icon that would reach past the edge of the sheet is not drawn at all.
    if (sheetX + w * icon > sheet->Info.Width || sheetY + h * icon > sheet->Info.Height) return;
    ITEMOVERLAYFRAME overlay;
    GetItemOverlayFrame(&overlay, context, definition, time, icon);
    GFXUTIL gfx(context->engineManager);
    if (singleCell) {
        // The 1.0 keeps small icons from being enlarged. A 64 x 32 icon in a 40 x 40 cell gets a
        // scale of 0.625 and is drawn 40 x 20, 10 pixels below the top of the cell.
        const float scale = std::min({1.0f, static_cast<float>(cellWidth) / static_cast<float>(w * icon),
                                      static_cast<float>(cellHeight) / static_cast<float>(h * icon)});
        const auto drawW = static_cast<std::int32_t>(static_cast<float>(w * icon) * scale);
        const auto drawH = static_cast<std::int32_t>(static_cast<float>(h * icon) * scale);
        const RECT dest{left + (cellWidth - drawW) / 2, top + (cellHeight - drawH) / 2,
                        left + (cellWidth - drawW) / 2 + drawW, top + (cellHeight - drawH) / 2 + drawH};
        const RECT source{sheetX, sheetY, sheetX + w * icon, sheetY + h * icon};
        gfx.DrawBitmapRect(sheet, &source, &dest, 1.0f, colour, IFACE_DrawFlags);
        if (overlay.HasFrame()) gfx.DrawBitmapRect(overlay.bitmap, &overlay.source, &dest, 1.0f, colour, overlay.flags);
    } else {
        // The cell's place in the item's rectangle.
        const std::int32_t c = cell % columns - at.owner % columns;
        const std::int32_t r = cell / columns - at.owner / columns;
        if (c >= 0 && r >= 0 && c < w && r < h) {
            const std::int32_t dx = left + (cellWidth - icon) / 2, dy = top + (cellHeight - icon) / 2;
            const RECT source{sheetX + c * icon, sheetY + r * icon, sheetX + (c + 1) * icon, sheetY + (r + 1) * icon};
            gfx.DrawBitmapPart(sheet, &source, dx, dy, 1.0f, colour, IFACE_DrawFlags);
            if (overlay.HasFrame()) {
                const RECT part{overlay.source.left + c * icon, overlay.source.top + r * icon,
                                overlay.source.left + (c + 1) * icon, overlay.source.top + (r + 1) * icon};
                gfx.DrawBitmapPart(overlay.bitmap, &part, dx, dy, 1.0f, colour, overlay.flags);
            }
        }
    }
    // Both branches end here; a return added after GetItemOverlayFrame would have to release the
    // overlay as well.
    ReleaseItemOverlay(&overlay);
}

// Stack count and load in the item's bottom-left cell, its short name in the top-left,
// the upgrade slots in the top-right. (left, top) is the owner cell's screen place.
void IFACESLOTMGR::DrawItemMarks(std::int32_t ownerCell, std::int32_t left, std::int32_t top,
                                 std::int32_t visibleIndex, const float* colour, const float* textColour) {
    const SLOTCELL& owner = cells[static_cast<std::size_t>(ownerCell)];
    if (!owner.item) return;
    HOSTCONTEXT* context = GetIFACEContext();
    const IFACECOLORSET* colours = GetIFACEColorSet();
    static constexpr float white[4] = {255.0f, 255.0f, 255.0f, 255.0f};
    static constexpr float black[4] = {0.0f, 0.0f, 0.0f, 255.0f};
    const float* text = textColour ? textColour : colours ? static_cast<const float*>(colours->DefaultText) : white;
    const std::int32_t w = singleCell ? 1 : owner.width, h = singleCell ? 1 : owner.height;
    const std::int32_t row = visibleIndex / columns;
    // The top of the item's last row on screen, taken from RowTop because the rows are not evenly
    // spaced for each kind. With cells 32 high and a spread grid, an item 2 high in row 1 gives 66
    // - 33 = 33 pixels below its top.
    const std::int32_t bottom = top + (RowTop(row + h - 1) - RowTop(row));

    const std::shared_ptr<IFACEFont>& font = GetHudFont(HudFont::MainMenu);
    FONTBITMAP* glyphs = font ? font->GetBitmap() : nullptr;
    if (glyphs && glyphs->Attached) {
        const std::int32_t lineHeight = font->GetLineHeight();
        glyphs->Begin(IFACE_DrawFlags, nullptr);
        // Draws the line in black one pixel right and down and then in its colour on top, so it
        // stays readable on a bright icon.
        auto shadowed = [&](const char* line, std::int32_t x, std::int32_t y) {
            glyphs->DrawText(line, static_cast<float>(x + 1), static_cast<float>(y + 1), 1.0f, black);
            glyphs->DrawText(line, static_cast<float>(x), static_cast<float>(y), 1.0f, text);
        };
        char line[32];
        std::int32_t y = bottom + 24;
        if (owner.item->HasStackCount() && owner.item->GetStackCount() > 1) {
            std::snprintf(line, sizeof line, "x%d", owner.item->GetStackCount());
            shadowed(line, left + 2, y);
            // The load moves up one line when a count stands below it; otherwise it takes the
            // bottom line itself.
            y -= lineHeight;
        }
        if (owner.load != 0) {
            std::snprintf(line, sizeof line, "%d", owner.load);
            shadowed(line, left + 2, y);
        }
        const Def::Item* definition = FindItemDef(owner.item->GetType());
        if (definition && !definition->ShortName.empty()) shadowed(definition->ShortName.c_str(), left + 2, top);
        glyphs->End();
    }

    const std::int32_t capacity = std::clamp(owner.item->GetSlotCapacity(), 0, 255);
    if (capacity == 0 || !context) return;
    // Limited to the capacity, so no more marks are filled than there are frames.
    const std::int32_t used = std::clamp(owner.item->GetSlotsUsed(), 0, capacity);
    GFXUTIL gfx(context->engineManager);
    const std::int32_t rightCell = left + (w - 1) * cellWidth;
    std::int32_t x = rightCell + static_cast<std::int32_t>(std::ceil(0.8 * cellWidth)) - 1;
    const std::int32_t rowOffset = row * cellHeight;
    // Taking off the row's offset gives the top of the grid, from which the marks use their own
    // row spacing. With cells 32 high and a spread grid, row 1 starts at 33 and its first mark at
    // ceil(1.035 * 33) = 35.
    const std::int32_t gridTop = top - RowTop(row);
    std::int32_t y = gridTop + rowOffset + 1;
    if (kind != 1) {
        x += 3;
        y = gridTop + static_cast<std::int32_t>(std::ceil(1.035 * (rowOffset + 1)));
    }
    for (std::int32_t i = 0; i < capacity; ++i) {
        // A frame is 5 high and they are 6 apart, which leaves one line between them for the dark
        // edge of the frame above.
        const std::int32_t oy = y + 6 * i;
        gfx.DrawFrame(x, oy + 1, 1.0f, 5, 5, black, IFACE_DrawFlags);
        gfx.DrawFrame(x, oy, 1.0f, 5, 5, colour, IFACE_DrawFlags);
        if (i < used) gfx.DrawFrame(x + 1, oy + 1, 1.0f, 3, 3, colour, IFACE_DrawFlags);
    }
}

void IFACESLOTMGR::DrawHighlight(float time, std::int32_t x, std::int32_t y, const std::int32_t* columnOffsets) {
    if (highlightCell < 0 || !highlightBitmap) return;
    HOSTCONTEXT* context = GetIFACEContext();
    if (!context) return;
    const IFACECOLORSET* colours = GetIFACEColorSet();
    float colour[4] = {255.0f, 255.0f, 255.0f, 255.0f};
    if (colours)
        std::memcpy(colour, static_cast<const float*>(highlightOn ? colours->White : colours->Red), 4 * sizeof(float));
    // The alpha swings between 159 and 255, so the highlight pulses without disappearing.
    colour[3] = 207.0f + 48.0f * std::sin(8.0f * time);
    const RECT source{0, 220, cellHeight, 256};
    GFXUTIL gfx(context->engineManager);
    const std::int32_t slotCount = static_cast<std::int32_t>(slots.size());
    for (std::int32_t r = 0; r < highlightHeight; ++r)
        for (std::int32_t c = 0; c < highlightWidth; ++c) {
            // Without this the part past the right edge would appear at the start of the next row.
            if (highlightCell % columns + c >= columns) continue;
            // Turns the cell into a place in the visible window: with firstShown 12, cell 14 is
            // drawn at place 2. Parts that are scrolled out are skipped.
            const std::int32_t i = highlightCell + r * columns + c - firstShown;
            if (i < 0 || i >= slotCount) continue;
            gfx.DrawBitmapPart(highlightBitmap, &source, x + ColumnLeft(i % columns, columnOffsets), y + RowTop(i / columns),
                               1.0f, colour, IFACE_DrawFlags);
        }
}

bool IFACESLOTMGR::DrawGrid(float time, std::int32_t x, std::int32_t y, const float* itemColour,
                            const float* textColour, const std::int32_t* columnOffsets, BYTE noIcons) {
    HOSTCONTEXT* context = GetIFACEContext();
    // The frame's time in milliseconds, 1.5 becoming 1500 and a negative time 0. PlaceItem stamps
    // new cells with it.
    if (context) frameTime = static_cast<std::uint32_t>(std::max(context->time, 0.0f) * 1000.0f);
    // Slots sit in their window; the drawing is on the screen.
    std::int32_t parentX = 0, parentY = 0;
    if (window) window->AddScreenOffset(&parentX, &parentY);
    const std::int32_t slotX = x - parentX, slotY = y - parentY;
    // Kept in window coordinates, together with the column positions, for CellAt to use until the
    // next drawing.
    originX = slotX;
    originY = slotY;
    columnLefts.resize(static_cast<std::size_t>(columns));
    for (std::int32_t c = 0; c < columns; ++c) columnLefts[static_cast<std::size_t>(c)] = ColumnLeft(c, columnOffsets);

    const std::int32_t slotCount = static_cast<std::int32_t>(slots.size());
    // The rows that do not fit on screen. With 96 cells used, 24 slots and 6 columns there are 12;
    // position 0.5 then skips 6 rows and firstShown becomes 36. Scrolling goes by whole rows, so i
    // % columns below is also the column in the grid.
    const std::int32_t span = std::max((usedCells - slotCount) / columns, 0);
    const std::int32_t shown = std::max(columns * static_cast<std::int32_t>(std::trunc(GetPosition() * span)), 0);
    if (shown != firstShown) relayout = 1;
    firstShown = shown;
    // A relayout clears what the slots held before they are filled again, so no frame
    // shows them empty.
    if (relayout)
        for (IFACEITEMSLOT* slot : slots) slot->ResetItem();

    const std::int32_t cellCount = GetCellCount();
    // The visible cells and the row below them, where the lowest items reach on.
    const std::int32_t drawnCells = slotCount + columns;
    // Numbers and outlines go on top of every icon part, after all cells are drawn.
    std::vector<std::pair<std::int32_t, std::int32_t>> marked;  // visible index, owner colour index
    std::vector<std::array<float, 4>> markColours;
    for (std::int32_t i = 0; i < drawnCells; ++i) {
        const std::int32_t cell = firstShown + i;
        // The pointer goes into the cell array, as does the owner reference below, so nothing
        // called in this loop may grow the grid.
        const SLOTCELL* at = cell < cellCount ? &cells[static_cast<std::size_t>(cell)] : nullptr;
        IFACEITEMSLOT* slot = i < slotCount ? slots[static_cast<std::size_t>(i)] : nullptr;
        if (!at || at->owner < 0 || at->owner >= cellCount) {
            if (slot) {
                slot->SetItem(nullptr, 0, 0);
                slot->ResetItem();
                slot->SetPosition(-1, -1);
                slot->SetSize(0, 0);
            }
            continue;
        }
        const SLOTCELL& owner = cells[static_cast<std::size_t>(at->owner)];
        if (!owner.item) continue;
        const std::int32_t column = i % columns;
        const std::int32_t left = ColumnLeft(column, columnOffsets);
        const std::int32_t top = RowTop(i / columns);
        float colour[4];
        ItemColour(owner, itemColour, colour);
        DrawItemCell(cell, x + left, y + top, time, colour, noIcons);
        // The extra row below the window has no slots; its cells get their part of the icon and
        // nothing more.
        if (!slot) continue;
        // The slot at the owner cell grows over the whole item and the other slots below it shrink
        // to nothing, so one item answers the mouse through one slot. An item whose owner cell is
        // scrolled out above still shows its lower parts, but has no slot and no marks.
        if (at->ownerFlag) {
            slot->SetItem(at->item, 0, 0);
            slot->SetPosition(left + slotX, top + slotY);
            slot->SetSize(at->width * cellWidth, at->height * cellHeight);
            marked.emplace_back(i, static_cast<std::int32_t>(markColours.size()));
            markColours.push_back({colour[0], colour[1], colour[2], colour[3]});
        } else {
            slot->SetItem(nullptr, 0, 0);
            slot->SetPosition(-1, -1);
            slot->SetSize(0, 0);
        }
    }
    for (const auto& [i, colourIndex] : marked)
        DrawItemMarks(firstShown + i, x + ColumnLeft(i % columns, columnOffsets), y + RowTop(i / columns), i,
                      markColours[static_cast<std::size_t>(colourIndex)].data(), textColour);
    relayout = 0;
    DrawHighlight(time, x, y, columnOffsets);
    return true;
}

std::int32_t IFACESLOTMGR::SlotInfo(IFACEITEMSLOT* slot, std::uint32_t flags) {
    const std::int32_t index = IndexOfSlot(slot);
    // A slot that is not of this grid gives the slot count, one past the last valid index, so
    // callers must compare before using the result.
    if (index < 0) return static_cast<std::int32_t>(slots.size());
    // Bit 2 of the flags asks for the item's description in the info window as well, if the grid
    // was given one.
    if ((flags & 2) && info) info->BuildItemInfoText(slot->GetItem(), true);
    return index;
}
