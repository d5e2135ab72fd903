// Text from the server into the text buffer as the chat output, windows and the edit
// line put it there. Input: arena size (u16 little-endian, 200 up to 128 KB), flags
// (bit 0 escapes off, bit 1 a wrap font), the wrap width, then [op][u16 length][bytes]
// records: 0 AddLine, 1 AddMarkup, 2 typed into the edit line, 3 history back, 4
// history forward, 5 Enter, 6 a new wrap width, 7 Clear. After each one the lines must
// still form one chain inside the arena, each record no larger than the arena beside
// the two empty records, the history cursor on a line of the chain, and the cached rows
// the rows of the text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/Bitmap/gfxutil.h"
#include "engine/Bitmap/kvfont.h"
#include "fuzz/fuzzsupport.h"
#include "iface/ifacetextbuffer.h"
#include "iface/ifacetextline.h"

namespace {

// Widths only: a font with a glyph advance per byte and a sheet list that is never read.
struct textbuffer_fuzz_Metrics {
    textbuffer_fuzz_Metrics() {
        font.Sheets = &sheet;
        for (int c = 0; c < 256; ++c) font.Glyphs[c].Advance = 3 + c % 7;
    }
    kvFont_Sheet sheet{};
    kvFont font{};
};

void textbuffer_fuzz_Check(IFACETEXTBUFFER& buffer) {
    const std::int32_t arena = buffer.GetArenaSize();
    const IFACETEXTLINEREC* cursor = buffer.GetHistoryCursor();
    bool cursorFound = cursor == nullptr;
    const IFACETEXTLINEREC* line = buffer.GetFirstLine();
    FUZZ_CHECK(line != nullptr);
    FUZZ_CHECK(line->GetPrevious() == nullptr);
    int count = 0;
    const IFACETEXTLINEREC* previous = nullptr;
    for (; line; previous = line, line = line->GetNext()) {
        FUZZ_CHECK(++count <= arena / 28);
        FUZZ_CHECK(line->GetPrevious() == previous);
        const std::int32_t at = buffer.OffsetOf(line);
        FUZZ_CHECK(at >= 0 && at % 4 == 0 && at + line->size <= arena);
        FUZZ_CHECK(line->size <= arena - 56 || count <= 2);
        const std::size_t length = strnlen(line->GetText(), static_cast<std::size_t>(line->size - 24));
        FUZZ_CHECK(length < static_cast<std::size_t>(line->size - 24));
        FUZZ_CHECK(length <= 1023);
        FUZZ_CHECK(line->size == IFACETEXTLINEREC::SizeFor(static_cast<std::int32_t>(length)));
        if (buffer.GetWrapFont() && line->size > 28)
            FUZZ_CHECK(line->rows == buffer.CountWrappedRows(line->GetText()));
        if (line == cursor) cursorFound = true;
    }
    FUZZ_CHECK(previous == buffer.GetLastLine());
    FUZZ_CHECK(cursorFound);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    fuzz::Folder();  // the error log's folder
    static textbuffer_fuzz_Metrics metrics;
    FONTBITMAP glyphs(nullptr, &metrics.font, 10, 16);

    const std::int32_t arena = 200 + static_cast<std::int32_t>((data[0] | data[1] << 8) * 2);
    IFACETEXTBUFFER buffer(nullptr, nullptr, arena);
    FUZZ_CHECK(buffer.GetArenaSize() == (arena > 0x20000 ? 0x20000 : arena));
    buffer.SetEscapeMode((data[2] & 1) ? 0 : 1);
    if (data[2] & 2) buffer.WrapLines(&glyphs, data[3] * 4);
    IFACETEXTLINE edit(&buffer, 0);
    textbuffer_fuzz_Check(buffer);

    for (std::size_t at = 4; at + 3 <= size;) {
        const std::uint8_t op = data[at] & 7;
        const std::size_t length = std::min<std::size_t>(data[at + 1] | data[at + 2] << 8, size - at - 3);
        const std::string text(reinterpret_cast<const char*>(data + at + 3), length);
        at += 3 + length;
        switch (op) {
            case 0:
                buffer.AddLine(0xFF000000u | static_cast<std::uint32_t>(length), text.c_str(), data[at - 1] & 1);
                break;
            case 1:
                buffer.AddMarkup(0, text.c_str(), 1);
                break;
            case 2:
                edit.TypeString(text.c_str());
                FUZZ_CHECK(edit.GetLength() <= IFACETEXTLINE::MaxTyped);
                break;
            case 3:
                edit.OnKey(IFACETEXTLINE::KeyHistoryBack);
                break;
            case 4:
                edit.OnKey(IFACETEXTLINE::KeyHistoryForward);
                break;
            case 5:
                edit.OnKey(IFACETEXTLINE::KeyEnter);
                break;
            case 6:
                buffer.WrapLines(&glyphs, length ? static_cast<std::uint8_t>(text[0]) * 2 : 0);
                break;
            default:
                buffer.Clear();
                break;
        }
        textbuffer_fuzz_Check(buffer);
        const IFACETEXTLINEREC* last = buffer.GetLastLine();
        const std::int32_t rows = buffer.CountWrappedRows(last->GetText());
        FUZZ_CHECK(rows >= 1 && rows <= 255);
        char row[IFACETEXTBUFFER::MaxLineLength + 1];
        for (std::int32_t r = 0; r <= rows; ++r) {
            buffer.GetWrappedRow(last->GetText(), row, sizeof row, r);
            FUZZ_CHECK(std::strlen(row) <= std::strlen(last->GetText()));
        }
        if (rows < 255) FUZZ_CHECK(row[0] == '\0');  // past the last row (a count of 255 may be cut)
    }
    return 0;
}
