// The lines of a scrolling text (chat and system output, help, dialogue and mission
// texts) in one fixed arena used as a ring: new lines go behind the newest, the oldest
// are dropped when a new one needs their room. Each line keeps its colour, whether the
// player typed it (the chat history the edit line walks) and its row count for one
// cached font and width. The buffer is also the receiver of the chat edit line.
#pragma once

#include <cstdint>
#include <string>

#include "iface/ifaceobject.h"

class BASEIFACE;
class FONTBITMAP;
class IFACETEXTBUFFER;
struct HOSTCONTEXT;

// One line as it lies in the arena: this 24-byte header, then the text and its
// terminator, the whole rounded up to 4 bytes. Records sit at 4-byte offsets, so the
// neighbour pointers are kept as bytes.
struct IFACETEXTLINEREC {
    std::uint16_t size;    // bytes of the whole record
    std::uint8_t rows;     // wrapped rows for the cached font and width
    std::uint8_t own;      // 1: the player typed it
    std::uint32_t colour;  // 0xAARRGGBB; 0: the colour set's "DefaultText"

    IFACETEXTLINEREC* GetPrevious() const { return Load(previous); }  // older
    IFACETEXTLINEREC* GetNext() const { return Load(next); }          // newer
    void SetPrevious(IFACETEXTLINEREC* line) { Store(previous, line); }
    void SetNext(IFACETEXTLINEREC* line) { Store(next, line); }
    char* GetText() { return reinterpret_cast<char*>(this) + HeaderSize; }
    const char* GetText() const { return reinterpret_cast<const char*>(this) + HeaderSize; }

    static constexpr std::int32_t HeaderSize = 24;
    // (length + 28) rounded down to 4: the header, the text and its terminator, rounded up.
    static constexpr std::int32_t SizeFor(std::int32_t length) { return (length + 28) & ~3; }

private:
    static IFACETEXTLINEREC* Load(const unsigned char (&bytes)[sizeof(void*)]);
    static void Store(unsigned char (&bytes)[sizeof(void*)], IFACETEXTLINEREC* line);

    unsigned char previous[sizeof(void*)];
    unsigned char next[sizeof(void*)];
};
static_assert(sizeof(void*) != 8 || sizeof(IFACETEXTLINEREC) == IFACETEXTLINEREC::HeaderSize);
static_assert(alignof(IFACETEXTLINEREC) <= 4);

// What runs a chat script from a line on; the HUD's shared functions provide it
// (RunChatScript). None: a pending script stays pending.
using IFACECHATSCRIPTRUNNER = void (*)(const char* path, std::int32_t line, HOSTCONTEXT* context,
                                       IFACETEXTBUFFER* buffer);
void SetIFACEChatScriptRunner(IFACECHATSCRIPTRUNNER runner);
IFACECHATSCRIPTRUNNER GetIFACEChatScriptRunner();

class IFACETEXTBUFFER : public IFACETEXTLINERECEIVER {
public:
    static constexpr std::int32_t MaxArenaSize = 0x20000;
    // Room for the two empty records and one line of at least "...".
    static constexpr std::int32_t MinArenaSize = 3 * IFACETEXTLINEREC::SizeFor(0);
    static constexpr std::int32_t MaxLineLength = 1023;
    static constexpr std::int32_t FormatSize = 1024;
    static constexpr std::int32_t PendingPathSize = 32;

    // A size above MaxArenaSize is cut to it, one below MinArenaSize raised to it. Throws
    // EXCEPTION "IFACETEXTBUFFER: Memory alloc failed" when the arena cannot be had.
    IFACETEXTBUFFER(HOSTCONTEXT* context, BASEIFACE* hud, std::int32_t arenaSize);
    ~IFACETEXTBUFFER() override;
    IFACETEXTBUFFER(const IFACETEXTBUFFER&) = delete;
    IFACETEXTBUFFER& operator=(const IFACETEXTBUFFER&) = delete;

    // The two empty records back; the marked line and the wrap cache stay. Returns the first.
    IFACETEXTLINEREC* Clear();

    // Always true. Longer than 1023 characters: the first 1020 and "..."; split at every
    // carriage return and line feed; a line whose record would not fit the arena beside
    // the two empty records is cut with "..." so that it does. 0x01 is stored as "%".
    bool AddLine(std::uint32_t colour, const char* text, BYTE own);
    bool AddText(const char* text, BYTE own) { return AddLine(0, text, own); }
    bool AddLineF(std::uint32_t colour, const char* format, ...) __attribute__((format(printf, 3, 4)));
    bool PrintF(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // "%ACTION(name)" becomes the keys bound to the action, "%SOUND(name)" vanishes, and
    // with escapes on "\n" and "\r" (written out) end lines.
    bool AddMarkup(std::uint32_t colour, const char* text, BYTE own);
    bool AddMarkupText(const char* text, BYTE own) { return AddMarkup(0, text, own); }

    // Recomputes every line's rows, unless font and width are the cached ones.
    void WrapLines(FONTBITMAP* font, std::int32_t width);
    // Rows of a text for the cached font and width (1 without a font), at most 255.
    std::int32_t CountWrappedRows(const char* text);
    // Row n of a text, without the escapes, cut to size - 1 characters; past the last
    // row the empty rest.
    void GetWrappedRow(const char* text, char* buffer, std::int32_t size, std::int32_t row);
    std::int32_t GetWrappedLineCount() const;
    // The first line at which the rows summed from the oldest reach row; else the newest.
    IFACETEXTLINEREC* FindLineByRow(std::int32_t row) const;
    FONTBITMAP* GetWrapFont() const { return wrapFont; }
    std::int32_t GetWrapWidth() const { return wrapWidth; }

    void SetMarkedLine(std::int32_t index, std::int32_t kind, const char* text);
    std::int32_t GetMarkedLine(std::int32_t* index, std::int32_t* kind, const char** text) const;
    void ClearMarkedLine() { markedLine = -1; }

    void SetDisplayMode(std::int32_t mode) { displayMode = mode; }
    std::int32_t GetDisplayMode() const { return displayMode; }
    void SetEscapeMode(BYTE on) { escapesOff = on == 0 ? 1 : 0; }
    bool EscapesOn() const { return escapesOff == 0; }

    void SetPendingScript(const char* path, std::int32_t line);
    // Runs the pending script from its line through the chat script runner, once.
    void ResumeChatScript();
    std::int32_t GetPendingScriptLine() const { return pendingScriptLine; }
    const char* GetPendingScriptPath() const { return pendingScriptPath; }

    // The chat command parser: a typed line, Enter pressed.
    void ParseChatLine(const char* text, std::int32_t length);

    void OnLine(const char* text, std::int32_t length) override { ParseChatLine(text, length); }
    void OnTextChanged(const char*, std::int32_t) override {}
    void OnBackspaceAtStart() override { ClearMarkedLine(); }
    IFACETEXTLINEREC* GetFirstLine() override { return firstLine; }
    IFACETEXTLINEREC* GetLastLine() override { return lastLine; }
    const IFACETEXTLINEREC* GetFirstLine() const { return firstLine; }
    const IFACETEXTLINEREC* GetLastLine() const { return lastLine; }
    void ResetHistoryCursor() { historyCursor = nullptr; }

    std::int32_t GetArenaSize() const { return arenaSize; }
    // The arena offset of a line of this buffer.
    std::int32_t OffsetOf(const IFACETEXTLINEREC* line) const;
    HOSTCONTEXT* GetContext() const { return context; }
    BASEIFACE* GetHud() const { return hud; }

    float scale = 1.0f;
    float lastChatTime = 0.0f;

private:
    // One line without a break, at most MaxLineLength characters.
    void PlaceLine(std::uint32_t colour, const char* text, std::int32_t length, BYTE own);
    void DropFirstLine(bool& cursorDropped);
    IFACETEXTLINEREC* At(std::int32_t offset) { return reinterpret_cast<IFACETEXTLINEREC*>(arena + offset); }
    std::int32_t CharWidth(unsigned char c);

    HOSTCONTEXT* context;
    BASEIFACE* hud;
    unsigned char* arena = nullptr;  // owned
    std::int32_t arenaSize;
    IFACETEXTLINEREC* firstLine = nullptr;
    IFACETEXTLINEREC* lastLine = nullptr;
    std::int32_t displayMode = 0;
    FONTBITMAP* wrapFont = nullptr;
    std::int32_t wrapWidth = -1;
    std::int32_t charWidths[256] = {};  // of the wrap font at the scale
    std::int32_t markedLine = -1;
    std::int32_t markedKind = -1;
    std::string markedText;
    std::int32_t pendingScriptLine = -1;
    char pendingScriptPath[PendingPathSize] = {};
    BYTE escapesOff = 0;
};
