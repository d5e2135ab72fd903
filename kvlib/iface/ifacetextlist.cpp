/*
 * Keeps a fixed array of rows, the first count of them in use, and draws the slice chosen by the
 * scroll position. Draw works out the first row, the number of visible rows and the visible
 * fraction; clicks, tooltips and wheel steps rely on those results until the next Draw. A click
 * may select a row that does not exist, which Update later turns into no selection. Construction,
 * Clear and clicks tell the listener, while AddLine does not.
 */
#include "iface/ifacetextlist.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "definitions/textrscmgr.h"
#include "engine/Bitmap/gfxutil.h"
#include "host/hostcontext.h"
#include "iface/ifacecolorset.h"
#include "iface/ifacefontmanager.h"

namespace {

std::uint32_t ifacetextlist_Packed(IFACECOLOR IFACECOLORSET::*entry) {
    const IFACECOLORSET* colors = GetIFACEColorSet();
    return colors ? (colors->*entry).Packed() : 0xFFFFFFFFu;
}

std::int32_t ifacetextlist_LineHeight(const std::shared_ptr<IFACEFont>& font) {
    return font ? font->GetLineHeight() : 0;
}

}  // namespace

IFACETEXTLIST::IFACETEXTLIST(IFACEOBJECT* window, const RECT* rect, std::int32_t capacity,
                             IFACETEXTLISTLISTENER* listener)
    : IFACECONTROL(window, rect), listener(listener), rows(static_cast<std::size_t>(capacity > 0 ? capacity : 0)) {
    for (IFACETEXTLISTROW& row : rows) ResetRow(row);
    lineHeight = ifacetextlist_LineHeight(GetIFACEDefaultFont());
    // The listener is called from inside the constructor, so the rows and the line height must be
    // ready before this; a class derived from the list is not yet built at this point.
    Tell();
}

void IFACETEXTLIST::ResetRow(IFACETEXTLISTROW& row) const {
    row.kind = IFACETEXTLISTROW::OwnText;
    row.text.clear();
    row.hasText = false;
    row.textId = row.textGroup = 0;
    row.colour = ifacetextlist_Packed(&IFACECOLORSET::DefaultText);
    row.userValue = 0;
}

std::int32_t IFACETEXTLIST::AddLine(const char* text) {
    if (count >= GetCapacity()) return -1;
    IFACETEXTLISTROW& row = rows[static_cast<std::size_t>(count)];
    // A row of another kind starts afresh; an own-text row keeps its buffer.
    if (row.kind != IFACETEXTLISTROW::OwnText) ResetRow(row);
    // For an own-text row only the text is written: its colour and user value stay as the last use
    // left them until they are set again. Null becomes an empty string, which still counts as
    // text.
    row.text.assign(text ? text : "");
    row.hasText = true;
    return count++;
}

void IFACETEXTLIST::Clear() {
    count = 0;
    selection = -1;
    Tell();
}

// The bound is the capacity and not count, so unused rows can be reached too. A row is turned into
// resource text after AddLine has handed it out, because AddLine resets a row of that kind.
IFACETEXTLISTROW* IFACETEXTLIST::GetRow(std::int32_t index) {
    if (index < 0 || index >= GetCapacity()) return nullptr;
    return &rows[static_cast<std::size_t>(index)];
}

// The pointer to an own text holds only until that row's text is changed; a resource text is
// looked up anew on each call.
const char* IFACETEXTLIST::GetRowText(std::int32_t index) const {
    if (index < 0 || index >= count) return nullptr;
    const IFACETEXTLISTROW& row = rows[static_cast<std::size_t>(index)];
    if (row.kind == IFACETEXTLISTROW::OwnText) return row.hasText ? row.text.c_str() : nullptr;
    if (row.kind != IFACETEXTLISTROW::ResourceText) return nullptr;
    HOSTCONTEXT* context = GetIFACEContext();
    return (context && context->texts) ? context->texts->GetText(row.textId, row.textGroup) : nullptr;
}

std::int32_t IFACETEXTLIST::GetRowData(std::int32_t index) const {
    if (index < 0 || index >= count) return 0;
    return rows[static_cast<std::size_t>(index)].userValue;
}

void IFACETEXTLIST::SetRowData(std::int32_t index, std::int32_t value) {
    if (index < 0 || index >= count) return;
    rows[static_cast<std::size_t>(index)].userValue = value;
}

void IFACETEXTLIST::SetRowColor(std::int32_t index, const float* rgba) {
    if (index < 0 || index >= count || !rgba) return;
    rows[static_cast<std::size_t>(index)].colour = PackIFACEColor(rgba);
}

void IFACETEXTLIST::SetFont(std::shared_ptr<IFACEFont> font) {
    if (!font) return;
    // Has to come before the move below, which leaves font empty.
    lineHeight = ifacetextlist_LineHeight(font);
    SetIFACEDefaultFont(std::move(font));
}

std::int32_t IFACETEXTLIST::RowAt(std::int32_t screenY) const {
    // Without a font the rows have no height: no row is under any point.
    if (lineHeight <= 0) return -1;
    std::int32_t listX = x, listY = y;
    if (parent) parent->AddScreenOffset(&listX, &listY);
    // With the list's top at 100, line height 12 and first row 3, a screen y of 130 gives 30 / 12
    // = 2 and so row 5.
    return (screenY - listY) / lineHeight + firstRow;
}

bool IFACETEXTLIST::Update(float) {
    if (selection < 0 || selection >= count) {
        selection = -1;
        Tell();
    }
    return true;
}

bool IFACETEXTLIST::OnRelease(std::int32_t pointX, std::int32_t pointY) {
    IFACECONTROL::OnRelease(pointX, pointY);
    // Stored without a range check, so the listener may hear of a selection for which GetRowText
    // returns null; the next Update replaces it with -1.
    selection = RowAt(pointY);
    Tell();
    return true;
}

bool IFACETEXTLIST::OnWheelUp(std::int32_t, std::int32_t) {
    // One notch moves the position by the share of rows in view at the last Draw: 0.25 when 10 of
    // 40 rows fit.
    IFACESCROLLBARLISTENER::SetPosition(GetPosition() - GetVisibleFraction());
    return true;
}

bool IFACETEXTLIST::OnWheelDown(std::int32_t, std::int32_t) {
    IFACESCROLLBARLISTENER::SetPosition(GetPosition() + GetVisibleFraction());
    return true;
}

bool IFACETEXTLIST::GetTooltip(std::int32_t, std::int32_t pointY, std::int32_t size, char* buffer) {
    if (!buffer || size <= 0) return false;
    const char* text = GetRowText(RowAt(pointY));
    const std::shared_ptr<IFACEFont>& font = GetIFACEDefaultFont();
    FONTBITMAP* glyphs = font ? font->GetBitmap() : nullptr;
    // The same width test as in Draw, so the tooltip appears for just those rows that are drawn
    // cut. The buffer stays untouched when the answer is false.
    if (!text || !glyphs || glyphs->GetTextWidth(text, 1.0f) <= width) return false;
    const std::size_t n = strnlen(text, static_cast<std::size_t>(size) - 1);
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
    return true;
}

bool IFACETEXTLIST::Draw(float time) {
    if (!visible) return true;
    // Only whole lines count: a height of 125 at line height 12 shows 10 rows.
    std::int32_t shown = lineHeight > 0 ? height / lineHeight : 0;
    SetVisibleFraction(count > 0 ? static_cast<float>(shown) / static_cast<float>(count) : 1.0f);
    // Position 0.5 with 40 rows and 10 shown gives 0.5 x 30 = 15, so rows 15 to 24 are drawn;
    // position 1 ends on the last row. With fewer rows than fit, the product is zero or negative
    // and the list starts at row 0.
    const double first = std::trunc(static_cast<double>(GetPosition()) * static_cast<double>(count - shown));
    firstRow = first > 0.0 ? static_cast<std::int32_t>(first) : 0;
    if (firstRow + shown > count) shown = count - firstRow;
    visibleRows = shown;

    const bool drawn = IFACEOBJECT::Draw(time);
    const std::shared_ptr<IFACEFont>& font = GetIFACEDefaultFont();
    FONTBITMAP* glyphs = font ? font->GetBitmap() : nullptr;
    if (!glyphs || shown <= 0) return drawn;
    std::int32_t left = x, top = y;
    if (parent) parent->AddScreenOffset(&left, &top);

    // The highlight goes under the selected row's text.
    const std::int32_t selectedAt = selection - firstRow;
    if (selectedAt >= 0 && selectedAt < shown && GetRowText(selection)) {
        HOSTCONTEXT* context = GetIFACEContext();
        GFXUTIL gfx(context ? context->engineManager : nullptr);
        const IFACECOLORSET* colors = GetIFACEColorSet();
        const float white[4] = {255.0f, 255.0f, 255.0f, 255.0f};
        gfx.DrawBitmap(nullptr, left - 1, top + selectedAt * lineHeight + 1, 1.0f, width, lineHeight,
                       colors ? static_cast<const float*>(colors->HighlightBackground) : white, IFACE_DrawFlags);
    }

    const std::int32_t markWidth = glyphs->GetTextWidth(CutMark, 1.0f);
    // Lives outside the loop because text may point into it until the row is drawn.
    std::string cut;
    glyphs->Begin(IFACE_DrawFlags, nullptr);
    for (std::int32_t i = 0; i < shown; ++i) {
        const std::int32_t index = firstRow + i;
        const char* text = GetRowText(index);
        if (!text) continue;
        if (glyphs->GetTextWidth(text, 1.0f) > width) {
            // At most 255 characters are kept before trimming from the end. In a list narrower
            // than the mark the trimming stops at the empty string and the mark alone is drawn.
            cut.assign(text, strnlen(text, CutLength));
            while (!cut.empty() && glyphs->GetTextWidth(cut.c_str(), 1.0f) > width - markWidth) cut.pop_back();
            cut += CutMark;
            text = cut.c_str();
        }
        glyphs->SetColor(index == selection ? ifacetextlist_Packed(&IFACECOLORSET::HighlightText)
                                            : rows[static_cast<std::size_t>(index)].colour);
        glyphs->DrawText(text, static_cast<float>(left), static_cast<float>(top + i * lineHeight), 1.0f, nullptr);
    }
    glyphs->End();
    return drawn;
}
