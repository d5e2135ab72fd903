/*
 * Implements the start menu's display controls, from plain boxes, images and numbers to wrapped
 * text and draggable sliders. Constructors take coordinates relative to the catalogue's origin and
 * keep shifted copies, which Draw then uses directly. Text is drawn between Begin and End of a
 * font, and is left out when the font is not usable. For the draggable controls, Activate merely
 * marks the start of a drag; the following Draw calls read the mouse, move the position and end
 * the drag when the button state changes. Panel boxes share one static rectangle that glides from
 * box to box.
 */
#include "mainmenu/uicontrol_display.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "definitions/textrscmgr.h"
#include "engine/Bitmap/gfxutil.h"
#include "host/errorlog.h"
#include "host/hostcontext.h"
#include "mainmenu/uigfxcatalogue.h"

namespace uidisplay {

constexpr float kDepth = 1000.0f;
constexpr float kPanelDepth = 1001.0f;
constexpr float kFrameDepth = 1.0f;  // the static text box's frame
constexpr std::uint32_t kFontMode = 2;
constexpr std::uint32_t kFillFlags = 10;
constexpr std::int32_t kTextGroup = 5;

const UIColour kWhite{255, 255, 255, 255};
const UIColour kPanelFrame{90, 90, 90, 255};
const UIColour kClear{0, 0, 0, 0};
const UIColour kText{150, 150, 150, 255};
const UIColour kBar{51, 51, 51, 255};
const UIColour kFocusedBar{102, 102, 102, 255};

void Shift(CUIGfxCatalogue* catalogue, std::int32_t* x, std::int32_t* y) {
    if (catalogue) catalogue->ApplyOrigin(x, y);
}

// Null for a font the catalogue lacks, and for one whose sheet never reached the engine
// (its Begin would throw in the middle of the frame); the text is skipped either way.
FONTBITMAP* FontOf(CUIGfxCatalogue* catalogue, std::int32_t font) {
    FONTBITMAP* bitmap = catalogue && font >= 0 ? catalogue->GetFont(font) : nullptr;
    return bitmap && bitmap->Attached ? bitmap : nullptr;
}

// Four copies a pixel off each side in the colour at 35 % alpha, then the text itself.
void DrawOutlined(FONTBITMAP* bitmap, const char* text, std::int32_t x, std::int32_t y, const UIColour& colour,
                  bool outline) {
    if (outline) {
        // An opaque colour with alpha 255 gives copies of alpha 89.25. They are drawn first so
        // that the text lies over them.
        const UIColour shade(colour.r, colour.g, colour.b, colour.a * 0.35f);
        const std::int32_t offsets[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        for (const auto& offset : offsets)
            bitmap->DrawTextScaled(text, float(x + offset[0]), float(y + offset[1]), kDepth, 1.0f, 1.0f, shade.Get());
    }
    bitmap->DrawTextScaled(text, float(x), float(y), kDepth, 1.0f, 1.0f, colour.Get());
}

// Not a number passes through unchanged, so callers rule out a zero divisor before they divide.
float Limit01(float value) { return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value); }

// Lines of at most n characters (the text's last line may hold one more), broken before
// the last space (which is dropped) or at a newline (dropped too). A run of more than n
// characters without a space has no space to break at: it is cut after n characters, so
// that every line moves the scan on; for the same reason a box too narrow for one
// character still takes one a line.
void WrapByCount(const char* text, std::int32_t n, std::vector<std::string>* lines) {
    n = std::max(n, 1);
    const auto length = std::int32_t(std::strlen(text));
    auto emit = [&](std::int32_t from, std::int32_t count) {
        lines->emplace_back(text + from, std::size_t(std::min(count, CUITextBoxControl::MaxLine)));
    };
    std::int32_t lineStart = 0, lastSpace = -1;
    for (std::int32_t i = 0; i < length;) {
        // Checked before the character at i is looked at, so a space directly after n characters
        // still serves as the break. With n = 5, "hello world" reaches i = 6 with lastSpace 5,
        // emits "hello", and goes on from 6 to emit "world".
        if (i - lineStart > n) {
            if (lastSpace >= lineStart) {
                emit(lineStart, lastSpace - lineStart);
                lineStart = lastSpace + 1;
            } else {
                emit(lineStart, n);
                lineStart += n;
            }
            // Goes back to the new line's start, because characters between the break and i belong
            // to that line and their spaces must be found again. The start has moved by at least
            // one, so the loop ends.
            i = lineStart;
            lastSpace = -1;
            continue;
        }
        if (text[i] == '\n') {
            // An empty count is emitted too, which keeps blank lines: "a\n\nb" gives "a", "" and
            // "b". A newline at the very end adds no further line.
            emit(lineStart, i - lineStart);
            lineStart = i + 1;
            lastSpace = -1;
        } else {
            if (text[i] == ' ') lastSpace = i;
            if (i == length - 1) emit(lineStart, i + 1 - lineStart);
        }
        ++i;
    }
}

}  // namespace uidisplay

// ---- box ----

CUIBoxControl::CUIBoxControl(CUIGfxCatalogue* catalogue, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                             std::int32_t y1, UICOLOUR colour)
    : CUIControl(catalogue), x0(x0), y0(y0), x1(x1), y1(y1), colour(UIColour::From(colour, uidisplay::kWhite)) {
    // The names here are the parameters, still without the origin, since SetHitRect shifts its own
    // copies. The members drawn from are shifted separately below, which is why they need this->.
    SetHitRect(x0, y0, x1, y1);
    uidisplay::Shift(catalogue, &this->x0, &this->y0);
    uidisplay::Shift(catalogue, &this->x1, &this->y1);
}

void CUIBoxControl::SetColour(UICOLOUR colour) {
    // Null keeps the present colour here, whereas in the constructor it picks white.
    if (colour) this->colour = UIColour::From(colour, this->colour);
}

void CUIBoxControl::Draw(float) {
    if (!catalogue) return;
    catalogue->GetGfx()->DrawFrame(x0, y0, uidisplay::kDepth, x1 - x0, y1 - y0, colour.Get(), 0);
}

// ---- panel box ----

UIMorph CUIPBoxControl::morph = {{500, 500, 350, 350}, {500, 500, 350, 350}, {500, 500, 350, 350}, 0.0f};

// The four values are left, right, top, bottom. The starting rectangle is therefore empty, at the
// point (500, 350), and the first panel box made after a reset grows out of it.
void CUIPBoxControl::ResetMorph() {
    morph = UIMorph{{500, 500, 350, 350}, {500, 500, 350, 350}, {500, 500, 350, 350}, 0.0f};
}

float CUIPBoxControl::GetMorphProgress() {
    // Compares the rectangles first, so a box made with the same corners as the one before it
    // counts as finished at once, although its progress has just been set to 0.
    return std::equal(std::begin(morph.current), std::end(morph.current), std::begin(morph.target)) ? 1.0f
                                                                                                     : morph.progress;
}

CUIPBoxControl::CUIPBoxControl(CUIGfxCatalogue* catalogue, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                               std::int32_t y1, UICOLOUR fill, UICOLOUR frame)
    : CUIControl(catalogue),
      x0(x0),
      y0(y0),
      x1(x1),
      y1(y1),
      fill(UIColour::From(fill, uidisplay::kWhite)),
      frame(UIColour::From(frame, uidisplay::kPanelFrame)) {
    SetHitRect(x0, y0, x1, y1);
    uidisplay::Shift(catalogue, &this->x0, &this->y0);
    uidisplay::Shift(catalogue, &this->x1, &this->y1);
    // The box made last decides where the shared rectangle goes; it starts from wherever it is.
    std::copy(std::begin(morph.current), std::end(morph.current), std::begin(morph.start));
    // Both x values come before both y values, unlike the order of the constructor's arguments;
    // Draw relies on this when it takes the width from 1 and 0 and the height from 3 and 2.
    morph.target[0] = float(this->x0);
    morph.target[1] = float(this->x1);
    morph.target[2] = float(this->y0);
    morph.target[3] = float(this->y1);
    morph.progress = 0.0f;
}

void CUIPBoxControl::SetColour(UICOLOUR colour) {
    if (colour) fill = UIColour::From(colour, fill);
}

void CUIPBoxControl::Draw(float dt) {
    // A glide lasts 0.2 seconds: at dt = 0.05 the progress goes up by 0.25 a frame and ends on the
    // fourth. The progress is shared, so each panel box drawn in a frame advances it.
    morph.progress += 5.0f * dt;
    if (morph.progress < 1.0f) {
        // Not pi: the easing keeps the constant it was tuned with.
        const float e = 0.5f + 0.5f * std::sin((morph.progress - 0.5f) * 3.1415956f);
        // The easing is slow at both ends: progress 0.25 gives e of about 0.15, 0.5 gives 0.5 and
        // 0.75 about 0.85.
        for (int i = 0; i < 4; ++i) morph.current[i] = morph.start[i] + (morph.target[i] - morph.start[i]) * e;
    } else {
        // Copies the target instead of computing it, so the two rectangles are exactly equal, as
        // the comparison in GetMorphProgress requires.
        std::copy(std::begin(morph.target), std::end(morph.target), std::begin(morph.current));
        morph.progress = 1.0f;
    }
    if (!catalogue) return;
    const auto left = std::int32_t(morph.current[0]);
    const auto top = std::int32_t(morph.current[2]);
    const auto width = std::int32_t(morph.current[1] - morph.current[0]);
    const auto height = std::int32_t(morph.current[3] - morph.current[2]);
    GFXUTIL* gfx = catalogue->GetGfx();
    gfx->DrawBitmap(nullptr, left, top, uidisplay::kPanelDepth, width, height, fill.Get(), 0);
    gfx->DrawFrame(left + 1, top + 1, uidisplay::kPanelDepth, width - 2, height - 2, frame.Get(), 0);
}

// ---- image ----

CUIImageControl::CUIImageControl(CUIGfxCatalogue* catalogue, std::int32_t image, std::int32_t x, std::int32_t y)
    : CUIControl(catalogue), image(image), x(x), y(y) {
    uidisplay::Shift(catalogue, &this->x, &this->y);
    // Replaces the base's default of 1. A later SetImageFlag still takes effect, because Draw
    // passes on whatever the member holds then.
    imageFlag = 0;
}

void CUIImageControl::Draw(float) { DrawImage(image, x, y, imageFlag); }

// ---- number view ----

CUINumberViewControl::CUINumberViewControl(CUIGfxCatalogue* catalogue, std::int32_t font, std::uint8_t number,
                                           std::int32_t x, std::int32_t y, UICOLOUR colour, bool outline)
    : CUIControl(catalogue),
      font(font),
      x(x),
      y(y),
      number(number),
      colour(UIColour::From(colour, uidisplay::kWhite)),
      outline(outline ? 1 : 0) {
    uidisplay::Shift(catalogue, &this->x, &this->y);
}

void CUINumberViewControl::Draw(float) {
    FONTBITMAP* bitmap = uidisplay::FontOf(catalogue, font);
    if (!bitmap) return;
    // The constructor takes the number as 8 bits, so the longest text is "255" and its terminator.
    char text[8];
    std::snprintf(text, sizeof text, "%d", int(number));
    bitmap->Begin(uidisplay::kFontMode, nullptr);
    const std::int32_t width = bitmap->GetTextWidth(text, 1.0f);
    // The x given is the right edge: a text 18 wide at x = 100 starts at 82, so numbers of
    // different lengths line up on their last digit.
    uidisplay::DrawOutlined(bitmap, text, x - width, y, colour, outline != 0);
    bitmap->End();
}

// ---- static text ----

CUIStaticTextControl::CUIStaticTextControl(CUIGfxCatalogue* catalogue, std::int32_t font, char** text,
                                           std::int32_t x, std::int32_t y, UICOLOUR colour, bool outline)
    : CUIControl(catalogue), font(font), x(x), y(y), colour(UIColour::From(colour, uidisplay::kWhite)), outline(outline ? 1 : 0) {
    uidisplay::Shift(catalogue, &this->x, &this->y);
    // Takes over the caller's text and empties the caller's pointer, so that it has a single
    // owner. It must come from new[], since the destructor uses delete[].
    if (text) {
        this->text = *text;
        *text = nullptr;
    }
}

CUIStaticTextControl::~CUIStaticTextControl() { delete[] text; }

CUIControl* CUIStaticTextControl::AnchorRight() {
    anchorRight = 1;
    return this;
}

void CUIStaticTextControl::Draw(float) {
    FONTBITMAP* bitmap = uidisplay::FontOf(catalogue, font);
    if (!bitmap || !text) return;
    bitmap->Begin(uidisplay::kFontMode, nullptr);
    const std::int32_t width = bitmap->GetTextWidth(text, 1.0f);
    // For a text 50 wide the shift is 0 by default, -50 when anchored right and -25 when centred.
    // Centring is tested last and so wins over the anchor.
    std::int32_t shift = 0;
    if (anchorRight) shift = -width;
    if (centred) shift = -width / 2;
    uidisplay::DrawOutlined(bitmap, text, x + shift, y, colour, outline != 0);
    bitmap->End();
}

// ---- static text box ----

void CUIStaticTextBoxControl::Init(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, UICOLOUR fill,
                                   UICOLOUR frame, UICOLOUR textColour, std::int32_t font) {
    // The hit rectangle is set first because SetHitRect applies the origin itself; the parameters
    // are shifted for drawing only afterwards.
    SetHitRect(x0, y0, x1, y1);
    uidisplay::Shift(catalogue, &x0, &y0);
    uidisplay::Shift(catalogue, &x1, &y1);
    this->x0 = x0;
    this->y0 = y0;
    this->x1 = x1;
    this->y1 = y1;
    this->font = font;
    this->fill = UIColour::From(fill, uidisplay::kClear);
    this->frame = UIColour::From(frame, uidisplay::kClear);
    this->textColour = UIColour::From(textColour, uidisplay::kText);
    // Done once, here: DrawPiece multiplies this height by the line number to place each line.
    // Without a usable font the member is left alone, and Draw skips the text anyway.
    if (FONTBITMAP* bitmap = uidisplay::FontOf(catalogue, font))
        lineHeight = std::int32_t(std::ceil(float(bitmap->FontSize)));
}

CUIStaticTextBoxControl::CUIStaticTextBoxControl(CUIGfxCatalogue* catalogue, std::int32_t x0, std::int32_t y0,
                                                 std::int32_t x1, std::int32_t y1, std::int32_t firstText,
                                                 HOSTCONTEXT* context, UICOLOUR fill, UICOLOUR frame,
                                                 UICOLOUR textColour, std::int32_t font)
    : CUIControl(catalogue) {
    Init(x0, y0, x1, y1, fill, frame, textColour, font);
    TEXTRSCMGR* texts = context ? context->texts : nullptr;
    if (!texts) {
        LogMessage("@WCUIStaticTextBoxControl : no text manager for text %d", int(firstText));
        return;
    }
    // Joins consecutive entries, one line each, up to the first gap: with entries 200 to 202
    // present and 203 absent, a firstText of 200 yields three lines. If the very first is absent
    // the text stays null and the box shows just its fill and frame.
    std::string joined;
    bool any = false;
    // Ids are 16 bits; a manager that answers every id (one without effects does) ends
    // at its "no text" marker or at the end of the range.
    for (std::int32_t id = firstText; id >= 0 && id <= 0xFFFF; ++id) {
        const auto index = static_cast<WORD>(id);
        if (!texts->HasEntry(index, uidisplay::kTextGroup)) break;
        const char* line = texts->GetText(index, uidisplay::kTextGroup);
        if (!line || std::strcmp(line, TEXTRSCMGR::NoText) == 0) break;
        joined += line;
        joined += '\n';
        any = true;
    }
    if (any) text = UICopyText(joined.c_str());
}

CUIStaticTextBoxControl::CUIStaticTextBoxControl(CUIGfxCatalogue* catalogue, std::int32_t x0, std::int32_t y0,
                                                 std::int32_t x1, std::int32_t y1, const char* text, UICOLOUR fill,
                                                 UICOLOUR frame, UICOLOUR textColour, std::int32_t font)
    : CUIControl(catalogue) {
    Init(x0, y0, x1, y1, fill, frame, textColour, font);
    // An empty string is stored as null, which Draw takes as nothing to write.
    if (text && *text) this->text = UICopyText(text);
}

CUIStaticTextBoxControl::~CUIStaticTextBoxControl() { delete[] text; }

// The piece is copied because the font call gets no length and needs a terminated string. The row
// comes from the member line, which Draw must have brought up to date before the call; characters
// beyond MaxPiece are not drawn.
void CUIStaticTextBoxControl::DrawPiece(FONTBITMAP* bitmap, const char* from, std::int32_t length, std::int32_t x) {
    char piece[MaxPiece + 1];
    length = std::clamp(length, 0, MaxPiece);
    std::memcpy(piece, from, std::size_t(length));
    piece[length] = 0;
    bitmap->DrawTextScaled(piece, float(x), float(y0 + line * lineHeight), uidisplay::kDepth, 1.0f, 1.0f, textColour.Get());
}

void CUIStaticTextBoxControl::Draw(float) {
    if (!catalogue) return;
    GFXUTIL* gfx = catalogue->GetGfx();
    gfx->DrawBitmap(nullptr, x0, y0, uidisplay::kDepth, x1 - x0 - 1, y1 - y0 - 1, fill.Get(), 0);
    gfx->DrawFrame(x0 + 1, y0 + 1, uidisplay::kFrameDepth, x1 - x0 - 2, y1 - y0 - 2, frame.Get(), 0);
    FONTBITMAP* bitmap = uidisplay::FontOf(catalogue, font);
    if (bitmap && text) {
        bitmap->Begin(uidisplay::kFontMode, nullptr);
        const std::int32_t wide = x1 - x0 - 5;
        const std::int32_t left = x0 + 2;
        // A word is held back until its end is known: pen is the width already used on the row,
        // word the width of the pending word and start the index of its first character. With wide
        // = 100 and characters 10 wide, "aaaaaa bbbbb" leaves pen at 70 after the space; 70 + 50
        // exceeds 100, so the second word starts a new row.
        std::int32_t pen = 0, word = 0, start = 0;
        line = 0;
        const auto length = std::int32_t(std::strlen(text));
        for (std::int32_t i = 0; i < length; ++i) {
            const char c = text[i];
            const std::int32_t cw = c == '\n' ? 0 : bitmap->GetCharWidth(c, 1.0f);
            if (c == '\n') {
                // The pending word may itself have to wrap before the newline takes effect. The
                // row then advances even when no word is pending, so blank lines keep their
                // height.
                if (pen + word > wide) {
                    ++line;
                    pen = 0;
                }
                DrawPiece(bitmap, text + start, i - start, left + pen);
                ++line;
                pen = word = 0;
                start = i + 1;
            } else if (c == ' ') {
                if (pen + word > wide) {
                    ++line;
                    pen = 0;
                }
                // The space is drawn with its word but left out of the fit test above, so a word
                // that exactly fills the row is not pushed down by the space after it.
                DrawPiece(bitmap, text + start, i + 1 - start, left + pen);
                pen += word + cw;
                word = 0;
                start = i + 1;
            } else {
                word += cw;
                if (word > wide) {
                    // A word wider than the box goes out in pieces at the left edge.
                    if (pen + (word - cw) > wide) ++line;
                    DrawPiece(bitmap, text + start, i + 1 - start, left);
                    ++line;
                    pen = word = 0;
                    start = i + 1;
                }
            }
        }
        // The last word has no space or newline behind it to trigger its drawing, so it is placed
        // here by the same fit test.
        if (word > 0) {
            if (pen + word > wide) {
                ++line;
                pen = 0;
            }
            DrawPiece(bitmap, text + start, length - start, left + pen);
        }
        bitmap->End();
    }
    GFXUTIL_SetClipRect(nullptr);
}

// ---- text box ----

CUITextBoxControl::CUITextBoxControl(CUIGfxCatalogue* catalogue, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                                     std::int32_t y1, const char* text, UICOLOUR frame, UICOLOUR textColour)
    : CUIControl(catalogue),
      text(UICopyText(text)),
      x0(x0),
      y0(y0),
      x1(x1),
      y1(y1),
      frame(UIColour::From(frame, uidisplay::kBar)),
      textColour(UIColour::From(textColour, uidisplay::kText)) {
    // Just the scroll strip at the right reacts to the mouse, not the text. A box from (0, 0) to
    // (200, 100) is hit for x from 188 to 199 and y from 10 to 89.
    SetHitRect(x1 - 12, y0 + 10, x1, y1 - 10);
    uidisplay::Shift(catalogue, &this->x0, &this->y0);
    uidisplay::Shift(catalogue, &this->x1, &this->y1);
}

CUITextBoxControl::~CUITextBoxControl() { delete[] text; }

// The old copy is freed before the new one is made, so the argument must not point into it. The
// scroll position is kept as a fraction, and the line count follows at the next Draw.
void CUITextBoxControl::SetText(const char* text) {
    delete[] this->text;
    this->text = text && *text ? UICopyText(text) : nullptr;
}

void CUITextBoxControl::Step(std::int32_t delta, bool, bool) {
    const std::int32_t content = 10 * lineCount;
    const std::int32_t visible = (y1 - 1) - (y0 + 10);
    if (content <= visible) return;
    const float range = float(content - visible);
    // One step is one line of 10 pixels. With 30 lines and 100 visible pixels the range is 200, so
    // from position 0.5 a delta of 1 gives (100 + 10) / 200 = 0.55. The return above guarantees a
    // range greater than 0.
    position = uidisplay::Limit01(float(std::int32_t(range * position) + 10 * delta) / range);
}

void CUITextBoxControl::Activate(std::int32_t) {
    float x, y;
    std::int32_t buttons;
    GetMouseState(&x, &y, &buttons);
    // The primary button must be down alone; with the secondary held as well the bits are 3 and no
    // drag starts.
    if (buttons == 1 && HitTest(std::int32_t(x), std::int32_t(y))) dragging = 1;
}

void CUITextBoxControl::Draw(float) {
    if (dragging) {
        float x, y;
        std::int32_t buttons;
        GetMouseState(&x, &y, &buttons);
        if (buttons == 1) {
            // There is no hit test here, so a drag goes on when the cursor leaves the strip. For
            // y0 = 0 and y1 = 128 the track is 100, and a cursor at y = 64 gives 0.5. The marker
            // drawn below uses the same height less 28, so keep the two in step.
            const std::int32_t track = y1 - y0 - 28;
            position = track > 0 ? uidisplay::Limit01((y - float(y0 + 14)) / float(track)) : 0.0f;
        } else {
            dragging = 0;
        }
    }
    if (!catalogue) return;
    GFXUTIL* gfx = catalogue->GetGfx();
    gfx->DrawBitmap(nullptr, x0, y0, uidisplay::kDepth, x1 - x0 - 1, y1 - y0 - 1, CUIGfxCatalogue::GetFillColour(), uidisplay::kFillFlags);
    gfx->DrawFrame(x0, y0, uidisplay::kDepth, x1 - x0, y1 - y0, frame.Get(), 0);
    gfx->DrawFrame(x1 - 10, y0, uidisplay::kDepth, 10, y1 - y0, frame.Get(), 0);
    catalogue->SetImageFlag(0);
    catalogue->DrawImage(80, x0, y0);
    catalogue->DrawImage(83, x1 - 32, y1 - 11);
    catalogue->DrawImage(92, x1 - 9, y0);
    catalogue->DrawImage(93, x1 - 7, y0 + 11 + std::int32_t(float(y1 - y0 - 28) * position));
    catalogue->SetImageFlag(1);

    // Every draw wraps afresh; the count is kept for Step.
    std::vector<std::string> lines;
    // Wrapping counts characters, one for every 6 pixels, instead of measuring them: a box 330
    // wide gets 50 a line. A very narrow box gives 0 or less, which WrapByCount raises to 1.
    if (text) uidisplay::WrapByCount(text, (x1 - x0 - 30) / 6, &lines);
    // Stored before the font is checked, so Step knows the content's height even if no text can be
    // drawn.
    lineCount = std::int32_t(lines.size());
    FONTBITMAP* bitmap = uidisplay::FontOf(catalogue, 0);
    if (!bitmap) return;
    const std::int32_t content = 10 * lineCount;
    const std::int32_t visible = (y1 - 1) - (y0 + 10);
    std::int32_t y = y0 + 9;
    // Position 0 shows the top and 1 the end of the text. With 300 pixels of content, 100 visible
    // and position 0.5, the first line moves up by 100. Text that fits is not moved, whatever the
    // position.
    if (content > visible) y -= std::int32_t(float(content - visible) * position);
    const RECT clip{x0 + 2, y0 + 10, x1 - 15, y1 - 1};
    // Lines scrolled partly out are cut at the box's edges, and the right edge stops short of the
    // scroll strip.
    GFXUTIL_SetClipRect(&clip);
    bitmap->Begin(uidisplay::kFontMode, nullptr);
    for (const std::string& piece : lines) {
        bitmap->DrawTextScaled(piece.c_str(), float(x0 + 5), float(y), uidisplay::kDepth, 1.0f, 1.0f, textColour.Get());
        y += 10;
    }
    bitmap->End();
    // Lifts the clip again, so that what is drawn next is not cut to this box.
    GFXUTIL_SetClipRect(nullptr);
}

// ---- show-case and scroll bar ----

CUIShowCaseControl::CUIShowCaseControl(CUIGfxCatalogue* catalogue, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                                       std::int32_t y1, std::int32_t count, UICOLOUR bar, UICOLOUR focusedBar)
    : CUIControl(catalogue),
      count(count),
      x0(x0),
      y0(y0),
      x1(x1),
      y1(y1),
      bar(UIColour::From(bar, uidisplay::kBar)),
      focusedBar(UIColour::From(focusedBar, uidisplay::kFocusedBar)) {
    // The slider lies below the frame, 9 pixels high from y1, and is hit from 3 pixels above it to
    // 4 below.
    SetHitRect(x0, y1 - 3, x1, y1 + 13);
    uidisplay::Shift(catalogue, &this->x0, &this->y0);
    uidisplay::Shift(catalogue, &this->x1, &this->y1);
}

void CUIShowCaseControl::SetPositionFromIndex() {
    // With 5 entries, index 2 gives 2 / 4 = 0.5 and index 4 gives 1. Fewer than two entries would
    // mean dividing by zero or less, so they give 0.
    position = count < 2 ? 0.0f : uidisplay::Limit01(float(index) / float(count - 1));
}

void CUIShowCaseControl::Step(std::int32_t delta, bool wrap, bool) {
    index += delta;
    // Wrapping jumps to the opposite end and does not carry the remainder: with 5 entries, index 3
    // and a delta of 3 lead to 0, not 1.
    if (wrap) {
        if (index < 0)
            index = count - 1;
        else if (index >= count)
            index = 0;
    }
    // Without entries the index stays 0.
    if (index > count - 1) index = count - 1;
    // Must follow the upper limit, which sets the index to -1 when the count is 0.
    if (index < 0) index = 0;
    SetPositionFromIndex();
}

// Leaves the index alone; the next Draw moves it through Drag, from wherever the cursor is by
// then.
void CUIShowCaseControl::Activate(std::int32_t) {
    float x, y;
    std::int32_t buttons;
    GetMouseState(&x, &y, &buttons);
    if (buttons == 1 && HitTest(std::int32_t(x), std::int32_t(y))) dragging = 1;
}

void CUIShowCaseControl::Drag() {
    if (!dragging) return;
    float x, y;
    std::int32_t buttons;
    GetMouseState(&x, &y, &buttons);
    if (buttons != 1) {
        dragging = 0;
        return;
    }
    const std::int32_t track = x1 - x0 - 10;
    const float r = track > 0 ? std::max(0.0f, (x - float(x0 + 5)) / float(track)) : 0.0f;
    // With x0 = 0, x1 = 110 and 5 entries, a cursor at 55 gives r = 0.5 and index 2. At the right
    // end r = 1 gives 5, which the next line brings back to 4. The position is then worked out
    // from the index, so the marker snaps to entries.
    index = std::int32_t(float(count) * std::min(r, 1.0f));
    if (index > count - 1) index = count - 1;
    if (index < 0) index = 0;
    SetPositionFromIndex();
}

// Uses the catalogue unchecked, so both Draw methods test it first.
void CUIShowCaseControl::DrawSlider(std::int32_t y) {
    catalogue->GetGfx()->DrawFrame(x0, y, uidisplay::kDepth, x1 - x0, 9, focused ? focusedBar.Get() : bar.Get(), 0);
}

void CUIShowCaseControl::Draw(float) {
    // Runs before the drawing so that the marker already shows this frame's cursor.
    Drag();
    if (!catalogue) return;
    catalogue->GetGfx()->DrawFrame(x0, y0, uidisplay::kDepth, x1 - x0, y1 - y0 + 1, bar.Get(), 0);
    DrawSlider(y1);
    catalogue->SetImageFlag(0);
    catalogue->DrawImage(74, x0, y0);
    catalogue->DrawImage(93, x0 + std::int32_t(float(x1 - x0 - 9) * position) + 2, y1 + 2);
    catalogue->SetImageFlag(1);
}

CUIScrollBarControl::CUIScrollBarControl(CUIGfxCatalogue* catalogue, std::int32_t x0, std::int32_t y0,
                                         std::int32_t x1, std::int32_t y1, std::int32_t count, UICOLOUR bar,
                                         UICOLOUR focusedBar)
    : CUIShowCaseControl(catalogue, x0, y0, x1, y1, count, bar, focusedBar) {
    // Replaces the strip set by the base constructor, since this control draws its slider at y0
    // and reacts over its whole rectangle.
    SetHitRect(x0, y0, x1, y1);
}

void CUIScrollBarControl::SetValue(std::int32_t value) {
    index = value;
    // A step of 0 brings the value into range and updates the position: with 5 entries, 9 becomes
    // 4 and -2 becomes 0.
    Step(0, false, false);
}

void CUIScrollBarControl::Draw(float) {
    Drag();
    if (!catalogue) return;
    DrawSlider(y0);
    catalogue->SetImageFlag(0);
    catalogue->DrawImage(93, x0 + std::int32_t(float(x1 - x0 - 9) * position) + 2, y0 + 2);
    catalogue->SetImageFlag(1);
}
