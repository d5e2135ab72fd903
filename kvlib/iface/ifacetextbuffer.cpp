/*
 * Stores text lines as linked records packed into a ring-shaped arena and works out how each wraps
 * into rows. Formatted text and expanded markup pass through AddLine, which cuts and splits, and
 * then PlaceLine, which drops the oldest records in the way and links the new one behind the
 * newest. CountWrappedRows and GetWrappedRow share one row finder and the width table WrapLines
 * fills, so both break a text at the same places. A record pointer holds only until a later add
 * reuses its bytes or Clear wipes the arena.
 */
#include "iface/ifacetextbuffer.h"

#include <cstdarg>
#include <cstring>
#include <new>

#include "engine/Bitmap/gfxutil.h"
#include "host/errorlog.h"
#include "host/exception.h"
#include "iface/hudfunctions.h"

namespace {

// One runner serves all buffers, so setting it affects the next ResumeChatScript of each.
IFACECHATSCRIPTRUNNER ifacetextbuffer_Runner = nullptr;

constexpr std::int32_t ifacetextbuffer_EmptySize = IFACETEXTLINEREC::SizeFor(0);

// Folds only the text's ASCII letters, so word must be given in capitals. A text that ends early
// mismatches at its terminator, which keeps the scan from reading past it.
bool ifacetextbuffer_Starts(const char* at, const char* word) {
    for (; *word; ++at, ++word) {
        char c = *at;
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != *word) return false;
    }
    return true;
}

// The length of a macro's name up to its ")", or -1 when no ")" follows within 31
// characters.
std::int32_t ifacetextbuffer_MacroName(const char* at) {
    for (std::int32_t n = 0; n <= 31; ++n) {
        if (at[n] == '\0') return -1;
        if (at[n] == ')') return n;
    }
    return -1;
}

}  // namespace

IFACETEXTLINEREC* IFACETEXTLINEREC::Load(const unsigned char (&bytes)[sizeof(void*)]) {
    IFACETEXTLINEREC* line;
    // A byte copy works at any address; a 64-bit pointer field would want 8-byte alignment, which
    // a record at offset 28 does not give.
    std::memcpy(&line, bytes, sizeof line);
    return line;
}

void IFACETEXTLINEREC::Store(unsigned char (&bytes)[sizeof(void*)], IFACETEXTLINEREC* line) {
    std::memcpy(bytes, &line, sizeof line);
}

void SetIFACEChatScriptRunner(IFACECHATSCRIPTRUNNER runner) { ifacetextbuffer_Runner = runner; }
IFACECHATSCRIPTRUNNER GetIFACEChatScriptRunner() { return ifacetextbuffer_Runner; }

IFACETEXTBUFFER::IFACETEXTBUFFER(HOSTCONTEXT* context, BASEIFACE* hud, std::int32_t size)
    : context(context), hud(hud), arenaSize(size) {
    historyEnabled = 1;
    if (arenaSize > MaxArenaSize) arenaSize = MaxArenaSize;
    if (arenaSize < MinArenaSize) arenaSize = MinArenaSize;
    arena = new (std::nothrow) unsigned char[static_cast<std::size_t>(arenaSize)];
    if (!arena) throw EXCEPTION("IFACETEXTBUFFER: Memory alloc failed");
    Clear();
}

IFACETEXTBUFFER::~IFACETEXTBUFFER() { delete[] arena; }

// Zeroing gives both records empty text, colour 0, no rows and null outer links, so only sizes and
// inner links are written. They lie at 0 and 28, and the next line goes to 56. They count zero
// rows until WrapLines runs with another font or width.
IFACETEXTLINEREC* IFACETEXTBUFFER::Clear() {
    std::memset(arena, 0, static_cast<std::size_t>(arenaSize));
    IFACETEXTLINEREC* first = At(0);
    IFACETEXTLINEREC* second = At(ifacetextbuffer_EmptySize);
    first->size = second->size = static_cast<std::uint16_t>(ifacetextbuffer_EmptySize);
    first->SetNext(second);
    second->SetPrevious(first);
    firstLine = first;
    lastLine = second;
    // A cursor into the old lines would point into the middle of whatever comes next.
    historyCursor = nullptr;
    return first;
}

std::int32_t IFACETEXTBUFFER::OffsetOf(const IFACETEXTLINEREC* line) const {
    return static_cast<std::int32_t>(reinterpret_cast<const unsigned char*>(line) - arena);
}

bool IFACETEXTBUFFER::AddLine(std::uint32_t colour, const char* text, BYTE own) {
    if (!text) text = "";
    char cut[MaxLineLength + 1];
    std::size_t length = strnlen(text, MaxLineLength + 1);
    if (length > static_cast<std::size_t>(MaxLineLength)) {
        std::memcpy(cut, text, MaxLineLength - 3);
        // Four bytes bring the terminator along: 1020 characters, the dots and the terminator fill
        // the 1024 bytes of cut.
        std::memcpy(cut + MaxLineLength - 3, "...", 4);
        text = cut;
        length = MaxLineLength;
    }
    // Splitting at the first carriage return, else the first line feed, over and over,
    // comes to a line for every piece between any two of them.
    const char* start = text;
    const char* end = text + length;
    // A CR LF pair counts as two breaks: "a", CR, LF, "b" gives "a", an empty line and "b".
    for (const char* at = text; at < end; ++at) {
        if (*at != '\r' && *at != '\n') continue;
        PlaceLine(colour, start, static_cast<std::int32_t>(at - start), own);
        start = at + 1;
    }
    // Runs even when nothing is left, so empty text adds one empty line.
    PlaceLine(colour, start, static_cast<std::int32_t>(end - start), own);
    return true;
}

bool IFACETEXTBUFFER::AddLineF(std::uint32_t colour, const char* format, ...) {
    char text[FormatSize];
    std::va_list args;
    va_start(args, format);
    FormatStringV(text, sizeof text, format, args);
    va_end(args);
    return AddLine(colour, text, 0);
}

bool IFACETEXTBUFFER::PrintF(const char* format, ...) {
    char text[FormatSize];
    std::va_list args;
    va_start(args, format);
    FormatStringV(text, sizeof text, format, args);
    va_end(args);
    return AddLine(0, text, 0);
}

// Needs a non-null firstLine. A dropped history cursor is only reported, because its replacement
// is known once PlaceLine has finished dropping and has linked the new line.
void IFACETEXTBUFFER::DropFirstLine(bool& cursorDropped) {
    if (firstLine == historyCursor) cursorDropped = true;
    IFACETEXTLINEREC* next = firstLine->GetNext();
    if (next) {
        next->SetPrevious(nullptr);
    } else {
        lastLine = nullptr;
    }
    firstLine = next;
}

// Places the record right behind the newest, or at offset 0 when it would cross the arena's end.
// In a freshly cleared 100-byte arena, "hello" takes 32 bytes and goes to 56. A second one would
// end at 120, so it goes to 0 and drops the empty records at 0 and 28. A third goes to 32 and
// drops the record at 56.
void IFACETEXTBUFFER::PlaceLine(std::uint32_t colour, const char* text, std::int32_t length, BYTE own) {
    // The record must fit beside the two empty records, or placing it at offset 0 could
    // run past the arena's end.
    const std::int32_t room = (arenaSize - 2 * ifacetextbuffer_EmptySize) & ~3;
    // For a room of 44 this is 19: SizeFor(19) is 44, while 20 characters would need 48.
    const std::int32_t fits = room - (IFACETEXTLINEREC::SizeFor(0) - 3);  // longest text whose record is room
    char cut[MaxLineLength + 1];
    if (length > fits) {
        const std::int32_t kept = fits - 3;
        std::memcpy(cut, text, static_cast<std::size_t>(kept));
        std::memcpy(cut + kept, "...", 3);
        text = cut;
        length = fits;
    }
    const std::int32_t s = IFACETEXTLINEREC::SizeFor(length);

    bool cursorDropped = false;
    // e is where the new record would start, h where the oldest one starts.
    std::int32_t e = lastLine ? OffsetOf(lastLine) + lastLine->size : 0;
    std::int32_t h = firstLine ? OffsetOf(firstLine) : e;
    if (e + s > arenaSize) {
        // With h at or past e, the oldest lines lie between the newest and the arena's end. Left
        // there, they could stop the loop below at once, and the record placed at 0 would
        // overwrite lines still linked.
        if (firstLine && h >= e) {
            // Wrapped: the lines up to the arena's end go; the one at offset 0 leads.
            while (firstLine && OffsetOf(firstLine) >= e) DropFirstLine(cursorDropped);
            h = firstLine ? OffsetOf(firstLine) : 0;
        }
        e = 0;
    }
    // Drops the oldest lines while they start inside [e, e + s), the bytes about to be written.
    while (firstLine) {
        h = OffsetOf(firstLine);
        if (h < e || h >= e + s) break;
        DropFirstLine(cursorDropped);
    }

    IFACETEXTLINEREC* line = At(e);
    line->size = static_cast<std::uint16_t>(s);
    line->own = own;
    line->colour = colour;
    line->SetPrevious(lastLine);
    line->SetNext(nullptr);
    char* copy = line->GetText();
    for (std::int32_t i = 0; i < length; ++i) copy[i] = text[i] == '\x01' ? '%' : text[i];
    // Clears the terminator and the padding, 1 to 4 bytes (3 for "hello"). CountWrappedRows below
    // needs the terminator.
    std::memset(copy + length, 0, static_cast<std::size_t>(s - IFACETEXTLINEREC::HeaderSize - length));
    // Without a font the count stays 0 until WrapLines computes it.
    line->rows = 0;
    if (wrapFont) line->rows = static_cast<std::uint8_t>(CountWrappedRows(copy));
    if (lastLine) lastLine->SetNext(line);
    lastLine = line;
    if (!firstLine) firstLine = line;
    // The cursor moves to the oldest line left, which is the new line itself if all others were
    // dropped.
    if (cursorDropped) historyCursor = firstLine;
}

// Collects one line at a time and hands it to AddLine, which still splits at real line breaks when
// escapes are off. Characters past 1023 in a line are left out here, without dots.
bool IFACETEXTBUFFER::AddMarkup(std::uint32_t colour, const char* text, BYTE own) {
    if (!text) text = "";
    char line[MaxLineLength + 1];
    std::int32_t n = 0;
    const bool escapes = EscapesOn();
    const char* at = text;
    while (*at) {
        const char c = *at;
        if (escapes && (c == '\r' || c == '\n')) {
            line[n] = '\0';
            AddLine(colour, line, own);
            n = 0;
            ++at;
            continue;
        }
        if (escapes && c == '\\' && (at[1] == 'n' || at[1] == 'r')) {
            line[n] = '\0';
            AddLine(colour, line, own);
            n = 0;
            at += 2;
            continue;
        }
        if (c == '%' && ifacetextbuffer_Starts(at, "%ACTION(")) {
            const std::int32_t name = ifacetextbuffer_MacroName(at + 8);
            // Without a closing bracket only the opening is skipped, and what follows is copied as
            // plain text.
            if (name < 0) {
                at += 8;
                continue;
            }
            char action[32];
            // The name has at most 31 characters, so its terminator fits.
            std::memcpy(action, at + 8, static_cast<std::size_t>(name));
            action[name] = '\0';
            const std::int32_t id = GetActionIdByName(action);
            if (id != 0) {
                const char* keys = GetActionKeyName(id);
                const std::size_t k = keys ? std::strlen(keys) : 0;
                // Key names go in whole or not at all: 5 characters after 1020 would make 1025, so
                // they are left out.
                if (k > 0 && n + static_cast<std::int32_t>(k) <= MaxLineLength) {
                    std::memcpy(line + n, keys, k);
                    n += static_cast<std::int32_t>(k);
                }
            }
            // For "%ACTION(jump)" this skips 8 + 4 + 1 = 13 characters, even if the action is
            // unknown or has no keys.
            at += 8 + name + 1;
            continue;
        }
        if (c == '%' && ifacetextbuffer_Starts(at, "%SOUND(")) {
            const std::int32_t name = ifacetextbuffer_MacroName(at + 7);
            at += name < 0 ? 7 : 7 + name + 1;
            continue;
        }
        if (n < MaxLineLength) line[n++] = c;
        ++at;
    }
    line[n] = '\0';
    return AddLine(colour, line, own);
}

// ---- word wrap

std::int32_t IFACETEXTBUFFER::CharWidth(unsigned char c) { return charWidths[c]; }

namespace {

// Where the row beginning at start ends (its characters are [start, end)) and where the
// next begins; next == -1 when the text ends in this row. escape: an escape ended it.
struct ifacetextbuffer_Row {
    std::int32_t end;
    std::int32_t next;
    bool escape = false;
};

// Breaks at the last space seen, which belongs to neither row, else before the character that
// overflows. With widths of 1 and limit 5, "ab cd ef" gives {5, 6}: the space at 5 is noted before
// the limit test, so it may itself overflow. "abcdefg" gives {5, 5}, and nothing is skipped.
template <class Width>
ifacetextbuffer_Row ifacetextbuffer_NextRow(const char* text, std::int32_t start, std::int32_t limit, bool escapes,
                                            Width&& width) {
    std::int32_t sum = 0;
    std::int32_t space = -1;
    for (std::int32_t i = start; text[i]; ++i) {
        // Tested before any width is added, so an escape right after a full row ends that row.
        if (escapes && text[i] == '\\' && text[i + 1] == 'n') return {i, i + 2, true};
        const auto c = static_cast<unsigned char>(text[i]);
        sum += width(c);
        if (c == ' ') space = i;
        if (sum <= limit) continue;
        if (space >= 0) return {space, space + 1};
        // Every row holds at least one character, however wide.
        if (i > start) return {i, i};
    }
    return {static_cast<std::int32_t>(std::strlen(text + start)) + start, -1};
}

}  // namespace

std::int32_t IFACETEXTBUFFER::CountWrappedRows(const char* text) {
    if (!text || !wrapFont) return 1;
    const bool escapes = EscapesOn();
    auto width = [this](unsigned char c) { return CharWidth(c); };
    std::int32_t rows = 1;
    std::int32_t start = 0;
    for (;;) {
        const ifacetextbuffer_Row row = ifacetextbuffer_NextRow(text, start, wrapWidth, escapes, width);
        if (row.next < 0) break;
        // A wrap that leaves nothing behind starts no row; an escape always does.
        if (!row.escape && text[row.next] == '\0') break;
        // The cap matches the 8-bit rows field; 256 would be stored as 0.
        if (rows < 255) ++rows;
        start = row.next;
    }
    return rows;
}

void IFACETEXTBUFFER::GetWrappedRow(const char* text, char* buffer, std::int32_t size, std::int32_t row) {
    if (!buffer || size <= 0) return;
    // Set before the null test, so a null text still yields an empty string.
    buffer[0] = '\0';
    if (!text) return;
    const bool escapes = EscapesOn();
    const std::int32_t length = static_cast<std::int32_t>(std::strlen(text));
    std::int32_t from = 0;
    std::int32_t to = length;
    if (wrapFont) {
        auto width = [this](unsigned char c) { return CharWidth(c); };
        std::int32_t start = 0;
        for (std::int32_t n = 0;; ++n) {
            const ifacetextbuffer_Row r = ifacetextbuffer_NextRow(text, start, wrapWidth, escapes, width);
            if (n == row) {
                from = start;
                to = r.end;
                break;
            }
            if (r.next < 0 || (!r.escape && text[r.next] == '\0')) {
                from = to = length;  // past the last row: nothing is left
                break;
            }
            start = r.next;
        }
    } else if (row > 0) {
        from = length;
    }
    std::int32_t n = 0;
    for (std::int32_t i = from; i < to && n < size - 1; ++i) {
        // The row finder leaves "\r" inside a row, and without a font "\n" stays too, so both are
        // stepped over here.
        if (escapes && text[i] == '\\' && (text[i + 1] == 'n' || text[i + 1] == 'r')) {
            ++i;
            continue;
        }
        buffer[n++] = text[i];
    }
    buffer[n] = '\0';
}

void IFACETEXTBUFFER::WrapLines(FONTBITMAP* font, std::int32_t width) {
    // The cached counts can stay because PlaceLine counts each new line for the current font and
    // width.
    if (font == wrapFont && width == wrapWidth) return;
    if (font && font != wrapFont) {
        // Measured once per font: every added line is measured character by character.
        for (int c = 0; c < 256; ++c) charWidths[c] = font->GetCharWidth(static_cast<char>(c), scale);
    }
    // Must be stored before the loop, since CountWrappedRows reads both.
    wrapFont = font;
    wrapWidth = width;
    for (IFACETEXTLINEREC* line = firstLine; line; line = line->GetNext())
        line->rows = static_cast<std::uint8_t>(CountWrappedRows(line->GetText()));
}

std::int32_t IFACETEXTBUFFER::GetWrappedLineCount() const {
    std::int32_t rows = 0;
    for (const IFACETEXTLINEREC* line = firstLine; line; line = line->GetNext()) rows += line->rows;
    return rows;
}

// Rows count from 1: for lines of 2, 1 and 3 rows, row 3 finds the second line and row 4 the
// third. Zero or less gives the oldest.
IFACETEXTLINEREC* IFACETEXTBUFFER::FindLineByRow(std::int32_t row) const {
    std::int32_t sum = 0;
    for (IFACETEXTLINEREC* line = firstLine; line; line = line->GetNext()) {
        sum += line->rows;
        if (sum >= row) return line;
    }
    return lastLine;
}

// ---- marked line and pending script

void IFACETEXTBUFFER::SetMarkedLine(std::int32_t index, std::int32_t kind, const char* text) {
    markedLine = index;
    // The old kind and text stay stored, but GetMarkedLine hides them while the index is -1.
    if (index == -1) return;
    markedKind = kind;
    markedText = text ? text : "";
}

// Each out pointer may be null. The returned text points into markedText, so it holds only until
// SetMarkedLine stores another.
std::int32_t IFACETEXTBUFFER::GetMarkedLine(std::int32_t* index, std::int32_t* kind, const char** text) const {
    if (index) *index = markedLine;
    if (kind) *kind = markedLine == -1 ? -1 : markedKind;
    if (text) *text = markedLine == -1 ? nullptr : markedText.c_str();
    return markedLine;
}

void IFACETEXTBUFFER::SetPendingScript(const char* path, std::int32_t line) {
    // Paths are cut to 31 characters, and null becomes an empty path. A line of -1 means nothing
    // is pending.
    const std::size_t n = path ? strnlen(path, PendingPathSize - 1) : 0;
    if (n) std::memcpy(pendingScriptPath, path, n);
    pendingScriptPath[n] = '\0';
    pendingScriptLine = line;
}

void IFACETEXTBUFFER::ResumeChatScript() {
    if (pendingScriptLine == -1 || !ifacetextbuffer_Runner) return;
    const std::int32_t line = pendingScriptLine;
    // The runner gets a copy, because a script that makes itself pending again overwrites
    // pendingScriptPath while the runner may still be reading its path.
    char path[PendingPathSize];
    std::memcpy(path, pendingScriptPath, sizeof path);
    // Cleared first: the script may make itself pending again.
    pendingScriptLine = -1;
    ifacetextbuffer_Runner(path, line, context, this);
}
