// The read-only text box: the lines of a text buffer (not owned), word-wrapped to the
// box. Plain boxes show the text top-aligned from the scroll position (help, mission and
// information texts); chat boxes show it bottom-aligned with the line being typed below
// it, its channel prefix and a blinking cursor. The box is its own scroll model:
// position 0 shows the oldest lines, 1 the newest.
#pragma once

#include <cstdint>
#include <memory>

#include "iface/ifacecontrol.h"

class IFACEFont;
class IFACETEXTBUFFER;
class IFACETEXTLINE;

class IFACETEXTBOX : public IFACECONTROL, public IFACESCROLLBARLISTENER {
public:
    static constexpr std::uint32_t HudChatTarget = 4007;
    static constexpr std::int32_t PrefixSize = 256;

    // inputLine null: the console's current input line (the chat line, or the focused
    // text field's). plain: no input line is shown. The font is the current GUI font.
    IFACETEXTBOX(IFACEOBJECT* window, const RECT* rect, IFACETEXTBUFFER* buffer, IFACETEXTLINE* inputLine, BYTE plain);

    using IFACEOBJECT::SetPosition;
    using IFACESCROLLBARLISTENER::SetPosition;

    // Nothing without a buffer or a font.
    bool Draw(float time) override;
    // One visible page towards the oldest lines; true.
    bool OnWheelUp(std::int32_t x, std::int32_t y) override;
    // One visible page towards the newest lines; true.
    bool OnWheelDown(std::int32_t x, std::int32_t y) override;
    // In cursor mode, while no control or this box holds the focus.
    bool HasTextFocus() override;

    // Null: the current GUI font. The buffer is wrapped for it at once.
    void SetFont(std::shared_ptr<IFACEFont> font);
    // The rectangle (relative to the box) the chat input line is drawn in; copied only
    // when set and given.
    void SetInputRect(BYTE set, const RECT* rect);
    // ceil(line height) x the buffer's wrapped rows; font null: the box's own.
    std::int32_t GetTextHeight(const IFACEFont* font);
    void SetHidden(BYTE on) { hidden = on; }
    // Tested in the order left, centred, right; none set draws no text.
    void SetAlignment(BYTE left, BYTE centred, BYTE right);

    const std::shared_ptr<IFACEFont>& GetFont() const { return font; }
    IFACETEXTBUFFER* GetTextBuffer() const { return buffer; }
    // The line the chat mode shows: the box's own, else the console's current one.
    IFACETEXTLINE* GetInputLine() const;
    // The first shown character of the input line inside the input rectangle.
    std::int32_t GetInputScrollStart() const { return inputScrollStart; }
    // The input line's channel prefix: the marked line's channel and sender, else (with
    // the input line shown) the HUD's chat target's channel; cut to size - 1.
    void BuildPrefix(char* prefix, std::int32_t size);

private:
    struct Frame;
    bool DrawPlain(Frame& frame);
    bool DrawChat(Frame& frame, float time);
    void DrawRow(Frame& frame, const char* row, std::int32_t y);
    void DrawInputInRect(Frame& frame, IFACETEXTLINE* line, bool blinkOn);
    void DrawInputWrapped(Frame& frame, IFACETEXTLINE* line, std::int32_t rows, bool blinkOn);

    IFACETEXTBUFFER* buffer;  // not owned
    IFACETEXTLINE* inputLine;  // not owned; null: the console's
    std::shared_ptr<IFACEFont> font;
    std::int32_t inputScrollStart = 0;
    std::int32_t lastCursor = 0;
    BYTE plain;
    BYTE hidden = 0;
    BYTE centred = 0;
    BYTE leftAligned = 1;
    BYTE rightAligned = 0;
    BYTE inputRectSet = 0;
    RECT inputRect{};
};
