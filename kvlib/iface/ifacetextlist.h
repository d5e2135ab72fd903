// A scrolling list of one-line rows with a fixed capacity, a selected row, and a colour
// and a user value per row; rows too wide for the list are cut with " ..." and show
// their whole text as a tooltip. The list is its own scroll model (position 0 = first
// row) and tells its listener when the selection may have changed. Every list draws
// with the shared list font, which is the current GUI font.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "iface/ifacecontrol.h"

class IFACEFont;
class IFACETEXTLIST;

class IFACETEXTLISTLISTENER {
public:
    virtual ~IFACETEXTLISTLISTENER() = default;
    virtual void OnListChanged(IFACETEXTLIST* list) = 0;
};

struct IFACETEXTLISTROW {
    static constexpr std::int32_t OwnText = 1;
    static constexpr std::int32_t ResourceText = 2;

    std::int32_t kind = OwnText;
    std::string text;  // kind 1; kept for reuse after a Clear
    bool hasText = false;
    std::uint16_t textId = 0, textGroup = 0;  // kind 2
    std::uint32_t colour = 0;                 // 0xAARRGGBB
    std::int32_t userValue = 0;
};

class IFACETEXTLIST : public IFACECONTROL, public IFACESCROLLBARLISTENER {
public:
    static constexpr std::int32_t CutLength = 255;
    static constexpr const char* CutMark = " ...";

    // A capacity below 0 holds no rows. The listener (not owned, may be null) hears the
    // new list at once.
    IFACETEXTLIST(IFACEOBJECT* window, const RECT* rect, std::int32_t capacity, IFACETEXTLISTLISTENER* listener);

    using IFACEOBJECT::SetPosition;
    using IFACESCROLLBARLISTENER::SetPosition;

    bool Draw(float time) override;
    // A selection that is no row (none included) becomes none, and the listener hears of
    // it, every frame.
    bool Update(float dt) override;
    // Focus, then the row under the cursor is selected, even past the last row.
    bool OnRelease(std::int32_t x, std::int32_t y) override;
    bool OnWheelUp(std::int32_t x, std::int32_t y) override;
    bool OnWheelDown(std::int32_t x, std::int32_t y) override;
    // The whole text of a row that was cut; false for a row that fits.
    bool GetTooltip(std::int32_t x, std::int32_t y, std::int32_t size, char* buffer) override;

    // The new row's index; -1 when the list is full.
    std::int32_t AddLine(const char* text);
    // No rows and no selection; the row buffers stay for reuse.
    void Clear();
    std::int32_t GetCount() const { return count; }
    std::int32_t GetSelection() const { return selection; }
    std::int32_t GetCapacity() const { return static_cast<std::int32_t>(rows.size()); }
    // Null out of range or without text.
    const char* GetRowText(std::int32_t index) const;
    std::int32_t GetRowData(std::int32_t index) const;
    void SetRowData(std::int32_t index, std::int32_t value);
    void SetRowColor(std::int32_t index, const float* rgba);
    // Replaces the shared list font (the current GUI font) when given.
    void SetFont(std::shared_ptr<IFACEFont> font);
    // Null out of range of the capacity.
    IFACETEXTLISTROW* GetRow(std::int32_t index);

    std::int32_t GetLineHeight() const { return lineHeight; }
    std::int32_t GetVisibleRows() const { return visibleRows; }
    std::int32_t GetFirstRow() const { return firstRow; }

private:
    void ResetRow(IFACETEXTLISTROW& row) const;
    // The row under a screen y; may be past the last row or negative.
    std::int32_t RowAt(std::int32_t screenY) const;
    void Tell() {
        if (listener) listener->OnListChanged(this);
    }

    IFACETEXTLISTLISTENER* listener;
    std::vector<IFACETEXTLISTROW> rows;  // the capacity
    std::int32_t count = 0;
    std::int32_t selection = -1;
    std::int32_t lineHeight = 0;
    std::int32_t visibleRows = 0;
    std::int32_t firstRow = 0;
};
