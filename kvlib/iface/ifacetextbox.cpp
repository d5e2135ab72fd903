/*
 * Draws the lines of a text buffer into a box, wrapped to its width. A draw rewraps the buffer
 * first and then takes one of two ways: the plain one lays rows from the top down, the chat one
 * from the bottom up, with an input line if one is due. Both publish the fraction of rows that fit
 * and turn the scroll position back into a row number, which ties wheel and scrollbar to the
 * picture. The input line is either scrolled sideways in a rectangle of its own or wrapped below
 * the text, with a cursor that blinks while the box has the focus.
 */
#include "iface/ifacetextbox.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <utility>

#include "engine/Bitmap/gfxutil.h"
#include "iface/baseiface.h"
#include "iface/hudfunctions.h"
#include "iface/ifacecolorset.h"
#include "iface/ifaceconsole.h"
#include "iface/ifacefontmanager.h"
#include "iface/ifacetextbuffer.h"
#include "iface/ifacetextline.h"

namespace {

// One byte beyond the longest line, for the terminating zero.
constexpr std::int32_t ifacetextbox_RowSize = IFACETEXTBUFFER::MaxLineLength + 1;
constexpr std::uint32_t ifacetextbox_White = 0xFFFFFFFFu;
constexpr std::uint32_t ifacetextbox_NoSubChannel = 0xFFFFFFFFu;

// Takes the member to read rather than a colour, so the set is looked up at each use and a changed
// set shows in the next draw.
std::uint32_t ifacetextbox_Packed(IFACECOLOR IFACECOLORSET::*entry) {
    const IFACECOLORSET* colors = GetIFACEColorSet();
    return colors ? (colors->*entry).Packed() : ifacetextbox_White;
}

const char* ifacetextbox_ChannelName(std::int32_t channel) {
    const char* name = GetChatChannelName(channel, ifacetextbox_NoSubChannel, nullptr, 0);
    return name ? name : "";
}

// The blink of the cursor: on while trunc(2 x time) is odd.
bool ifacetextbox_BlinkOn(float time) {
    // Time 0.6 gives trunc(1.2) = 1, on; time 1.2 gives trunc(2.4) = 2, off. The cursor thus
    // changes every 0.5 of time.
    const double half = std::trunc(2.0 * static_cast<double>(time));
    // An infinite or undefined time has no odd or even half; the cursor stays off.
    if (!std::isfinite(half)) return false;
    return std::fmod(std::fabs(half), 2.0) == 1.0;
}

// Where the cursor of a wrapped text stands: its row and the characters of that row
// before it (the escapes the rows leave out do not count).
struct ifacetextbox_CursorPlace {
    std::int32_t row = 0;
    std::int32_t column = 0;
};

// Walks the typed text (i) and its wrapped rows (k) side by side, since the rows alone do not tell
// which characters were left out. With the rows "ab" and "cd" of "ab cd", cursor 3 passes the
// dropped blank and lands at row 1, column 0.
ifacetextbox_CursorPlace ifacetextbox_Locate(IFACETEXTBUFFER& buffer, const char* text, std::int32_t cursor,
                                             std::int32_t rows) {
    const bool escapes = buffer.EscapesOn();
    auto isEscape = [&](std::int32_t i, bool lineBreakOnly) {
        // Looking one character ahead stays inside the string: text[i] is a backslash here, so at
        // worst the next one is the terminating zero.
        return escapes && text[i] == '\\' && (text[i + 1] == 'n' || (!lineBreakOnly && text[i + 1] == 'r'));
    };
    ifacetextbox_CursorPlace place;
    char row[ifacetextbox_RowSize];
    std::int32_t i = 0;
    for (std::int32_t r = 0; r < rows; ++r) {
        buffer.GetWrappedRow(text, row, sizeof row, r);
        std::int32_t k = 0;
        for (;;) {
            if (text[i] && isEscape(i, false)) {  // the rows leave escapes out
                // Both characters of an escape map to the column where it was left out, as neither
                // has a width on screen.
                if (cursor == i || cursor == i + 1) place = {r, k};
                i += 2;
                continue;
            }
            if (!row[k] || !text[i]) break;
            if (cursor == i) place = {r, k};
            ++i;
            ++k;
        }
        // A cursor on a wrap is first put at the end of this row. If the next row starts at the
        // same index, its first step overwrites that, so the cursor shows at the start of the new
        // row.
        if (cursor == i) place = {r, k};
        // What the wrap dropped between this row and the next.
        if (text[i] == ' ') {
            ++i;
        } else if (text[i] && isEscape(i, true)) {
            if (cursor == i + 1) place = {r, k};
            i += 2;
        }
        // A cursor past the end of the text is held at its last place.
        if (!text[i] && cursor >= i) {
            place = {r, k};
            break;
        }
    }
    return place;
}

}  // namespace

// What one draw hands its helpers. It lives only between the Begin and End calls in Draw, and
// lineHeight is above 0, which the divisions rely on.
struct IFACETEXTBOX::Frame {
    FONTBITMAP* glyphs;
    std::int32_t lineHeight;
    std::int32_t left, top;  // the box on screen
    std::uint32_t colour;    // the glyphs' current colour
};

IFACETEXTBOX::IFACETEXTBOX(IFACEOBJECT* window, const RECT* rect, IFACETEXTBUFFER* buffer, IFACETEXTLINE* inputLine,
                           BYTE plain)
    : IFACECONTROL(window, rect), buffer(buffer), inputLine(inputLine), font(GetIFACEDefaultFont()), plain(plain) {
    canFocus = 1;
}

void IFACETEXTBOX::SetFont(std::shared_ptr<IFACEFont> newFont) {
    font = newFont ? std::move(newFont) : GetIFACEDefaultFont();
    // Rewrapped at once, so row counts and heights asked for before the next draw already fit the
    // new font.
    if (buffer && font && font->GetBitmap()) buffer->WrapLines(font->GetBitmap(), width);
}

// Setting the flag with a null rectangle switches the mode on and keeps the rectangle from before.
void IFACETEXTBOX::SetInputRect(BYTE set, const RECT* rect) {
    inputRectSet = set;
    if (set && rect) inputRect = *rect;
}

// Multiplies the line height of the given font, or of the box's own for null, by the row count of
// the last wrap; passing a font does not rewrap. Three rows at height 12 give 36.
std::int32_t IFACETEXTBOX::GetTextHeight(const IFACEFont* use) {
    if (!use) use = font.get();
    if (!use || !buffer) return 0;
    return use->GetLineHeight() * buffer->GetWrappedLineCount();
}

// DrawRow tests left, then centre, then right, so the first one set wins; with none set no row is
// drawn.
void IFACETEXTBOX::SetAlignment(BYTE left, BYTE centre, BYTE right) {
    leftAligned = left;
    centred = centre;
    rightAligned = right;
}

// A box without a line of its own shares the console's. Null when there is neither, which the
// drawing code treats as nothing typed.
IFACETEXTLINE* IFACETEXTBOX::GetInputLine() const {
    if (inputLine) return inputLine;
    BASEIFACE* hud = GetBASEIFACE();
    IFACECONSOLE* console = hud ? hud->GetConsole() : nullptr;
    return console ? console->GetInputLine() : nullptr;
}

bool IFACETEXTBOX::OnWheelUp(std::int32_t, std::int32_t) {
    // One notch moves by the visible fraction. With 10 of 40 rows visible that is 0.25: position
    // 0.5 becomes 0.25, and in the plain layout the first row goes from 15 to 7.
    IFACESCROLLBARLISTENER::SetPosition(GetPosition() - GetVisibleFraction());
    return true;
}

bool IFACETEXTBOX::OnWheelDown(std::int32_t, std::int32_t) {
    IFACESCROLLBARLISTENER::SetPosition(GetPosition() + GetVisibleFraction());
    return true;
}

bool IFACETEXTBOX::HasTextFocus() {
    if (GetIFACEHudMode() != IFACE_CursorMode) return false;
    IFACECONTROL* focused = GetFocusedControl();
    // With no control focused the box counts as focused too, so several boxes can answer true at
    // the same time.
    return !focused || focused == this;
}

bool IFACETEXTBOX::Draw(float time) {
    // Having nothing to draw is a success, not a failure, for the caller.
    if (!visible || hidden || !buffer) return true;
    // Without a font there is no line height to lay rows out by.
    FONTBITMAP* glyphs = font ? font->GetBitmap() : nullptr;
    const std::int32_t lineHeight = font ? font->GetLineHeight() : 0;
    if (!glyphs || lineHeight <= 0) return true;
    // Repeated at each draw, because text and width may have changed since the last one; the row
    // counts read below belong to this wrap.
    buffer->WrapLines(glyphs, width);
    Frame frame{glyphs, lineHeight, x, y, ifacetextbox_White};
    // x and y are relative to the parent, whose offset turns them into screen coordinates.
    if (parent) parent->AddScreenOffset(&frame.left, &frame.top);
    glyphs->Begin(IFACE_DrawFlags, nullptr);
    const bool drawn = plain ? DrawPlain(frame) : DrawChat(frame, time);
    glyphs->End();
    return drawn;
}

// A centred row 80 wide in a box of 200 starts at 60 + 2 = 62 from the box's left edge. No colour
// is passed, so callers set it on the glyphs beforehand.
void IFACETEXTBOX::DrawRow(Frame& frame, const char* row, std::int32_t rowY) {
    const std::int32_t rowWidth = frame.glyphs->GetTextWidth(row, 1.0f);
    std::int32_t left;
    if (leftAligned)
        left = frame.left + 2;
    else if (centred)
        left = frame.left + (width - rowWidth) / 2 + 2;
    else if (rightAligned)
        left = frame.left + width - rowWidth + 2;
    else
        return;
    frame.glyphs->DrawText(row, static_cast<float>(left), static_cast<float>(frame.top + rowY), 1.0f, nullptr);
}

namespace {

// A line colour of 0 means none of its own, not transparent black.
std::uint32_t ifacetextbox_LineColour(const IFACETEXTLINEREC* line) {
    return line->colour ? line->colour : ifacetextbox_Packed(&IFACECOLORSET::DefaultText);
}

// trunc(position x rows) kept inside the 32-bit range.
std::int32_t ifacetextbox_RowsAt(float position, std::int32_t rows) {
    const double v = std::trunc(static_cast<double>(position) * static_cast<double>(rows));
    // Written as a negated comparison so that an undefined value also ends here and gives 0;
    // converting it to an integer would be undefined behaviour.
    if (!(v >= -2147483648.0)) return 0;
    return v >= 2147483647.0 ? INT32_MAX : static_cast<std::int32_t>(v);
}

}  // namespace

bool IFACETEXTBOX::DrawPlain(Frame& frame) {
    const std::int32_t h = frame.lineHeight;
    // One line height is kept free: a box 100 high with lines of 12 counts 88 / 12 = 7 rows.
    const std::int32_t shown = (height - h) / h;
    const std::int32_t rows = buffer->GetWrappedLineCount();
    // Without rows the division would fail, and the earlier fraction stays.
    if (rows >= 1) SetVisibleFraction(static_cast<float>(shown) / static_cast<float>(rows));
    std::int32_t first = 0;
    // The position spans only the rows that do not fit: 20 rows with 7 shown at position 0.5 start
    // at trunc(6.5) = 6. The clamp absorbs positions outside 0 to 1.
    if (shown < rows) first = std::clamp(ifacetextbox_RowsAt(GetPosition(), rows - shown), 0, rows - shown);
    std::int32_t sum = 0;
    const IFACETEXTLINEREC* line = buffer->GetFirstLine();
    // Skips lines that lie wholly above the first row; sum ends as the number of rows before the
    // line found.
    while (line && sum + line->rows <= first) {
        sum += line->rows;
        line = line->GetNext();
    }
    char row[ifacetextbox_RowSize];
    // Negative when the first row lies inside a line. With first 6, sum 4 and height 12 it is -24:
    // two rows of that line are passed over and the third lands at 0.
    std::int32_t rowY = h * (sum - first);
    for (; line && rowY < height - h; line = line->GetNext()) {
        frame.colour = ifacetextbox_LineColour(line);
        frame.glyphs->SetColor(frame.colour);
        for (std::int32_t r = 0; r < line->rows && rowY < height - h; ++r, rowY += h) {
            if (rowY < 0) continue;
            buffer->GetWrappedRow(line->GetText(), row, sizeof row, r);
            DrawRow(frame, row, rowY);
        }
    }
    return true;
}

bool IFACETEXTBOX::DrawChat(Frame& frame, float time) {
    const std::int32_t h = frame.lineHeight;
    IFACETEXTLINE* line = GetInputLine();
    const char* typed = line ? line->GetText() : "";
    const std::int32_t inputRows = buffer->CountWrappedRows(typed);
    const std::int32_t mode = buffer->GetDisplayMode();
    // The top of the lowest text row. At height 100, lines of 12 and two wrapped input rows it is
    // 64, and the input starts right below at 76; without wrapped input it is 88.
    const std::int32_t bottom = (inputRectSet || mode == 0) ? height - h : height - h * (inputRows + 1);
    const std::int32_t shown = bottom / h;
    const std::int32_t rows = buffer->GetWrappedLineCount();
    if (rows >= 1) SetVisibleFraction(static_cast<float>(shown) / static_cast<float>(rows));
    // With 20 rows and 5 shown, position 1 ends at row 20 and position 0.5 at 5 + 7 = 12. If all
    // rows fit, the product is not positive and the last row is simply the count.
    const std::int32_t lastRow = std::min(shown + std::max(0, ifacetextbox_RowsAt(GetPosition(), rows - shown)), rows);

    // The line holding the last shown row ends at the bottom; older ones go upward.
    char row[ifacetextbox_RowSize];
    std::int32_t rowY = bottom;
    for (const IFACETEXTLINEREC* at = buffer->FindLineByRow(lastRow); at && rowY >= 1; at = at->GetPrevious()) {
        frame.colour = ifacetextbox_LineColour(at);
        frame.glyphs->SetColor(frame.colour);
        for (std::int32_t r = at->rows - 1; r >= 0 && rowY >= 1; --r, rowY -= h) {
            buffer->GetWrappedRow(at->GetText(), row, sizeof row, r);
            DrawRow(frame, row, rowY);
        }
    }

    const bool blinkOn = HasTextFocus() && ifacetextbox_BlinkOn(time);
    // A rectangle takes precedence over the display mode; without one, mode 0 shows no input at
    // all.
    if (inputRectSet)
        DrawInputInRect(frame, line, blinkOn);
    else if (mode != 0)
        DrawInputWrapped(frame, line, inputRows, blinkOn);
    return true;
}

// A marked line comes first and gives its channel and sender. Otherwise the prefix names the
// channel the HUD reports as the chat target, and stays empty in display mode 0. Longer text is
// cut to the given size.
void IFACETEXTBOX::BuildPrefix(char* prefix, std::int32_t size) {
    if (!prefix || size <= 0) return;
    prefix[0] = '\0';
    if (!buffer) return;
    std::int32_t index = -1, kind = -1;
    const char* sender = nullptr;
    buffer->GetMarkedLine(&index, &kind, &sender);
    if (index != -1) {
        std::snprintf(prefix, static_cast<std::size_t>(size), "%s : %s ", ifacetextbox_ChannelName(kind),
                      sender && *sender ? sender : "<unknown>");
        return;
    }
    if (buffer->GetDisplayMode() == 0) return;
    // {channel, target}; what the HUD leaves unanswered reads as channel 0.
    std::int32_t target[2] = {0, 0};
    if (BASEIFACE* hud = buffer->GetHud()) hud->HandleMessage(HudChatTarget, sizeof target, target);
    if (target[0] == 5 && target[1] > 0) {
        char own[PrefixSize] = {};
        // The target is a bit mask, and its lowest set bit names the sub-channel: 12, binary 1100,
        // gives 2. The check above keeps 0 out, for which the count would be 32.
        const auto subChannel = static_cast<std::uint32_t>(std::countr_zero(static_cast<std::uint32_t>(target[1])));
        GetChatChannelName(5, subChannel, own, sizeof own);
        std::snprintf(prefix, static_cast<std::size_t>(size), "%s ", own);
        return;
    }
    std::snprintf(prefix, static_cast<std::size_t>(size), "%s ", ifacetextbox_ChannelName(target[0]));
}

void IFACETEXTBOX::DrawInputInRect(Frame& frame, IFACETEXTLINE* line, bool blinkOn) {
    FONTBITMAP* glyphs = frame.glyphs;
    const std::int32_t top = frame.top + inputRect.top;
    const std::int32_t right = frame.left + inputRect.right;
    std::int32_t left = frame.left + inputRect.left;
    char prefix[PrefixSize];
    BuildPrefix(prefix, sizeof prefix);
    if (prefix[0]) {
        glyphs->DrawText(prefix, static_cast<float>(left), static_cast<float>(top), 1.0f, nullptr);
        left += glyphs->GetTextWidth(prefix, 1.0f);
    }
    frame.colour = ifacetextbox_Packed(HasTextFocus() ? &IFACECOLORSET::DefaultTextEffect : &IFACECOLORSET::DefaultText);
    glyphs->SetColor(frame.colour);
    if (buffer->GetDisplayMode() != 0) {
        glyphs->DrawText(">", static_cast<float>(left), static_cast<float>(top), 1.0f, nullptr);
        left += glyphs->GetTextWidth(">", 1.0f);
    }
    // Without a line the prefix and the ">" still stand, as they do not depend on typed text.
    if (!line) return;
    const char* text = line->GetText();
    const std::int32_t length = line->GetLength();
    // The indices below go straight into the text, so a cursor outside it is brought back first.
    const std::int32_t cursor = std::clamp(line->GetCursor(), 0, length);
    auto charWidth = [&](std::int32_t i) { return glyphs->GetCharWidth(text[i], 1.0f); };
    auto widthBetween = [&](std::int32_t from, std::int32_t to) {
        std::int32_t sum = 0;
        for (std::int32_t i = from; i < to; ++i) sum += charWidth(i);
        return sum;
    };
    // Keep the cursor inside the rectangle: drop characters from the front while the
    // text up to it reaches the right edge; a cursor before the first shown character
    // becomes the first.
    std::int32_t start = std::clamp(inputScrollStart, 0, length);
    // With left 100, right 160 and characters 10 wide, cursor 8 moves start from 0 to 3: the five
    // characters before the cursor then end at 150, inside the edge.
    if (cursor < start) {
        start = cursor;
    } else {
        while (start < cursor && left + widthBetween(start, cursor) >= right) ++start;
    }
    // Kept for the next draw, so the text stays still while the cursor moves within the visible
    // part.
    inputScrollStart = start;
    lastCursor = cursor;
    std::int32_t at = left;
    for (std::int32_t i = start; i < length; ++i) {
        const std::int32_t w = charWidth(i);
        // A character that would touch the right edge is left out whole, together with all that
        // follow.
        if (at + w >= right) break;
        // Drawn one at a time, so that the positions are the same sums of character widths that
        // place the cursor.
        const char one[2] = {text[i], '\0'};
        glyphs->DrawText(one, static_cast<float>(at), static_cast<float>(top), 1.0f, nullptr);
        at += w;
    }
    if (blinkOn)
        glyphs->DrawText("_", static_cast<float>(left + widthBetween(start, cursor)), static_cast<float>(top), 1.0f,
                         nullptr);
}

void IFACETEXTBOX::DrawInputWrapped(Frame& frame, IFACETEXTLINE* line, std::int32_t rows, bool blinkOn) {
    FONTBITMAP* glyphs = frame.glyphs;
    const std::int32_t h = frame.lineHeight;
    // The block of input rows ends at the lower edge of the box, filling the space DrawChat kept
    // free under its text.
    const std::int32_t top = frame.top + height - h * rows;
    frame.colour = ifacetextbox_Packed(HasTextFocus() ? &IFACECOLORSET::DefaultTextEffect : &IFACECOLORSET::DefaultText);
    glyphs->SetColor(frame.colour);
    glyphs->DrawText(">", static_cast<float>(frame.left + 2), static_cast<float>(top), 1.0f, nullptr);
    // All rows start behind the ">", so continued ones line up under the first.
    const std::int32_t left = frame.left + 2 + glyphs->GetTextWidth(">", 1.0f);
    const char* text = line ? line->GetText() : "";
    char row[ifacetextbox_RowSize];
    for (std::int32_t r = 0; r < rows; ++r) {
        buffer->GetWrappedRow(text, row, sizeof row, r);
        glyphs->DrawText(row, static_cast<float>(left), static_cast<float>(top + r * h), 1.0f, nullptr);
    }
    if (!blinkOn || !line) return;
    const ifacetextbox_CursorPlace place = ifacetextbox_Locate(*buffer, text, line->GetCursor(), rows);
    buffer->GetWrappedRow(text, row, sizeof row, place.row);
    // Cutting the row at the cursor's column makes its width the cursor's offset: column 2 of
    // "hello" measures "he". The clamp keeps the write inside the array.
    row[std::clamp(place.column, 0, static_cast<std::int32_t>(sizeof row) - 1)] = '\0';
    glyphs->DrawText("_", static_cast<float>(left + glyphs->GetTextWidth(row, 1.0f)),
                     static_cast<float>(top + place.row * h), 1.0f, nullptr);
}
