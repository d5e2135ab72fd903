/*
 * Draws the interface's buttons and turns their mouse events into calls on a listener and a
 * notifier. A press sets a flag, the release reports the click, and the hover flag lives from a
 * hover event until the next Update, so a Draw between the two sees the state that picks the image
 * or the caption's intensity. Bitmap buttons and the resize handle share one image class, which
 * counts its texture with the texture manager and hands that count back on a change or at
 * destruction. The resize handle reports movements instead of clicks. Two factory functions at the
 * end build ready, active buttons for the windows.
 */
#include "iface/ifacebuttons.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "definitions/texturerscmgr.h"
#include "engine/Bitmap/gfxutil.h"
#include "host/hostcontext.h"
#include "iface/baseiface.h"
#include "iface/ifacecolorset.h"
#include "iface/ifacefontmanager.h"

namespace {

constexpr float ifacebuttons_SoundVolume = 100.0f;
constexpr std::int32_t ifacebuttons_SoundLevel = 1;

// Used when no colour set is loaded. Colours here run from 0 to 255, not from 0 to 1.
const float ifacebuttons_White[4] = {255.0f, 255.0f, 255.0f, 255.0f};

// Null without a host context, so callers test the result before they fetch or release a texture.
TEXTURERSCMGR* ifacebuttons_Textures() {
    HOSTCONTEXT* context = GetIFACEContext();
    return context ? context->textureManager : nullptr;
}

// The object's place on screen: its own offset plus its visible ancestors'.
void ifacebuttons_ScreenPosition(const IFACEOBJECT& object, std::int32_t* x, std::int32_t* y) {
    *x = object.GetX();
    *y = object.GetY();
    // The parent adds its own offset and goes on up the chain; an object without a parent is
    // already in screen coordinates.
    if (IFACEOBJECT* parent = object.GetParent()) parent->AddScreenOffset(x, y);
}

// Scales one colour channel and keeps it within 0 to 255: 200 at intensity 1.5 gives 300 and
// becomes 255, 100 at 0.5 gives 50, and a negative product becomes 0.
float ifacebuttons_Channel(float value, float intensity) {
    const float v = value * intensity;
    if (!(v >= 0.01f)) return 0.0f;  // NaN too
    return v > 254.99f ? 255.0f : v;
}

}  // namespace

// --- push button

IFACEBUTTON::IFACEBUTTON(IFACEOBJECT* parent, const RECT* rect, IFACEBUTTONLISTENER* listener,
                         IFACEBUTTONNOTIFIER* notifier)
    : IFACECONTROL(parent, rect), listener(listener), notifier(notifier) {}

bool IFACEBUTTON::Update(float) {
    hover = 0;
    return true;
}

// Sets the flag and plays the sound; the listener hears nothing until OnRelease.
bool IFACEBUTTON::OnPress(std::int32_t, std::int32_t) {
    pressed = 1;
    PlayHudSound(IFACE_SoundPress, ifacebuttons_SoundVolume, ifacebuttons_SoundLevel);
    return true;
}

bool IFACEBUTTON::OnRelease(std::int32_t, std::int32_t) {
    // The listener is told before the notifier, and pressed is cleared after both, so a callback
    // that asks IsPressed still gets 1. The button is used again after the calls, so a callback
    // must not delete it.
    if (listener) listener->OnButtonClick(this);
    if (notifier) notifier->OnClick();
    pressed = 0;
    return true;
}

// Reported on each hover event, not just the first, so a listener must cope with repeated calls.
bool IFACEBUTTON::OnHover(std::int32_t, std::int32_t, BYTE) {
    hover = 1;
    if (listener) listener->OnButtonHover(this);
    if (notifier) notifier->OnHover();
    return true;
}

bool IFACEBUTTON::OnDoubleClick(std::int32_t, std::int32_t) {
    if (listener) listener->OnButtonDoubleClick(this);
    if (notifier) notifier->OnDoubleClick();
    return true;
}

bool IFACEBUTTON::OnEnter(std::int32_t, std::int32_t) {
    PlayHudSound(IFACE_SoundEnter, ifacebuttons_SoundVolume, ifacebuttons_SoundLevel);
    return true;
}

// Drops what was left from the last time the owner was open, such as a press whose release never
// arrived.
bool IFACEBUTTON::OnOwnerOpened() {
    hover = 0;
    pressed = 0;
    return true;
}

BYTE IFACEBUTTON::IsHover() { return hover; }
BYTE IFACEBUTTON::IsPressed() { return pressed; }

// --- caption

void IFACETEXTBUTTONTEXT::SetText(const char* newText, std::shared_ptr<IFACEFont> newFont) {
    // hasText tells "no caption" from an empty one: null clears it, while "" leaves a caption of
    // no characters.
    if (!newText) {
        text.clear();
        hasText = false;
        font.reset();
        return;
    }
    if (hasText && text == newText) return;  // the font argument is ignored as well
    text = newText;
    hasText = true;
    if (newFont) font = std::move(newFont);
}

void IFACETEXTBUTTONTEXT::SetColor(float normal, float inactive, float hovered) {
    normalIntensity = normal;
    inactiveIntensity = inactive;
    hoverIntensity = hovered;
}

// Hover counts for active buttons only; an inactive one gets the same intensity with or without
// the cursor.
float IFACETEXTBUTTONTEXT::IntensityFor(BYTE active, BYTE hover) const {
    if (active) return hover ? hoverIntensity : normalIntensity;
    return inactiveIntensity;
}

void IFACETEXTBUTTONTEXT::Draw(float, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                               BYTE visible, BYTE active, BYTE hover, const std::shared_ptr<IFACEFont>& defaultFont) {
    if (!visible || !hasText) return;
    const float intensity = IntensityFor(active, hover);
    // The negative test applies to inactive captions. An active one with a negative intensity is
    // still drawn, in black, because the channels are cut at 0.
    if (!active && intensity < 0.0f) return;
    const IFACECOLORSET* colors = GetIFACEColorSet();
    const float* base = colors ? static_cast<const float*>(colors->DefaultText) : ifacebuttons_White;
    // The intensity scales red, green and blue; alpha stays at 255, so a dim caption is darker,
    // not more transparent.
    const float colour[4] = {ifacebuttons_Channel(base[0], intensity), ifacebuttons_Channel(base[1], intensity),
                             ifacebuttons_Channel(base[2], intensity), 255.0f};
    // The caption's own font goes before the default one.
    const IFACEFont* use = font ? font.get() : defaultFont.get();
    FONTBITMAP* glyphs = use ? use->GetBitmap() : nullptr;
    if (!glyphs) return;
    const std::int32_t textWidth = glyphs->GetTextWidth(text.c_str(), 1.0f);
    // Centres the text: at x 10, width 100 and a text of 40 pixels it starts at 10 + 30 = 40. A
    // text wider than the button sticks out on both sides.
    const std::int32_t left = x + (width - textWidth) / 2;
    // Centred by line height, then raised two pixels: a 12-pixel line in a height of 20 starts at
    // 4 - 2 = 2.
    const std::int32_t top = y + (height - use->GetLineHeight()) / 2 - 2;
    glyphs->Begin(IFACE_DrawFlags, nullptr);
    glyphs->SetColor(PackIFACEColor(colour));
    glyphs->DrawText(text.c_str(), static_cast<float>(left), static_cast<float>(top), 1.0f, nullptr);
    glyphs->End();
}

// --- text button

IFACETEXTBUTTON::IFACETEXTBUTTON(IFACEOBJECT* parent, const RECT* rect, IFACEBUTTONLISTENER* listener,
                                 IFACEBUTTONNOTIFIER* notifier)
    : IFACEBUTTON(parent, rect, listener, notifier) {}

bool IFACETEXTBUTTON::Draw(float time) {
    std::int32_t left, top;
    ifacebuttons_ScreenPosition(*this, &left, &top);
    IFACETEXTBUTTONTEXT::Draw(time, left, top, width, height, visible, active, hover, GetIFACEDefaultFont());
    return true;
}

// --- button image

IFACEBUTTONIMAGE::~IFACEBUTTONIMAGE() {
    // A bitmap means one count is held under the fetched pair. Without a texture manager there is
    // nobody to give it back to.
    if (!bitmap) return;
    if (TEXTURERSCMGR* textures = ifacebuttons_Textures()) textures->ReleaseRef(fetchedId, fetchedGroup);
}

void IFACEBUTTONIMAGE::SetTexture(std::uint16_t id, std::uint16_t group) {
    if (id == textureId && group == textureGroup) return;
    TEXTURERSCMGR* textures = ifacebuttons_Textures();
    // Goes back under the pair it was counted with, which can differ from textureId when the
    // group's entry 0 was served.
    if (bitmap && textures) textures->ReleaseRef(fetchedId, fetchedGroup);
    bitmap = textures ? static_cast<kvBitmap*>(textures->GetRef(id, group)) : nullptr;
    if (!bitmap) return;
    textureId = id;
    textureGroup = group;
    // An id the manager does not know is served, and counted, as id 0 of the group.
    fetchedId = textures->HasEntry(id, group) ? id : 0;
    fetchedGroup = group;
}

void IFACEBUTTONIMAGE::SetStateRect(std::int32_t index, std::int32_t left, std::int32_t top, std::int32_t right,
                                    std::int32_t bottom) {
    // An index outside the three states is ignored and changes no rectangle.
    if (index < 0 || index >= StateCount) return;
    stateRects[index] = RECT{left, top, right, bottom};
}

// Checked is tested first, so a checked button under the cursor shows the hover image even while
// pressed. An unchecked one shows the pressed image whether hovered or not.
const RECT& IFACEBUTTONIMAGE::Choose(BYTE pressed, BYTE hover) const {
    const bool hovered = hover && !hoverDisabled;
    if (checked) return stateRects[hovered ? StateHover : StatePressed];
    if (pressed) return stateRects[StatePressed];
    return stateRects[hovered ? StateHover : StateNormal];
}

bool IFACEBUTTONIMAGE::Draw(const IFACEOBJECT& button, BYTE pressed, BYTE hover) const {
    const RECT& source = Choose(pressed, hover);
    std::int32_t left, top;
    ifacebuttons_ScreenPosition(button, &left, &top);
    left += offsetX;
    top += offsetY;
    // The size comes from the source rectangle, not from the button's own: a source from 472 to
    // 508 is drawn 36 pixels wide whatever the clickable width.
    const RECT dest{left, top, left + (source.right - source.left), top + (source.bottom - source.top)};
    HOSTCONTEXT* context = GetIFACEContext();
    GFXUTIL gfx(context ? context->engineManager : nullptr);
    const IFACECOLORSET* colors = GetIFACEColorSet();
    // The button's own tint wins, then the colour set, then white.
    const float* colour = tinted ? tint : colors ? static_cast<const float*>(colors->DefaultButton) : ifacebuttons_White;
    return gfx.DrawBitmapRect(bitmap, &source, &dest, 1.0f, colour, IFACE_DrawFlags);
}

// --- bitmap buttons

IFACEGFXBUTTON2::IFACEGFXBUTTON2(IFACEOBJECT* parent, const RECT* rect, IFACEBUTTONLISTENER* listener,
                                 IFACEBUTTONNOTIFIER* notifier)
    : IFACEBUTTON(parent, rect, listener, notifier) {}

bool IFACEGFXBUTTON2::Draw(float) {
    // Nothing to draw counts as success; false is left for a failed blit.
    if (hidden || !visible || !image.bitmap) return true;
    return image.Draw(*this, pressed, hover);
}

// A checked button keeps its pressed flag. Hover is left alone here and goes with the next Update.
bool IFACEGFXBUTTON2::OnOwnerOpened() {
    if (!image.checked) pressed = 0;
    return true;
}

BYTE IFACEGFXBUTTON2::IsPressed() { return (pressed || image.checked) ? 1 : 0; }

IFACEGFXBUTTON3::IFACEGFXBUTTON3(IFACEOBJECT* parent, const RECT* rect, IFACEBUTTONLISTENER* listener,
                                 IFACEBUTTONNOTIFIER* notifier)
    : IFACEGFXBUTTON2(parent, rect, listener, notifier) {}

// The image goes first so that the caption lies on top. The result speaks for the image alone, and
// the caption is drawn even when the image is hidden.
bool IFACEGFXBUTTON3::Draw(float time) {
    const bool drawn = IFACEGFXBUTTON2::Draw(time);
    std::int32_t left, top;
    ifacebuttons_ScreenPosition(*this, &left, &top);
    IFACETEXTBUTTONTEXT::Draw(time, left, top, width, height, visible, active, hover, GetIFACEDefaultFont());
    return drawn;
}

// --- resize handle

IFACERESIZEBUTTON::IFACERESIZEBUTTON(IFACEOBJECT* parent, const RECT* rect, IFACEBUTTONLISTENER* listener,
                                     IFACEBUTTONNOTIFIER* notifier)
    : IFACEBUTTON(parent, rect, listener, notifier) {}

bool IFACERESIZEBUTTON::Draw(float) {
    if (!visible || !image.bitmap) return true;
    return image.Draw(*this, pressed, hover);
}

// Remembers where the movement starts; OnDragMove measures from this point. Neither sound nor
// click belongs to the handle.
bool IFACERESIZEBUTTON::OnPress(std::int32_t x, std::int32_t y) {
    lastX = x;
    lastY = y;
    pressed = 1;
    return true;
}

bool IFACERESIZEBUTTON::OnDragMove(std::int32_t x, std::int32_t y) {
    // Without a listener the start point stays, just as after a refusal.
    if (listener && listener->OnButtonDrag(this, x - lastX, y - lastY)) {
        lastX = x;
        lastY = y;
    }
    return true;
}

bool IFACERESIZEBUTTON::OnRelease(std::int32_t, std::int32_t) {
    pressed = 0;
    return true;
}

bool IFACERESIZEBUTTON::OnHover(std::int32_t, std::int32_t, BYTE) {
    hover = 1;
    return true;
}

bool IFACERESIZEBUTTON::BeginDrag(std::int32_t x, std::int32_t y, HUDDRAGDATA*) {
    // A repeated call during a drag must not move the start point, or the distance not yet
    // reported would be lost.
    if (dragging) return true;
    dragging = 1;
    lastX = x;
    lastY = y;
    return true;
}

bool IFACERESIZEBUTTON::Drop(std::int32_t, std::int32_t, HUDDRAGDATA*) {
    dragging = 0;
    return true;
}

bool IFACERESIZEBUTTON::OnOwnerOpened() {
    if (!image.checked) pressed = 0;
    return true;
}

BYTE IFACERESIZEBUTTON::IsPressed() { return (pressed || image.checked) ? 1 : 0; }

IFACETEXTBUTTON* MakeIFACECaptionButton(IFACEOBJECT* parent, IFACEBUTTONLISTENER* listener, std::int32_t left,
                                        std::int32_t top, const char* caption, std::uint16_t tooltip, bool tinted) {
    const std::shared_ptr<IFACEFont>& font = GetHudFont(HudFont::IfaceBig);
    FONTBITMAP* glyphs = font ? font->GetBitmap() : nullptr;
    // Without a font both sizes are 0 and the button gets an empty rectangle at (left, top).
    const std::int32_t width = glyphs ? glyphs->GetTextWidth(caption, 1.0f) : 0;
    const std::int32_t height = font ? font->GetLineHeight() : 0;
    const RECT rect{left, top, left + width, top + height};
    auto* button = new IFACETEXTBUTTON(parent, &rect, listener, nullptr);
    button->SetText(caption, font);
    button->SetActive(1);
    if (tinted) button->SetColor(0.0f, 0.5f, 1.5f);
    button->SetTextId(tooltip, 3);
    return button;
}

IFACEGFXBUTTON2* MakeIFACEGfxButton(IFACEOBJECT* parent, IFACEBUTTONLISTENER* listener, const RECT& place,
                                    std::uint16_t texture, std::uint16_t group, const RECT& normal, const RECT& hover,
                                    const RECT& pressed, IFACEBUTTONNOTIFIER* notifier) {
    auto* button = new IFACEGFXBUTTON2(parent, &place, listener, notifier);
    button->SetTexture(texture, group);
    // The indices follow the image's states: 0 normal, 1 hover, 2 pressed.
    button->SetStateRect(0, normal.left, normal.top, normal.right, normal.bottom);
    button->SetStateRect(1, hover.left, hover.top, hover.right, hover.bottom);
    button->SetStateRect(2, pressed.left, pressed.top, pressed.right, pressed.bottom);
    // A new button starts inactive, so it is switched on here.
    button->SetActive(1);
    return button;
}
