/*
 * Builds an engine font, renders its glyphs into a bitmap, attaches that to the engine and wraps
 * the whole as a shared interface font. A step that fails leaves the object without a font, so
 * Ok() is false.
 */
#include "tests/support/testfont.h"

#include <utility>

#include "engine/Bitmap/gfxutil.h"
#include "engine/Bitmap/kvfont.h"
#include "engine/Engine/genmgr.h"
#include "iface/ifacefontmanager.h"
#include "platform/gdi/gdi.h"

namespace testsupport {

TestFont::TestFont(GENMGR* manager, std::int32_t size, const std::string& section) {
    if (!manager || !manager->GetEngine()) return;
    kvFont* engineFont = kvFont_Create(manager->GetEngine(), Face, size, FW_NORMAL, 1);
    if (!engineFont) return;
    kvFont_AddCharacters(engineFont, 0, 254);
    auto gfx = std::make_unique<GFXUTIL>(manager);
    FONTBITMAP* glyphs = MakeFontBitmapWithAlpha(gfx.get(), engineFont, size, nullptr);
    // Until the shared font takes them over, the engine font and glyphs are raw pointers and must
    // be freed by hand on each failure.
    if (!glyphs) {
        kvFont_Destroy(&engineFont);
        return;
    }
    if (!glyphs->AttachToEngine()) {
        delete glyphs;
        kvFont_Destroy(&engineFont);
        return;
    }
    font_ = std::make_shared<IFACEFont>(section, size, size, std::move(gfx), engineFont, glyphs, nullptr);
    // Fixed width, or the font is no use to a layout rule.
    const std::int32_t width = glyphs->GetCharWidth('M', 1.0f);
    // Checks characters 33 to 126 against M. A mismatch leaves charWidth_ at 0, so Ok() is false
    // although Font() is set.
    for (int c = 33; c < 127; ++c)
        if (glyphs->GetCharWidth(static_cast<char>(c), 1.0f) != width) return;
    charWidth_ = width;
}

std::int32_t TestFont::LineHeight() const { return font_ ? font_->GetLineHeight() : 0; }

std::int32_t TestFont::TextWidth(const char* text) const {
    return font_ && text ? font_->GetBitmap()->GetTextWidth(text, 1.0f) : 0;
}

}  // namespace testsupport
