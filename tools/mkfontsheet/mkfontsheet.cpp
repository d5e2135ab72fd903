// mkfontsheet <font file> <output .cpp>
//
// Renders the engine's built-in font sheet from Liberation Mono and writes it as a C++
// source defining Engine_FontSheetImage(): an 8-bit palettised BMP of 1024 x 14 pixels
// with the glyph of code c in the 8 x 14 cell at x = 8c. Index 0 is the transparent
// background, glyph pixels use index 1 (white). Only codes 33-126 have ink.
// Exit 0 on success, 1 when the font is missing or unusable or the file cannot be
// written, 2 for a wrong command line.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "platform/gdi/gdi.h"

namespace fs = std::filesystem;

namespace {

constexpr int kCellWidth = 8;
constexpr int kCellHeight = 14;
constexpr int kGlyphs = 128;
constexpr int kSheetWidth = kCellWidth * kGlyphs;
constexpr int kEmPixels = 13;  // the size at which the font advances 8 pixels
// The engine draws each cell one row taller than the sheet and the driver wraps the
// texture, so that extra row shows the sheet's top row: it stays blank.
constexpr int kFirstInkRow = 1;
constexpr int kLastInkRow = kCellHeight - 1;
constexpr unsigned char kInk = 1;
constexpr const char* kFace = "Liberation Mono";

struct Glyph {
    int left = 0, top = 0;  // box origin relative to the pen and the baseline (up)
    int width = 0, rows = 0;
    std::vector<unsigned char> bits;  // 1 per inked pixel, rows top-down
};

class LeWriter {
public:
    void U8(unsigned v) { bytes_.push_back(static_cast<unsigned char>(v)); }
    void U16(unsigned v) {
        U8(v & 0xFF);
        U8((v >> 8) & 0xFF);
    }
    void U32(std::uint32_t v) {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
    const std::vector<unsigned char>& Bytes() const { return bytes_; }

private:
    std::vector<unsigned char> bytes_;
};

Glyph RenderGlyph(HDC dc, unsigned code) {
    const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    GLYPHMETRICS metrics{};
    const DWORD size = GetGlyphOutlineA(dc, code, GGO_BITMAP, &metrics, 0, nullptr, &identity);
    if (size == GDI_ERROR) throw std::runtime_error("no glyph for code " + std::to_string(code));
    if (metrics.gmCellIncX != kCellWidth)
        throw std::runtime_error("the glyph of code " + std::to_string(code) + " advances " +
                                 std::to_string(metrics.gmCellIncX) + " pixels, not " + std::to_string(kCellWidth) +
                                 "; is the font file " + kFace + "?");
    Glyph glyph;
    if (size == 0) return glyph;  // blank
    std::vector<unsigned char> buffer(size);
    if (GetGlyphOutlineA(dc, code, GGO_BITMAP, &metrics, size, buffer.data(), &identity) != size)
        throw std::runtime_error("cannot render the glyph of code " + std::to_string(code));
    glyph.left = metrics.gmptGlyphOrigin.x;
    glyph.top = metrics.gmptGlyphOrigin.y;
    glyph.width = static_cast<int>(metrics.gmBlackBoxX);
    glyph.rows = static_cast<int>(metrics.gmBlackBoxY);
    const std::size_t pitch = (static_cast<std::size_t>(glyph.width) + 31) / 32 * 4;
    if (pitch * static_cast<std::size_t>(glyph.rows) > buffer.size())
        throw std::runtime_error("the glyph of code " + std::to_string(code) + " has a short bitmap");
    glyph.bits.assign(static_cast<std::size_t>(glyph.width) * glyph.rows, 0);
    for (int y = 0; y < glyph.rows; ++y)
        for (int x = 0; x < glyph.width; ++x)
            if (buffer[y * pitch + x / 8] & (0x80 >> (x % 8))) glyph.bits[static_cast<std::size_t>(y) * glyph.width + x] = 1;
    return glyph;
}

// Sheet pixels, rows top-down, one byte (palette index) each.
std::vector<unsigned char> RenderSheet(const std::string& fontFile) {
    if (AddFontResourceExA(fontFile.c_str(), FR_PRIVATE, nullptr) == 0)
        throw std::runtime_error("'" + fontFile + "' is not a usable font file");
    HFONT font = CreateFontA(-kEmPixels, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_TT_ONLY_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, kFace);
    HDC dc = CreateCompatibleDC(nullptr);
    if (!font || !dc || !SelectObject(dc, font)) throw std::runtime_error(std::string("cannot make the font ") + kFace);

    std::vector<Glyph> glyphs(kGlyphs);
    for (unsigned code = 33; code < 127; ++code) glyphs[code] = RenderGlyph(dc, code);
    DeleteDC(dc);
    DeleteObject(font);
    RemoveFontResourceExA(fontFile.c_str(), FR_PRIVATE, nullptr);
    if (glyphs['H'].rows == 0 || glyphs['g'].rows == 0)
        throw std::runtime_error(std::string("the font ") + kFace + " drew no letters");

    // The descenders end on the last ink row; the capitals must fit above the baseline.
    const int descender = glyphs['g'].rows - glyphs['g'].top;
    const int baseline = kLastInkRow + 1 - descender;  // rows above the baseline
    if (baseline - glyphs['H'].top < kFirstInkRow)
        throw std::runtime_error(std::string("the capitals of ") + kFace + " do not fit the cell");

    std::vector<unsigned char> sheet(static_cast<std::size_t>(kSheetWidth) * kCellHeight, 0);
    for (unsigned code = 0; code < kGlyphs; ++code) {
        const Glyph& g = glyphs[code];
        for (int y = 0; y < g.rows; ++y) {
            const int row = baseline - g.top + y;
            for (int x = 0; x < g.width; ++x) {
                const int column = g.left + x;
                if (!g.bits[static_cast<std::size_t>(y) * g.width + x]) continue;
                // Ink beyond the cell is dropped (none at this size).
                if (row < kFirstInkRow || row > kLastInkRow || column < 0 || column >= kCellWidth) continue;
                sheet[static_cast<std::size_t>(row) * kSheetWidth + code * kCellWidth + column] = kInk;
            }
        }
    }
    return sheet;
}

std::vector<unsigned char> EncodeBmp(const std::vector<unsigned char>& sheet) {
    constexpr std::uint32_t kPaletteBytes = 256 * 4;
    constexpr std::uint32_t kPixelOffset = 14 + 40 + kPaletteBytes;
    constexpr std::uint32_t kPixelBytes = kSheetWidth * kCellHeight;  // rows are already 4-byte multiples
    LeWriter out;
    out.U8('B');
    out.U8('M');
    out.U32(kPixelOffset + kPixelBytes);
    out.U32(0);
    out.U32(kPixelOffset);
    out.U32(40);
    out.I32(kSheetWidth);
    out.I32(kCellHeight);  // bottom-up
    out.U16(1);
    out.U16(8);
    out.U32(0);  // BI_RGB
    out.U32(kPixelBytes);
    out.I32(2835);
    out.I32(2835);
    out.U32(256);
    out.U32(0);
    for (unsigned i = 0; i < 256; ++i) {
        const unsigned level = i == kInk ? 255 : 0;
        out.U8(level);  // blue, green, red, reserved
        out.U8(level);
        out.U8(level);
        out.U8(0);
    }
    for (int row = kCellHeight - 1; row >= 0; --row)
        for (int x = 0; x < kSheetWidth; ++x) out.U8(sheet[static_cast<std::size_t>(row) * kSheetWidth + x]);
    return out.Bytes();
}

void WriteSource(const std::vector<unsigned char>& bmp, const fs::path& target) {
    // Written beside the target and renamed over it, so a failed run leaves no half file.
    fs::path temporary = target;
    temporary += ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (!file) throw std::runtime_error("cannot write '" + temporary.string() + "'");
        file << "// Made by mkfontsheet at build time; do not edit.\n"
                "#include \"engine/Engine/fontsheet.h\"\n\n"
                "namespace {\n"
                "const std::uint8_t kFontSheet[] = {";
        for (std::size_t i = 0; i < bmp.size(); ++i) {
            if (i % 24 == 0) file << "\n   ";
            file << ' ' << static_cast<unsigned>(bmp[i]) << ',';
        }
        file << "\n};\n}  // namespace\n\n"
                "std::span<const std::uint8_t> Engine_FontSheetImage() { return kFontSheet; }\n";
        if (!file.flush()) throw std::runtime_error("cannot write '" + temporary.string() + "'");
    }
    std::error_code error;
    fs::rename(temporary, target, error);
    if (error) throw std::runtime_error("cannot replace '" + target.string() + "': " + error.message());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkfontsheet <font file> <output .cpp>\n");
        return 2;
    }
    const std::string fontFile = argv[1];
    std::error_code error;
    if (fontFile.empty() || fontFile.ends_with("NOTFOUND") || !fs::is_regular_file(fontFile, error)) {
        std::fprintf(stderr,
                     "mkfontsheet: the font file of %s was not found ('%s'); install the package "
                     "fonts-liberation2 (tools/setup-deps does) and configure the build again\n",
                     kFace, fontFile.c_str());
        return 1;
    }
    try {
        WriteSource(EncodeBmp(RenderSheet(fontFile)), argv[2]);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "mkfontsheet: %s\n", failure.what());
        return 1;
    }
    std::printf("mkfontsheet: %s from %s\n", argv[2], fontFile.c_str());
    return 0;
}
