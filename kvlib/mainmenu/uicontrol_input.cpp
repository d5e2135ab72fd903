/*
 * Runs the start menu's interactive controls: power bars, four-state buttons, a one-line input, a
 * turning list and a character thumbnail. Constructors pass their unshifted coordinates to
 * SetHitRect and shift the stored drawing position separately. Most of the live behaviour sits in
 * the Draw methods, which poll the mouse or keys, advance timers and states and only then paint,
 * so a control that is not drawn makes no progress. Clicks, typed characters and steps arrive
 * through OnClick, OnChar and Step, which change a value or a target that the next Draw shows.
 * Both button classes share one state step, and they index their pictures or colours with its
 * result.
 */
#include "mainmenu/uicontrol_input.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/Bitmap/gfxutil.h"
#include "engine/Engine/genmgr.h"
#include "host/configmanager.h"
#include "host/frametick.h"
#include "host/hostcontext.h"
#include "mainmenu/uigfxcatalogue.h"
#include "platform/win32/keyboard.h"

namespace {
namespace uiinput {

constexpr float kDepth = 1000.0f;
constexpr std::uint32_t kFilledFlags = 10;
constexpr std::int32_t kCellWidth = 9;        // input and list cells
constexpr std::int32_t kRowHeight = 14;       // list rows
constexpr std::int32_t kCellImage = 21;       // the frame of one cell
constexpr std::int32_t kBarSheet = 2;         // the power bar's two halves
// A held key takes the bar from empty to full in about 0.7 s (1 / 1.4).
constexpr float kBarSpeed = 1.4f;             // per second while an arrow key is held
constexpr float kRepeatDelay = 0.11f;         // seconds held before a button repeats
constexpr std::uint32_t kStepInterval = 125;  // ms between two arrow steps of a list
constexpr std::int32_t kLabelLimit = 127;
constexpr std::int32_t kLabelWidth = 84;

const UIColour kCellFill{51, 51, 51, 255};
const UIColour kTypedColour{77, 177, 102, 255};
const UIColour kIdleTypedColour{57, 94, 66, 255};
const UIColour kMarkedLabel{57, 94, 66, 255};
const UIColour kLabelColour{80, 80, 80, 255};
const UIColour kUnderlineColour{100, 100, 100, 255};

// Indexed by button state, in the order the image button lists its pictures: normal, disabled,
// hover, pressed. Pressed swaps the hover look: black text on green instead of green on black.
const UIColour kDefaultText[4] = {{80, 80, 80, 255}, {50, 50, 50, 255}, {77, 177, 102, 255}, {0, 0, 0, 255}};
const UIColour kDefaultFill[4] = {{0, 0, 0, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}, {77, 177, 102, 255}};
const UIColour kDefaultFrame{51, 51, 51, 255};

// Stands in for a missing list text, so that no item pointer is null and Draw and Activate can
// call strlen unchecked. Allocated with new[] to match the texts the list takes over.
char* Empty() {
    char* text = new char[1];
    text[0] = '\0';
    return text;
}

// One character as a text of its own, at scale 1.
void DrawChar(FONTBITMAP* font, char character, std::int32_t x, std::int32_t y, const UIColour& colour) {
    // Callers wrap their runs of these calls in the font's Begin and End; this helper does
    // neither.
    const char one[2] = {character, '\0'};
    font->DrawTextScaled(one, static_cast<float>(x), static_cast<float>(y), kDepth, 1.0f, 1.0f, colour.Get());
}

// Without a catalogue there is no origin, and the coordinates stay as given.
void Shift(CUIGfxCatalogue* catalogue, std::int32_t* x, std::int32_t* y) {
    if (catalogue) catalogue->ApplyOrigin(x, y);
}

void MouseCell(CUIControl& control, std::int32_t* x, std::int32_t* y, std::int32_t* buttons) {
    float mouseX = 0, mouseY = 0;
    // The position is cut towards zero, not rounded, to give HitTest whole pixels: 12.9 becomes
    // 12.
    control.GetMouseState(&mouseX, &mouseY, buttons);
    *x = static_cast<std::int32_t>(mouseX);
    *y = static_cast<std::int32_t>(mouseY);
}

void PlayHover(CUIGfxCatalogue* catalogue, std::uint32_t sound) {
    HOSTCONTEXT* context = catalogue ? catalogue->GetContext() : nullptr;
    if (context && context->engineManager) context->engineManager->PlaySound(sound, false, 0.9f, 0.0f, 0.0f);
}

}  // namespace uiinput
}  // namespace

// The state step both four-state buttons share, run at the start of their draw.
template <class Button>
void UIQuadStateTrack(Button& button, float dt, bool focusShowsHover) {
    std::int32_t mouseX = 0, mouseY = 0, buttons = 0;
    uiinput::MouseCell(button, &mouseX, &mouseY, &buttons);
    // Apart from the disabled state, the state is worked out anew from the mouse on each draw.
    // Focus and latching are laid over it at the end, so they vanish by themselves one draw after
    // their flag is cleared.
    const bool over = button.HitTest(mouseX, mouseY);
    const bool primary = (buttons & 1) != 0;
    bool repeating = false;
    if (over && button.state != UIStateDisabled) {
        button.state = primary ? UIStatePressed : UIStateHover;
        if (button.autoRepeat && primary) {
            repeating = true;
            // The timer keeps running past the delay, so every later frame clicks again.
            button.holdTimer += dt;
            // With frames of 0.02 s the timer reaches 0.12 on the sixth frame of the press, and
            // that frame makes the first repeat click.
            if (button.holdTimer > uiinput::kRepeatDelay) button.OnClick();
        }
    } else if (!over && button.state != UIStateDisabled) {
        // Leaving the button rearms the sound, so it plays once per visit and not on every frame
        // the mouse rests there.
        button.state = UIStateNormal;
        button.soundArmed = 1;
    }
    button.NotifyFocusListeners();
    // Tested before focus can turn normal into hover, so keyboard focus stays silent. If the mouse
    // comes in with the primary button down, the state is pressed and the sound waits, still
    // armed, until the button is released over the control.
    if (button.state == UIStateHover && button.hoverSound && button.soundArmed) {
        uiinput::PlayHover(button.GetCatalogue(), *button.hoverSound);
        button.soundArmed = 0;
    }
    // Any frame without a repeating press, whether released, moved off or disabled, clears the
    // timer, so the next press waits the full delay again.
    if (!repeating) button.holdTimer = 0.0f;
    if (button.state == UIStateNormal && button.focused && focusShowsHover) button.state = UIStateHover;
    // A disabled button stays disabled: showing it latched must not enable it again.
    if (button.latched && button.state != UIStateDisabled) button.state = UIStatePressed;
}

// ---- power bars

CUIPowerBarControl::CUIPowerBarControl(CUIGfxCatalogue* catalogue, std::int32_t x, std::int32_t y)
    : CUIControl(catalogue), x(x), y(y) {
    // These are the parameters, which hide the members of the same name; the members are shifted
    // on the next line and have to be reached through this.
    SetHitRect(x, y - 3, x + 150, y + 13);
    uiinput::Shift(catalogue, &this->x, &this->y);
}

void CUIPowerBarControl::SetFloatValue(float newValue) {
    // NaN fails both tests and ends at 0.
    value = newValue > 0.0f ? std::min(newValue, 1.0f) : 0.0f;
}

// A press jumps the bar to the mouse and starts a drag that Draw carries on. The base click runs
// here and once more when the drag ends.
void CUIPowerBarControl::OnClick() {
    dragging = 1;
    float mouseX = 0, mouseY = 0;
    std::int32_t buttons = 0;
    GetMouseState(&mouseX, &mouseY, &buttons);
    // The 140 pixels from x + 5 map to 0..1: the mouse at x + 75 gives 0.5. The 5 pixels left at
    // either end of the 150-pixel bar are clamped, which makes exactly 0 and 1 easy to hit.
    SetFloatValue((mouseX - static_cast<float>(x + 5)) / 140.0f);
    CUIControl::OnClick();
}

void CUIPowerBarControl::Draw(float dt) {
    if (focused) {
        // The live key state, so a held key moves the bar every frame.
        if (GetAsyncKeyState(VK_LEFT) & 0x8000) value = std::max(0.0f, value - uiinput::kBarSpeed * dt);
        // Scaled by dt, so the speed does not depend on the frame rate: half a second adds 0.7.
        // Key moves change the value without running the click handler.
        if (GetAsyncKeyState(VK_RIGHT) & 0x8000) value = std::min(1.0f, value + uiinput::kBarSpeed * dt);
    }
    NotifyFocusListeners();
    if (dragging) {
        float mouseX = 0, mouseY = 0;
        std::int32_t buttons = 0;
        GetMouseState(&mouseX, &mouseY, &buttons);
        // Any button keeps the drag going, and the mouse may leave the hit rectangle meanwhile,
        // since only the x position counts.
        if (buttons != 0) {
            SetFloatValue((mouseX - static_cast<float>(x + 5)) / 140.0f);
        } else {
            // The base version is called by name because this class's own OnClick would set
            // dragging again, and the drag would never end.
            dragging = 0;
            CUIControl::OnClick();
        }
    }
    // Keys and dragging have been handled by now, so a missing sheet stops only the painting.
    const CUIGfxCatalogue::Entry* sheet = catalogue ? catalogue->GetEntry(uiinput::kBarSheet) : nullptr;
    if (!sheet || !sheet->bitmap) return;
    // The filled and empty parts share 148 pixels and meet at w. At value 0.5, w is 74: the filled
    // half takes sheet columns 108 to 182, and the empty half takes 182 to 256 and is drawn 74
    // pixels further right.
    const std::int32_t w = static_cast<std::int32_t>(value * 148.0f);
    const RECT filled{108, 0, 108 + w, 10};
    const RECT empty{108 + w, 13, 256, 23};
    GFXUTIL* gfx = catalogue->GetGfx();
    gfx->DrawBitmapPart(sheet->bitmap, &filled, x, y, uiinput::kDepth, nullptr, 42);
    gfx->DrawBitmapPart(sheet->bitmap, &empty, x + w, y, uiinput::kDepth, nullptr, 42);
}

CUIPowerBarControl2::CUIPowerBarControl2(CUIGfxCatalogue* catalogue, std::int32_t x, std::int32_t y, const char* key)
    : CUIPowerBarControl(catalogue, x, y), setting(GetConfigManager()->FindOrRegisterString(key ? key : "")) {
    // Maps the setting's range onto the bar: with a range of 0.5 to 2.5, a setting of 1.0 starts
    // the bar at 0.25.
    const float min = setting->GetMin(), max = setting->GetMax();
    // A setting without a range stands at the bar's minimum rather than dividing by 0.
    SetFloatValue(max > min ? (*setting->GetValueFloat() - min) / (max - min) : 0.0f);
}

// The setting is read only in the constructor; from then on each draw writes the bar's value into
// it, replacing a value set elsewhere. The write comes before the base draw, so a key or drag move
// made in this draw reaches the setting on the next one.
void CUIPowerBarControl2::Draw(float dt) {
    const float min = setting->GetMin(), max = setting->GetMax();
    setting->SetFloat(min + (max - min) * value);
    CUIPowerBarControl::Draw(dt);
}

// ---- four-state buttons

CUIQuadStateImageControl::CUIQuadStateImageControl(CUIGfxCatalogue* catalogue, std::int32_t imageNormal,
                                                   std::int32_t imageDisabled, std::int32_t imageHover,
                                                   std::int32_t imagePressed, std::int32_t x, std::int32_t y,
                                                   const std::uint32_t* hoverSound)
    : CUIControl(catalogue),
      images{imageNormal, imageDisabled, imageHover, imagePressed},
      x(x),
      y(y),
      hoverSound(hoverSound),
      soundArmed(hoverSound ? 1 : 0) {
    // Only the drawing position is prepared; unlike the text button, this constructor sets no hit
    // rectangle, though hovering and the underline depend on one. The sound is kept as a pointer
    // and read when played, so the number it points to must outlive the button.
    uiinput::Shift(catalogue, &this->x, &this->y);
}

// Enabling lifts only the disabled state; a button that is already hovered or pressed keeps its
// look. Returns the control so that calls can be chained.
CUIControl* CUIQuadStateImageControl::SetEnabled(bool enabled) {
    if (!enabled)
        state = UIStateDisabled;
    else if (state == UIStateDisabled)
        state = UIStateNormal;
    return this;
}

void CUIQuadStateImageControl::Draw(float dt) {
    // With the underline on, the underline shows the focus instead of the hover look.
    UIQuadStateTrack(*this, dt, focusUnderline == 0);
    if (!catalogue) return;
    DrawImage(images[state], x, y, imageFlag);
    // The line is placed by the hit rectangle, not by the picture: 2 pixels below it and 5 pixels
    // shorter.
    if (focusUnderline && focused)
        catalogue->GetGfx()->DrawFrame(hitX0, hitY1 + 2, uiinput::kDepth, hitX1 - hitX0 - 5, 1,
                                       uiinput::kUnderlineColour.Get(), 0);
}

CUIQuadStateTextControl::CUIQuadStateTextControl(CUIGfxCatalogue* catalogue, char** text, std::int32_t x0,
                                                 std::int32_t y0, std::int32_t x1, std::int32_t y1,
                                                 const UICOLOUR* textByState, const UICOLOUR* fillByState,
                                                 UICOLOUR frame, const std::uint32_t* hoverSound, std::int32_t font)
    : CUIControl(catalogue),
      x0(x0),
      y0(y0),
      x1(x1),
      y1(y1),
      font(font),
      hasSound(hoverSound ? 1 : 0),
      frameColour(UIColour::From(frame, uiinput::kDefaultFrame)),
      hoverSound(hoverSound) {
    // The button takes the text over and empties the caller's pointer, so that it cannot be freed
    // twice. Without a text, Draw still paints the box and frame.
    if (text) {
        this->text.reset(*text);
        *text = nullptr;
    }
    // Either array may be null, and so may single entries; each gap is filled from the defaults
    // for that state.
    for (int s = 0; s < 4; ++s) {
        textColours[s] = UIColour::From(textByState ? textByState[s] : nullptr, uiinput::kDefaultText[s]);
        fillColours[s] = UIColour::From(fillByState ? fillByState[s] : nullptr, uiinput::kDefaultFill[s]);
    }
    SetHitRect(x0, y0, x1, y1);
    uiinput::Shift(catalogue, &this->x0, &this->y0);
    uiinput::Shift(catalogue, &this->x1, &this->y1);
}

CUIControl* CUIQuadStateTextControl::SetEnabled(bool enabled) {
    if (!enabled)
        state = UIStateDisabled;
    else if (state == UIStateDisabled)
        state = UIStateNormal;
    return this;
}

void CUIQuadStateTextControl::Draw(float dt) {
    UIQuadStateTrack(*this, dt, true);
    if (!catalogue) return;
    GFXUTIL* gfx = catalogue->GetGfx();
    gfx->DrawBitmap(nullptr, x0, y0, uiinput::kDepth, x1 - x0, y1 - y0, fillColours[state].Get(),
                    uiinput::kFilledFlags);
    gfx->DrawFrame(x0, y0, uiinput::kDepth, x1 - x0, y1 - y0, frameColour.Get(), 0);
    FONTBITMAP* bitmap = catalogue->GetFont(font);
    if (!bitmap || !text) return;
    // Takes the text width at scale 1, the scale it is drawn at. For a box from 100 to 200 and a
    // text 40 wide, the text starts at 105 by default, at 130 with alignment 1 and at 155 with
    // alignment 2.
    const std::int32_t width = bitmap->GetTextWidth(text.get(), 1.0f);
    std::int32_t textX = x0 + 5;
    if (alignment == 1)
        textX = x0 + (x1 - x0) / 2 - width / 2;
    else if (alignment == 2)
        textX = x1 - width - 5;
    bitmap->Begin(2, nullptr);
    bitmap->DrawTextScaled(text.get(), static_cast<float>(textX), static_cast<float>(y0 - 1), uiinput::kDepth, 1.0f,
                           1.0f, textColours[state].Get());
    bitmap->End();
}

// ---- input

CUIInputControl::CUIInputControl(CUIGfxCatalogue* catalogue, const char* text, std::int32_t capacity,
                                 std::int32_t cells, std::int32_t x, std::int32_t y, bool masked)
    : CUIControl(catalogue),
      // Room for the terminator at least, so a bad capacity is a field that takes nothing.
      capacity(std::max(capacity, 1)),
      cells(std::max(cells, 0)),
      x(x),
      y(y),
      masked(masked ? 1 : 0) {
    // The buffer starts zeroed, so a field without a text is an empty string. The capacity counts
    // the terminator: 8 holds 7 characters, and a longer initial text is cut to fit.
    this->text = std::make_unique<char[]>(static_cast<std::size_t>(this->capacity));
    if (text) {
        const std::size_t keep = std::min(std::strlen(text), static_cast<std::size_t>(this->capacity - 1));
        std::memcpy(this->text.get(), text, keep);
        this->text[keep] = '\0';
    }
    SetHitRect(x, y - 2, x + uiinput::kCellWidth * this->cells, y + 16);
    uiinput::Shift(catalogue, &this->x, &this->y);
}

void CUIInputControl::OnChar(char character) {
    const std::size_t length = std::strlen(text.get());
    const auto code = static_cast<unsigned char>(character);
    // Backspace removes the last character; the caret has no position of its own and stays at the
    // end.
    if (code == 8) {
        if (length > 0) text[length - 1] = '\0';
        return;
    }
    // Accepts space to 'z' except the backslash, so '{', '|', '}', '~' and everything above are
    // refused. An initial text given to the constructor does not pass this filter.
    if (code < 32 || code > 122 || code == '\\') return;
    if (length >= static_cast<std::size_t>(capacity - 1)) return;
    text[length] = character;
    text[length + 1] = '\0';
}

void CUIInputControl::Draw(float dt) {
    if (!catalogue) return;
    GFXUTIL* gfx = catalogue->GetGfx();
    // With 20 cells, 0.1 s of focus brings the timer to 0.4 and lights 8 cells. The timer runs on
    // past 1, which does no harm because the loop stops at the last cell.
    const std::int32_t lit = static_cast<std::int32_t>(static_cast<float>(cells) * fillTimer);
    for (std::int32_t k = 0; k < cells; ++k) {
        if (focused && k < lit)
            gfx->DrawBitmap(nullptr, x + uiinput::kCellWidth * k, y + 1, uiinput::kDepth, 8, 14,
                            uiinput::kCellFill.Get(), uiinput::kFilledFlags);
        DrawImage(uiinput::kCellImage, x + uiinput::kCellWidth * k, y, imageFlag);
    }
    // The cells light up from the left within a quarter of a second of the focus.
    fillTimer = focused ? fillTimer + 4.0f * dt : 0.0f;

    FONTBITMAP* font = catalogue->GetFont(1);
    if (!font) return;
    const UIColour& colour = focused ? uiinput::kTypedColour : uiinput::kIdleTypedColour;
    const std::int32_t length = static_cast<std::int32_t>(std::strlen(text.get()));
    const std::int32_t end = focused ? length + 1 : length;  // the caret's cell
    // Shows the tail of a text that is too long. With 10 cells and 12 characters, a focused field
    // has end 13 and first 3, so characters 3 to 11 are shown and the caret takes the last cell;
    // unfocused, it shows 2 to 11.
    const std::int32_t first = std::max(0, end - cells);
    // The caret blinks once a second, visible in the second half, by the clock rather than by the
    // time of focus.
    const bool caretShown = GetTimeMs() % 1000 > 500;
    const std::int32_t xWidth = font->GetCharWidth('x', 1.0f);
    font->Begin(2, nullptr);
    for (std::int32_t j = first; j < end; ++j) {
        char shown = text[j];
        std::int32_t nudge = 2;
        // This index is the terminator's place, still inside the buffer; it is reached only with
        // focus, when end goes one past the text.
        if (j == length) {
            if (!caretShown) continue;
            shown = '_';
        } else if (masked) {
            // Tested before the letter 'i', so the stars are evenly spaced whatever they hide.
            shown = '*';
        } else if (shown == 'i') {
            nudge = 4;
        }
        const std::int32_t c = j - first;
        // Half the difference from the width of 'x' centres the character in its cell: if 'x' is 7
        // wide and the character 3, it moves 2 pixels right.
        const std::int32_t px = x + uiinput::kCellWidth * c + nudge + (xWidth - font->GetCharWidth(shown, 1.0f)) / 2;
        uiinput::DrawChar(font, shown, px, y + 2, colour);
    }
    font->End();
}

// ---- list

CUIListControl::CUIListControl(CUIGfxCatalogue* catalogue, std::int32_t x, std::int32_t y, std::int32_t columns,
                               std::int32_t rows, std::int32_t highlightRow)
    : CUIControl(catalogue), x(x), y(y), columns(columns), rows(rows), highlightRow(highlightRow) {
    // Two indices drive the list: selection is the item asked for, and shown is the one standing
    // in the highlight row. Clicks and steps change only selection; Draw lets shown catch up and
    // reports the arrival.
    SetHitRect(x, y, x + uiinput::kCellWidth * columns, y + uiinput::kRowHeight * rows);
    uiinput::Shift(catalogue, &this->x, &this->y);
}

// Takes the text over and empties the caller's pointer; a null text becomes an empty item. Every
// call resets the selection without the callback: with highlight row 3, the first item gives 0 and
// ten items give 3, which puts item 0 in row 0.
void CUIListControl::AddItem(char** text) {
    char* taken = text ? *text : nullptr;
    if (text) *text = nullptr;
    items.emplace_back(taken ? taken : uiinput::Empty());
    // A freshly filled list shows its first items in their own rows.
    selection = shown = std::min(highlightRow, GetItemCount() - 1);
}

// The text still belongs to the list, so the caller must not free it; an index out of range gives
// null.
const char* CUIListControl::GetItem(std::int32_t index) const {
    return index >= 0 && index < GetItemCount() ? items[static_cast<std::size_t>(index)].get() : nullptr;
}

void CUIListControl::OnClick() {
    std::int32_t buttons = 0;
    float mouseX = 0, mouseY = 0;
    GetMouseState(&mouseX, &mouseY, &buttons);
    // An empty list has no row to select.
    if (items.empty() || buttons == 0 ||
        !HitTest(static_cast<std::int32_t>(mouseX), static_cast<std::int32_t>(mouseY)))
        return;
    // Inverts the row formula in Draw. With the top at 100, highlight row 3 and item 5 shown, a
    // click at y 130 gives 30 / 14 + 2 = 4.14, so item 4. Clicks on blank rows go to the first or
    // last item.
    std::int32_t row = static_cast<std::int32_t>((mouseY - static_cast<float>(hitY0)) / uiinput::kRowHeight +
                                                 static_cast<float>(shown - highlightRow));
    row = std::min(std::max(row, 0), GetItemCount() - 1);
    // The item already in the highlight row causes no click.
    if (row == shown) return;
    selection = row;
    CUIControl::OnClick();
}

void CUIListControl::Step(std::int32_t delta, bool, bool immediate) {
    const std::uint32_t now = GetTimeMs();
    // Limits a held arrow key to one step per interval. The unsigned subtraction stays right when
    // the millisecond counter wraps: from 0xFFFFFFFB to 5 it gives 10. Immediate steps skip the
    // wait but still restart it.
    if (!immediate &&
        std::abs(static_cast<std::int32_t>(now - stepTime)) < static_cast<std::int32_t>(uiinput::kStepInterval))
        return;
    selection += delta;
    stepTime = now;
    // Upper limit last: an empty list ends at -1.
    selection = std::min(std::max(selection, 0), GetItemCount() - 1);
}

void CUIListControl::SetValue(std::int32_t value) {
    // A value out of range is ignored. A valid one jumps there without turning the drum and runs
    // the callback at once, even if nothing changed.
    if (value < 0 || value >= GetItemCount()) return;
    selection = shown = value;
    if (selectionCallback) selectionCallback();
}

void CUIListControl::Activate(std::int32_t mode) {
    if (selection < 0 || selection >= GetItemCount()) return;
    char* item = items[static_cast<std::size_t>(selection)].get();
    const std::size_t length = std::strlen(item);
    // Both modes write at fixed places inside the item and never change its length, so shorter
    // items are left alone and the right-aligned text does not move.
    if (length < 27) return;
    if (mode == 0) {
        // Within the item: a 27-character item has no room for the closing bracket.
        static const char kMark[] = "[hit new key]";
        for (std::size_t i = 0; i < sizeof(kMark) - 1 && 15 + i < length; ++i) item[15 + i] = kMark[i];
    } else if (mode == 1) {
        // Keeps the first six characters and blanks the rest.
        std::fill(item + 6, item + length, ' ');
    }
}

void CUIListControl::Draw(float dt) {
    GFXUTIL* gfx = catalogue ? catalogue->GetGfx() : nullptr;
    const std::int32_t lit = static_cast<std::int32_t>(static_cast<float>(columns) * fillTimer);
    const std::int32_t barY = y + uiinput::kRowHeight * highlightRow;
    for (std::int32_t k = 0; gfx && k < columns; ++k) {
        if (focused && k < lit)
            gfx->DrawBitmap(nullptr, x + uiinput::kCellWidth * k, barY + 1, uiinput::kDepth, 8, 14,
                            uiinput::kCellFill.Get(), uiinput::kFilledFlags);
        DrawImage(uiinput::kCellImage, x + uiinput::kCellWidth * k, barY, imageFlag);
    }
    fillTimer = focused ? fillTimer + 4.0f * dt : 0.0f;

    // The drum turns whether or not there is a font to show its items.
    if (shown != selection) {
        // Moves one item per draw: from 3 to 6 takes three draws, and the callback runs in the
        // third only. Resetting the timer makes the highlight row light up afresh after each move.
        shown += shown < selection ? 1 : -1;
        fillTimer = 0.0f;
        if (shown == selection && selectionCallback) selectionCallback();
    }

    FONTBITMAP* font = catalogue ? catalogue->GetFont(0) : nullptr;
    if (!font || items.empty()) return;
    font->Begin(2, nullptr);
    for (std::int32_t i = 0; i < GetItemCount(); ++i) {
        // The row this item falls in; the shown item lands on the highlight row, and items outside
        // the window are skipped.
        const std::int32_t r = i + highlightRow - shown;
        if (r < 0 || r >= rows) continue;
        const float distance = static_cast<float>(std::abs(shown - i));
        // The number of rows on this item's side of the highlight row, at least 1 for a row that
        // passed the test above, so the division is sound. With 7 rows, highlight row 3 and an
        // item 2 below, the fade is 1 - 0.8 * 2 / 4 = 0.6, then 0.42 after the cut for items not
        // shown, an alpha of about 107.
        const float span = static_cast<float>(r < highlightRow ? highlightRow : rows - highlightRow);
        float fade = 1.0f - 0.8f * distance / span;
        if (i != shown) fade *= 0.7f;
        const UIColour colour{77, 177, 102, 255.0f * fade};
        const UIColour shadow{77, 177, 102, 255.0f * fade * 0.3f};
        const char* item = items[static_cast<std::size_t>(i)].get();
        const std::int32_t length = static_cast<std::int32_t>(std::strlen(item));
        const std::int32_t py = y + uiinput::kRowHeight * r + 2;
        for (std::int32_t j = 0; j < length; ++j) {
            const char c = item[j];
            const std::int32_t nudge = c == 'i' ? 4 : c == '*' ? 1 : 2;
            // Aligned to the right: with 30 columns, a 27-character item starts in column 3. An
            // item longer than the columns begins left of x.
            const std::int32_t px = x - 1 + uiinput::kCellWidth * (columns - length + j) + nudge;
            // Four faint copies, one pixel off in each direction, give the character a glow; the
            // character itself goes on last to stay on top.
            uiinput::DrawChar(font, c, px, py + 1, shadow);
            uiinput::DrawChar(font, c, px, py - 1, shadow);
            uiinput::DrawChar(font, c, px - 1, py, shadow);
            uiinput::DrawChar(font, c, px + 1, py, shadow);
            uiinput::DrawChar(font, c, px, py, colour);
        }
    }
    font->End();
}

// ---- character thumbnail

CUICharacterThumbnailControl::CUICharacterThumbnailControl(CUIGfxCatalogue* catalogue, std::int32_t x, std::int32_t y,
                                                           bool marked, const char* name, std::int32_t slot)
    : CUIControl(catalogue), x(x), y(y), marked(marked ? 1 : 0), slot(slot) {
    // An empty slot comes with an empty name: it offers to create a character.
    if (name && *name) {
        // A private copy, so the caller keeps its own text. The name stays null for an empty slot,
        // and Draw tells the two cases apart by that.
        const std::size_t length = std::strlen(name);
        this->name = std::make_unique<char[]>(length + 1);
        std::memcpy(this->name.get(), name, length + 1);
    }
    SetHitRect(x, y, x + 98, y + 84);
    uiinput::Shift(catalogue, &this->x, &this->y);
}

void CUICharacterThumbnailControl::Draw(float) {
    if (!catalogue) return;
    // The mark changes the picture only for an empty slot; with a name it shows just in the
    // label's colour.
    DrawImage(name ? 139 : marked ? 75 : 74, x + 1, y + 1, 0);
    const UIColour& frame = focused ? UIFocusColour : UINoFocusColour;
    catalogue->GetGfx()->DrawFrame(hitX0, hitY0 + 1, uiinput::kDepth, hitX1 - hitX0, hitY1 - hitY0 - 1, frame.Get(),
                                   0);

    FONTBITMAP* font = catalogue->GetFont(1);
    if (!font) return;
    std::string label = name ? name.get() : "<<< create new";
    // Also bounds the loop below, which measures the whole text again for each character it drops.
    if (label.size() > static_cast<std::size_t>(uiinput::kLabelLimit)) label.resize(uiinput::kLabelLimit);
    std::int32_t width = font->GetTextWidth(label.c_str(), 1.0f);
    if (width >= uiinput::kLabelWidth) {
        // Drops characters from the end until the text is narrower than the limit; a dot then
        // marks the cut. The test for empty ends the loop even if the width never falls below the
        // limit.
        while (!label.empty() && width >= uiinput::kLabelWidth) {
            label.pop_back();
            width = font->GetTextWidth(label.c_str(), 1.0f);
        }
        label.push_back('.');
    }
    font->Begin(2, nullptr);
    font->DrawTextScaled(label.c_str(), static_cast<float>(hitX1 - width - 3), static_cast<float>(hitY1),
                         uiinput::kDepth, 1.0f, 1.0f, (marked ? uiinput::kMarkedLabel : uiinput::kLabelColour).Get());
    font->End();
}
