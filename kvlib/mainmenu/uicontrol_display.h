// The start menu's display controls: frames, the morphing panel box, images, numbers,
// single-line texts, the word-wrapped text box, the scrolling text window, and the
// show-case and scroll-bar sliders. Positions given to a constructor are shifted by the
// catalogue's origin at that moment; a null colour picks the default named beside it
// (a required colour given as null is opaque white, as the drawing service takes null).
#pragma once

#include <cstdint>

#include "mainmenu/uicontrol.h"

class FONTBITMAP;
struct HOSTCONTEXT;

// A one-pixel frame; as a focus listener it takes the other control's focus colour.
class CUIBoxControl : public CUIControl {
public:
    CUIBoxControl(CUIGfxCatalogue* catalogue, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                  UICOLOUR colour);
    void SetColour(UICOLOUR colour) override;  // null keeps the colour
    void Draw(float dt) override;
    const UIColour& GetColour() const { return colour; }

private:
    std::int32_t x0, y0, x1, y1;
    UIColour colour;
};

// The morph every panel box shares; rectangles are x0, x1, y0, y1.
struct UIMorph {
    float current[4];
    float start[4];
    float target[4];
    float progress;
};

// A filled, framed rectangle. All panel boxes draw at the shared morph's current
// rectangle, which moves in 0.2 s from where it was to the box constructed last.
class CUIPBoxControl : public CUIControl {
public:
    CUIPBoxControl(CUIGfxCatalogue* catalogue, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                   UICOLOUR fill, UICOLOUR frame = nullptr);  // frame (90, 90, 90, 255)
    void SetColour(UICOLOUR colour) override;  // the fill; null keeps it
    void Draw(float dt) override;

    // 1 once the current rectangle is the target, else the progress.
    static float GetMorphProgress();
    static const UIMorph& GetMorph() { return morph; }
    // The state before the first panel box: every rectangle the point (500, 350).
    static void ResetMorph();

private:
    static UIMorph morph;
    std::int32_t x0, y0, x1, y1;
    UIColour fill;
    UIColour frame;
};

// One catalogue image, drawn with the control's image flag (0 after construction).
class CUIImageControl : public CUIControl {
public:
    CUIImageControl(CUIGfxCatalogue* catalogue, std::int32_t image, std::int32_t x, std::int32_t y);
    void Draw(float dt) override;

private:
    std::int32_t image;
    std::int32_t x, y;
};

// A number that ends at x, optionally outlined in its colour at 35 % alpha.
class CUINumberViewControl : public CUIControl {
public:
    CUINumberViewControl(CUIGfxCatalogue* catalogue, std::int32_t font, std::uint8_t number, std::int32_t x,
                         std::int32_t y, UICOLOUR colour, bool outline);
    void Draw(float dt) override;

private:
    std::int32_t font;
    std::int32_t x, y;
    std::uint8_t number;
    UIColour colour;
    std::uint8_t outline;
};

// One line of text starting at x, centred on it (AlignCenter) or ending at it (AnchorRight).
class CUIStaticTextControl : public CUIControl {
public:
    // Takes the text over (freed with delete[]); *text is emptied.
    CUIStaticTextControl(CUIGfxCatalogue* catalogue, std::int32_t font, char** text, std::int32_t x, std::int32_t y,
                         UICOLOUR colour, bool outline);
    ~CUIStaticTextControl() override;
    void Draw(float dt) override;
    CUIControl* AnchorRight() override;
    const char* GetText() const { return text; }

private:
    std::int32_t font;
    std::int32_t x, y;
    char* text = nullptr;  // owned
    UIColour colour;
    std::uint8_t outline;
    std::uint8_t anchorRight = 0;
};

// A filled, framed box with its text wrapped at word ends by pixel width.
class CUIStaticTextBoxControl : public CUIControl {
public:
    // The texts first, first + 1, ... of group 5 of the context's text manager, each
    // followed by a newline, up to the first id it does not have. Fill (0, 0, 0, 0),
    // frame (0, 0, 0, 0), text (150, 150, 150, 255).
    CUIStaticTextBoxControl(CUIGfxCatalogue* catalogue, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                            std::int32_t y1, std::int32_t firstText, HOSTCONTEXT* context, UICOLOUR fill,
                            UICOLOUR frame, UICOLOUR textColour, std::int32_t font);
    // The text is copied; null or empty gives none.
    CUIStaticTextBoxControl(CUIGfxCatalogue* catalogue, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                            std::int32_t y1, const char* text, UICOLOUR fill, UICOLOUR frame, UICOLOUR textColour,
                            std::int32_t font);
    ~CUIStaticTextBoxControl() override;
    void Draw(float dt) override;
    const char* GetText() const { return text; }
    std::int32_t GetLineHeight() const { return lineHeight; }

    static constexpr std::int32_t MaxPiece = 255;

private:
    void Init(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, UICOLOUR fill, UICOLOUR frame,
              UICOLOUR textColour, std::int32_t font);
    void DrawPiece(FONTBITMAP* bitmap, const char* from, std::int32_t length, std::int32_t x);

    char* text = nullptr;  // owned
    std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::int32_t font = 0;
    std::int32_t lineHeight = 0;  // the font's character height, rounded up, at construction
    std::int32_t line = 0;        // the line being drawn
    UIColour fill, frame, textColour;
};

// A scrolling text window wrapped by character count, with a scroll strip at its right
// edge whose thumb can be dragged; the hit rectangle is the strip.
class CUITextBoxControl : public CUIControl {
public:
    // The text is copied (null: none). Frame (51, 51, 51, 255), text (150, 150, 150, 255).
    CUITextBoxControl(CUIGfxCatalogue* catalogue, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                      const char* text, UICOLOUR frame = nullptr, UICOLOUR textColour = nullptr);
    ~CUITextBoxControl() override;

    bool CanFocus() override { return true; }
    bool IsClickable() override { return true; }
    bool TakesUpDown() override { return true; }
    bool IsUpDownFallback() override { return true; }
    // Scrolls by delta lines of 10 pixels when the text is taller than the window.
    void Step(std::int32_t delta, bool wrap, bool immediate) override;
    // Starts the thumb drag while the primary button alone is down over the strip.
    void Activate(std::int32_t mode) override;
    void Draw(float dt) override;

    // A copy of the text; null or empty leaves none.
    void SetText(const char* text);
    const char* GetText() const { return text; }
    float GetPosition() const { return position; }
    std::int32_t GetLineCount() const { return lineCount; }
    bool IsDragging() const { return dragging != 0; }

    static constexpr std::int32_t MaxLine = 1023;

private:
    char* text = nullptr;  // owned
    std::int32_t lineCount = 0;
    std::int32_t x0, y0, x1, y1;
    std::uint8_t dragging = 0;
    float position = 0.0f;  // 0..1
    UIColour frame, textColour;
};

// A framed area with a slider under it choosing one of count entries; the owner draws the
// entry. The hit rectangle is the slider.
class CUIShowCaseControl : public CUIControl {
public:
    // Bar (51, 51, 51, 255), focused bar (102, 102, 102, 255).
    CUIShowCaseControl(CUIGfxCatalogue* catalogue, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                       std::int32_t count, UICOLOUR bar = nullptr, UICOLOUR focusedBar = nullptr);

    void SetFocus(bool focus) override { focused = focus ? 1 : 0; }
    bool CanFocus() override { return true; }
    bool IsClickable() override { return true; }
    bool IsLeftRightFallback() override { return true; }
    bool TakesLeftRight() override { return true; }
    // With wrap, stepping past either end comes round to the other; without, it stops there.
    void Step(std::int32_t delta, bool wrap, bool immediate) override;
    // Starts the slider drag while the primary button alone is down over the hit rectangle.
    void Activate(std::int32_t mode) override;
    std::int32_t GetValue() override { return index; }  // the index
    void Draw(float dt) override;

    float GetPosition() const { return position; }
    bool IsDragging() const { return dragging != 0; }
    bool IsFocused() const { return focused != 0; }

protected:
    // The index and position from the cursor while the drag lasts.
    void Drag();
    void DrawSlider(std::int32_t y);
    void SetPositionFromIndex();

    std::int32_t count;
    std::int32_t index = 0;
    std::int32_t x0, y0, x1, y1;
    std::uint8_t dragging = 0;
    std::uint8_t focused = 0;
    float position = 0.0f;  // 0..1
    UIColour bar, focusedBar;
};

// The show-case's slider alone, over its whole rectangle.
class CUIScrollBarControl : public CUIShowCaseControl {
public:
    CUIScrollBarControl(CUIGfxCatalogue* catalogue, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                        std::int32_t y1, std::int32_t count, UICOLOUR bar = nullptr, UICOLOUR focusedBar = nullptr);
    void SetValue(std::int32_t value) override;  // the index, then limited as a step of 0
    void Draw(float dt) override;
};
