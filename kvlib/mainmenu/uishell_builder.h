// Page-building shorthands shared by the files that build start-menu pages; every
// position goes through the catalogue's origin.
#pragma once

#include <cstdint>
#include <cstring>

#include "mainmenu/uicontrol.h"
#include "mainmenu/uicontrol_display.h"
#include "mainmenu/uicontrol_input.h"
#include "mainmenu/uigfxcatalogue.h"
#include "mainmenu/uishell.h"
#include "engine/Bitmap/gfxutil.h"
#include "platform/win32/kernel.h"

// The start menu's shared colours (red, green, blue, alpha, 0-255).
namespace uipalette {
inline constexpr float Grey51[4] = {51, 51, 51, 255};
inline constexpr float Grey90[4] = {90, 90, 90, 255};
inline constexpr float Grey102[4] = {102, 102, 102, 255};
inline constexpr float Grey150[4] = {150, 150, 150, 255};
inline constexpr float Grey153[4] = {153, 153, 153, 255};
inline constexpr float Grey170[4] = {170, 170, 170, 255};
inline constexpr float Clear[4] = {0, 0, 0, 0};
inline constexpr float Green[4] = {77, 177, 102, 255};
}  // namespace uipalette

// Every control helper allocates its control, hands it to the shell with AddControl and returns
// the same pointer, so the caller can still set a name, hit area or latch but does not delete it.
// The shell and catalogue are only borrowed: a builder lives no longer than the page build that
// uses it.
class UIPageBuilder {
public:
    explicit UIPageBuilder(CUIShell& shell) : shell(shell), catalogue(shell.catalogue.get()) {}

    // The origin stays in the catalogue after this call, so a page sets its own before it places
    // anything, and sets it again for controls that belong to the screen rather than to the page.
    void Origin(std::int32_t x, std::int32_t y) {
        if (catalogue) catalogue->SetOrigin(x, y);
    }
    // Centres a 640 x 480 page: a 1024 x 768 screen gives the origin (192, 144).
    void CentredOrigin() { Origin((ScreenWidth - 640) / 2, (ScreenHeight - 480) / 2); }
    void ScreenOrigin() { Origin(0, 0); }

    char* Text(int id) { return shell.GetText(id); }
    // The text's width in font 0 at scale 1; 0 without the font.
    std::int32_t Width0(const char* text) {
        FONTBITMAP* font = catalogue ? catalogue->GetFont(0) : nullptr;
        return font && text ? font->GetTextWidth(text, 1.0f) : 0;
    }

    // Takes over text, which must be a new[] buffer such as Text or UICopyText return, never a
    // literal. The control gets the address of the pointer and may keep the buffer, so the caller
    // must not read text afterwards.
    CUIStaticTextControl* StaticText(std::int32_t font, char* text, std::int32_t x, std::int32_t y,
                                     const float* colour, bool outline) {
        auto* control = new CUIStaticTextControl(catalogue, font, &text, x, y, colour, outline);
        delete[] text;  // left only when the control did not take it
        shell.AddControl(control);
        return control;
    }
    CUIStaticTextControl* Label(std::int32_t font, int id, std::int32_t x, std::int32_t y, const float* colour,
                                bool outline) {
        return StaticText(font, Text(id), x, y, colour, outline);
    }
    // Text id in font 0, outlined, centred on x.
    CUIStaticTextControl* CentredLabel(int id, std::int32_t x, std::int32_t y, const float* colour) {
        char* text = Text(id);
        // The width has to be measured before StaticText takes the buffer. A text 81 wide centred
        // on 320 starts at 280; without a font the width is 0 and the text starts at x itself.
        return StaticText(0, text, x - Width0(text) / 2, y, colour, true);
    }
    CUIQuadStateImageControl* Button(std::int32_t normal, std::int32_t disabled, std::int32_t hover,
                                     std::int32_t pressed, std::int32_t x, std::int32_t y) {
        auto* control = new CUIQuadStateImageControl(catalogue, normal, disabled, hover, pressed, x, y, nullptr);
        shell.AddControl(control);
        return control;
    }
    // A null control is let through, so the result of FindControl can be passed on directly.
    void Hint(CUIControl* control, int id) {
        if (!control) return;
        char* hint = Text(id);
        control->SetHint(&hint);
        delete[] hint;
    }
    CUIImageControl* Image(std::int32_t image, std::int32_t x, std::int32_t y) {
        auto* control = new CUIImageControl(catalogue, image, x, y);
        shell.AddControl(control);
        return control;
    }
    CUIBoxControl* Box(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, const float* colour) {
        auto* control = new CUIBoxControl(catalogue, x0, y0, x1, y1, colour);
        shell.AddControl(control);
        return control;
    }
    CUICharacterThumbnailControl* Thumbnail(std::int32_t x, std::int32_t y, bool marked, std::int32_t slot) {
        // A slot outside 0 to 3 gives a thumbnail without a name instead of a read past the four
        // checked slots.
        const char* name = slot >= 0 && slot < 4 ? shell.slots[static_cast<std::size_t>(slot)].name : nullptr;
        auto* control = new CUICharacterThumbnailControl(catalogue, x, y, marked, name, slot);
        shell.AddControl(control);
        return control;
    }
    void Caption(int id) {
        // The shell owns its caption as a new[] buffer, so the old one is freed before the pointer
        // is replaced.
        delete[] shell.caption;
        shell.caption = Text(id);
    }

    // A dark box centred on the screen with the page's text in it.
    void MessageBox(int textId, bool tall) {
        char* text = Text(textId);
        const auto n = static_cast<double>(text ? std::strlen(text) : 0);
        // Half the box's width, estimated at 2.8 pixels a character instead of measured: 52
        // characters give 145, a box 290 wide. A missing text counts as length 0.
        const std::int32_t w = static_cast<std::int32_t>(n * 2.8);
        const std::int32_t cx = ScreenWidth / 2, cy = ScreenHeight / 2;
        const std::int32_t half = tall ? 20 : 13;
        ScreenOrigin();
        shell.AddDarkBox(cx - w, cy - half, cx + w, cy + half);
        StaticText(1, text, cx - w + 10, cy - 7, UIPageBuilder::White100, true);
    }

    static constexpr float White100[4] = {255, 255, 255, 100};

    CUIShell& shell;
    CUIGfxCatalogue* catalogue;
};

