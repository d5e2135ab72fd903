// A fixed-width GUI font for layout tests: Liberation Mono at a pixel size, made on an
// engine manager's engine and attached, shared as the interface shares its fonts. Every
// printable glyph has the same width; tests read it from CharWidth() and never assume
// the platform's pixel widths.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class GENMGR;
class IFACEFont;

namespace testsupport {

class TestFont {
public:
    static constexpr const char* Face = "Liberation Mono";

    // Check Ok(): false when the face cannot be made or its glyphs are not all one width.
    TestFont(GENMGR* manager, std::int32_t size = 16, const std::string& section = "TESTFONT");
    // The font must go before the engine does; Reset lets a fixture choose when.
    ~TestFont() { Reset(); }
    TestFont(const TestFont&) = delete;
    TestFont& operator=(const TestFont&) = delete;

    bool Ok() const { return font_ != nullptr && charWidth_ > 0; }
    const std::shared_ptr<IFACEFont>& Font() const { return font_; }
    void Reset() { font_.reset(); }

    std::int32_t CharWidth() const { return charWidth_; }
    std::int32_t LineHeight() const;
    // Characters x CharWidth(), as the font measures it.
    std::int32_t TextWidth(const char* text) const;

private:
    std::shared_ptr<IFACEFont> font_;
    std::int32_t charWidth_ = 0;
};

}  // namespace testsupport
