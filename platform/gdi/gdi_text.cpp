// DrawTextA: line layout with word breaking and solid glyphs into the selected DIB.
#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/gdi/gdi_local.h"

using namespace platform::gdi;

namespace {

struct Line {
    int start;
    int end;  // one past the last character drawn
};

int NearestIndex(const Bitmap& bitmap, COLORREF color) {
    int best = 0;
    long bestDistance = LONG_MAX;
    for (std::size_t i = 0; i < bitmap.colors.size(); ++i) {
        const RGBQUAD& c = bitmap.colors[i];
        const long dr = c.rgbRed - GetRValue(color), dg = c.rgbGreen - GetGValue(color),
                   db = c.rgbBlue - GetBValue(color);
        const long d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<int>(i);
        }
    }
    return best;
}

bool IsBreak(char c) { return c == '\n' || c == '\r'; }

// Lines of one paragraph (no line feeds inside). Greedy: words are added while the
// line still fits; a word that fits on no line stands alone; spaces at a break vanish.
void BreakParagraph(Font& font, const char* text, int begin, int end, int limit, std::vector<Line>& lines) {
    int pos = begin;
    do {
        const int lineStart = pos;
        int lineEnd = pos, width = 0, i = pos;
        while (true) {
            int j = i, w = width;
            while (j < end && text[j] == ' ') w += AdvanceOf(font, ' '), ++j;
            int k = j;
            while (k < end && text[k] != ' ') w += AdvanceOf(font, static_cast<unsigned char>(text[k])), ++k;
            if (k == i || (w > limit && lineEnd > lineStart)) break;
            lineEnd = k;
            width = w;
            i = k;
        }
        lines.push_back({lineStart, lineEnd});
        pos = lineEnd;
        while (pos < end && text[pos] == ' ') ++pos;
    } while (pos < end);
}

}  // namespace

int DrawTextA(HDC handle, LPCSTR text, int length, RECT* rect, UINT format) {
    if (!text || !rect || length < -1) return 0;
    if (length == -1) length = static_cast<int>(std::strlen(text));
    std::lock_guard lock(GdiLock());
    Dc* dc = Find<Dc>(handle, Object::Kind::Dc);
    Font* font = dc ? CurrentFont(*dc) : nullptr;
    if (!font) return 0;

    std::vector<Line> lines;
    const int limit = rect->right - rect->left;
    for (int p = 0;;) {
        int e = p;
        while (e < length && !IsBreak(text[e])) ++e;
        if (format & DT_WORDBREAK)
            BreakParagraph(*font, text, p, e, limit, lines);
        else
            lines.push_back({p, e});
        if (e >= length) break;
        p = e + ((text[e] == '\r' && e + 1 < length && text[e + 1] == '\n') ? 2 : 1);
        if (p >= length) break;
    }

    const int lineHeight = font->ascent + font->descent;
    Bitmap* target = dc->memory ? dc->bitmap : nullptr;
    if (target) {
        const int clipLeft = std::max<int>(0, rect->left), clipTop = std::max<int>(0, rect->top);
        const int clipRight = std::min<int>(target->width, rect->right);
        const int clipBottom = std::min<int>(target->height, rect->bottom);
        const BYTE ink = static_cast<BYTE>(NearestIndex(*target, dc->textColor));
        const BYTE paper = static_cast<BYTE>(NearestIndex(*target, dc->bkColor));
        auto put = [&](int x, int y, BYTE v) {
            if (x >= clipLeft && x < clipRight && y >= clipTop && y < clipBottom) target->Row(y)[x] = v;
        };
        int top = rect->top;
        for (const Line& line : lines) {
            if (dc->bkMode == OPAQUE) {
                int width = 0;
                for (int i = line.start; i < line.end; ++i) width += AdvanceOf(*font, static_cast<unsigned char>(text[i]));
                for (int y = top; y < top + lineHeight; ++y)
                    for (int x = rect->left; x < rect->left + width; ++x) put(x, y, paper);
            }
            int pen = rect->left;
            for (int i = line.start; i < line.end; ++i) {
                GlyphImage glyph;
                if (!RenderGlyph(*font, static_cast<unsigned char>(text[i]), true, nullptr, glyph)) continue;
                const int x0 = pen + glyph.left, y0 = top + font->ascent - glyph.top;
                for (int y = 0; y < glyph.rows; ++y)
                    for (int x = 0; x < glyph.width; ++x)
                        if (glyph.coverage[static_cast<std::size_t>(y) * glyph.width + x]) put(x0 + x, y0 + y, ink);
                pen += glyph.advance;
            }
            top += lineHeight;
        }
    }
    return static_cast<int>(lines.size()) * lineHeight;
}
