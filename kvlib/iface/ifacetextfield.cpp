/*
 * Lends the console's typing to a clicked field and takes it back on Enter, on loss of focus or on
 * destruction. A click sets the focus and makes the field's own line the console's input line; the
 * line then calls back into OnTextChanged and OnLine, which pass the text to the listener. Text
 * set by the program runs through the same line and the same callbacks, but only while the field
 * lacks the text focus.
 */
#include "iface/ifacetextfield.h"

#include <cmath>
#include <cstring>

#include "engine/Bitmap/gfxutil.h"
#include "iface/baseiface.h"
#include "iface/ifacecolorset.h"
#include "iface/ifaceconsole.h"
#include "iface/ifacefontmanager.h"

namespace {

IFACECONSOLE* ifacetextfield_Console() {
    BASEIFACE* hud = GetBASEIFACE();
    return hud ? hud->GetConsole() : nullptr;
}

// Without a colour set the text is drawn in opaque white.
std::uint32_t ifacetextfield_Packed(IFACECOLOR IFACECOLORSET::*entry) {
    const IFACECOLORSET* colors = GetIFACEColorSet();
    return colors ? (colors->*entry).Packed() : 0xFFFFFFFFu;
}

// The cursor shows while trunc(2 x time) is odd.
bool ifacetextfield_BlinkOn(float time) {
    // Time 0.6 gives trunc(1.2) = 1 and shows the cursor, 1.2 gives 2 and hides it; fabs makes
    // negative times blink the same way.
    const double half = std::trunc(2.0 * static_cast<double>(time));
    if (!std::isfinite(half)) return false;
    return std::fmod(std::fabs(half), 2.0) == 1.0;
}

}  // namespace

IFACETEXTFIELD::IFACETEXTFIELD(IFACEOBJECT* window, const RECT* rect, BYTE numeric, IFACETEXTFIELDLISTENER* listener,
                               IFACETEXTFIELDNOTIFIER* notifier)
    : IFACECONTROL(window, rect),
      line(this, numeric),
      listener(listener),
      notifier(notifier),
      font(GetIFACEDefaultFont()) {
    canFocus = 1;
}

IFACETEXTFIELD::~IFACETEXTFIELD() {
    // The console would go on typing into the freed line.
    IFACECONSOLE* console = ifacetextfield_Console();
    if (console && console->GetInputLine() == &line) console->SetInputLine(nullptr);
}

bool IFACETEXTFIELD::OnRelease(std::int32_t, std::int32_t) {
    if (HasTextFocus()) return true;
    SetFocus();
    if (IFACECONSOLE* console = ifacetextfield_Console()) {
        // Handing the console its current line again would give it the chat line back.
        if (console->GetInputLine() != &line) console->SetInputLine(&line);
    }
    if (notifier) notifier->OnFocusChanged(this, 1);
    return true;
}

void IFACETEXTFIELD::KillFocus() {
    // Only this field's own line goes back: another field may hold the typing.
    IFACECONSOLE* console = ifacetextfield_Console();
    if (console && console->GetInputLine() == &line) console->SetInputLine(nullptr);
    if (notifier) notifier->OnFocusChanged(this, 0);
    IFACECONTROL::KillFocus();
}

// The text still points into the line's own buffer, which OnKey empties as soon as this returns: a
// listener has to copy what it keeps, and text it sets in this field during the call is wiped.
void IFACETEXTFIELD::OnLine(const char* text, std::int32_t length) {
    KillFocus();
    if (listener) listener->OnTextEntered(this, text, length);
}

void IFACETEXTFIELD::OnTextChanged(const char* text, std::int32_t length) {
    if (listener) listener->OnTextChanged(this, text, length);
}

// Comes back through OnLine, after which the line empties itself; the field need not have the
// focus.
void IFACETEXTFIELD::OnClick() { line.OnKey(IFACETEXTLINE::KeyEnter); }

void IFACETEXTFIELD::SetText(const char* text) {
    if (HasTextFocus() || !text) return;
    if (std::strcmp(text, line.GetText()) == 0) return;
    // Clear tells nobody, so an empty text empties the field silently, while "12" reaches the
    // listener as "1" and then as "12".
    line.Clear();
    line.TypeString(text);
}

bool IFACETEXTFIELD::Draw(float time) {
    if (!visible) return true;
    FONTBITMAP* glyphs = font ? font->GetBitmap() : nullptr;
    if (!glyphs) return true;
    std::int32_t left = x, top = y;
    if (parent) parent->AddScreenOffset(&left, &top);
    const bool focus = HasTextFocus();
    const char* text = line.GetText();
    glyphs->Begin(IFACE_DrawFlags, nullptr);
    glyphs->SetColor(ifacetextfield_Packed(focus ? &IFACECOLORSET::DefaultTextEffect : &IFACECOLORSET::DefaultText));
    const std::int32_t textWidth = glyphs->GetTextWidth(text, 1.0f);
    // A right-aligned text as wide as the field or wider falls through to the left-aligned drawing
    // below, which stops at the right edge.
    if (alignment == AlignRight && textWidth < width) {
        glyphs->DrawText(text, static_cast<float>(left + width - textWidth),
                         static_cast<float>(top - font->GetLineHeight() / 2), 1.0f, nullptr);
        glyphs->End();
        return true;
    }
    std::int32_t along = 0, cursorAt = 0;
    const std::int32_t cursor = line.GetCursor();
    for (std::int32_t i = 0; i < cursor && text[i]; ++i) cursorAt += glyphs->GetCharWidth(text[i], 1.0f);
    for (std::int32_t i = 0; text[i]; ++i) {
        const std::int32_t w = glyphs->GetCharWidth(text[i], 1.0f);
        // Stops before a character that would reach the right edge: at width 100 and 10 per
        // character, nine are drawn.
        if (along + w >= width) break;
        const char one[2] = {text[i], '\0'};
        glyphs->DrawText(one, static_cast<float>(left + along), static_cast<float>(top), 1.0f, nullptr);
        along += w;
    }
    if (focus && ifacetextfield_BlinkOn(time))
        glyphs->DrawText("_", static_cast<float>(left + cursorAt), static_cast<float>(top), 1.0f, nullptr);
    glyphs->End();
    return true;
}
